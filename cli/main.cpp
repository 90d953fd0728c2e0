/*
 * Entry point of kvarnel-cli. It turns argv into a juce::StringArray and answers help and version
 * before JUCE is initialised. Otherwise it looks the first word up in kCommands and hands the
 * remaining words, with std::cout and std::cerr, to that command's run function, whose return
 * value becomes the exit code. An unknown command prints the help to stderr and exits with 2.
 */
#include "Commands.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
// name is matched exactly against the first argument, usage is printed by printHelp, and run
// receives the arguments after the name and returns the exit code.
struct Command
{
    const char* name;
    const char* usage;
    int (*run) (const juce::StringArray&, std::ostream&, std::ostream&);
};

// The order here is both the order of the help text and the order of lookup.
const Command kCommands[] = {
    { "params",
      "params --json | --text ID=VALUE [--text ID=VALUE …]\n"
      "      --json            every parameter in host order as a JSON array\n"
      "      --text ID=VALUE   the parameter's own text for a real value, one per line",
      runParamsCommand },
    { "presets",
      "presets [--json] | --search TEXT [--mine-only | --factory-only] [--folder DIR] [--json]\n"
      "      the factory sounds: index, category and name, or with --json every sound's macro\n"
      "      names and (parameter, value) pairs in the order they are applied; with --search the\n"
      "      factory sounds and the user's (from --folder, else the user sound folder) that match\n"
      "      the text, in the order the browser lists them",
      runPresetsCommand },
    { "tables",
      "tables --out DIR [--level N]\n"
      "      writes the 24 wavetables as mono 32-bit float WAV files, 64 frames each, one per\n"
      "      table (\"01 SÅGBLAD.wav\"), with a clm chunk giving the frame length; --level picks\n"
      "      a narrower band-limited level (0 … 9, default 0: 2048 samples a frame)",
      runTablesCommand },
    { "render",
      "render --out FILE.wav [--preset N | --sound FILE.kvarnel] [--set ID=VALUE …] [--midi FILE.mid | --notes "
      "48,55,60\n"
      "      [--velocity V] [--hold S]] [--tail S] [--rate HZ] [--block N] [--bpm BPM]\n"
      "      [--quality standard|high]\n"
      "      renders offline through the plug-in's own processBlock into a 32-bit float stereo\n"
      "      WAV file and prints one JSON line: seconds, peak, peakDb, rms, nonFinite,\n"
      "      cpuSeconds, realtimeFactor",
      runRenderCommand },
    { "bench",
      "bench [--scenario a|b|c] [--seconds S] [--quality standard|high]\n"
      "      real-time factors on one core: (a) default sound, 8-note chord; (b) the heaviest\n"
      "      patch with 16 voices; (c) idle voices with effect tails",
      runBenchCommand },
    { "shot",
      "shot --page motor|rorelse|effekter|about|sok|spel --lang sv|en [--width W] [--preset N] --out FILE.png\n"
      "      builds the editor, shows the page and writes a snapshot PNG at that width (825 …\n"
      "      1650, default 1100); run it under xvfb-run where there is no display",
      runShotCommand },
};

// Each usage text already holds its own indented detail lines, so it is printed as it stands after
// a two-space indent.
void printHelp (std::ostream& out)
{
    out << "kvarnel-cli — headless companion of the KVARNEL synthesizer\n\n"
        << "usage: kvarnel-cli <command> [options]\n\ncommands:\n";
    for (const auto& command : kCommands)
        out << "  " << command.usage << "\n";
    out << "  --version             the program's version\n";
    out << "  --help                this text\n";
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // A bare call prints the help but exits with 2, since no command was given; an explicit help
    // request exits with 0.
    if (args.isEmpty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        printHelp (std::cout);
        return args.isEmpty() ? 2 : 0;
    }

    if (args[0] == "--version")
    {
        std::cout << "kvarnel-cli " << KVARNEL_VERSION << "\n";
        return 0;
    }

    // The processor's parameter tree posts to the message thread; none is run here.
    const juce::ScopedJuceInitialiser_GUI juce;

    // The initialiser above lives until main returns, so each command runs inside it.
    for (const auto& command : kCommands)
        if (args[0] == command.name)
            return command.run (juce::StringArray (args.begin() + 1, args.size() - 1), std::cout, std::cerr);

    std::cerr << "kvarnel-cli: unknown command '" << args[0] << "'\n\n";
    printHelp (std::cerr);
    return 2;
}
