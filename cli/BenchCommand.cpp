/*
 * Measures how fast the engine renders fixed scenarios on the calling thread. Each chosen scenario
 * gets a fresh KvarnelProcessor with its settings applied and its notes struck at time zero.
 * OfflineRender then runs an unmeasured warm-up and a measured render, and one line per scenario
 * prints the real-time factor of the measured part.
 */
#include "Commands.h"

#include "OfflineRender.h"

#include <cstdio>

namespace
{
// A fixed test case: settings pair parameter ids with real values, and every listed note is struck
// at the start; an empty list renders with no note at all.
struct Scenario
{
    const char* name;
    const char* description;
    std::vector<std::pair<const char*, float>> settings;
    std::vector<int> notes;
};

const Scenario kScenarios[] = {
    { "a", "default sound, 8-note chord", {}, { 48, 52, 55, 59, 60, 64, 67, 71 } },
    { "b",
      "worst case: 16 voices, 2 x 7 unison at full level, hub and B->A, LP 24 into KAM, drive, chorus, delay, reverb",
      { { "poly", 16 },
        { "amp_s", 1 },
        { "a_uni", 7 },
        { "b_uni", 7 },
        { "a_niva", 1 },
        { "b_niva", 1 },
        { "nav_a", 0.5f },
        { "nav_b", 0.5f },
        { "b_till_a", 0.5f },
        { "f1_typ", 2 },
        { "f2_typ", 7 },
        { "rutt", 0 },
        { "driv_typ", 1 },
        { "driv", 0.5f },
        { "ch_mix", 0.5f },
        { "dl_mix", 0.5f },
        { "rv_mix", 0.5f } },
      { 36, 40, 43, 47, 48, 52, 55, 59, 60, 64, 67, 71, 72, 76, 79, 83 } },
    { "c",
      "16 voices idle, chorus, delay and reverb running",
      { { "ch_mix", 0.5f }, { "dl_mix", 0.5f }, { "rv_mix", 0.5f } },
      {} },
};
} // namespace

int runBenchCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    double seconds = 10.0;
    juce::String only;
    bool high = false;
    for (int i = 0; i < args.size(); ++i)
    {
        // Only digits and points pass as a length, which is then held to 0.1 … 600 s, so --seconds
        // 0.01 measures 0.1 s; an unknown word or an option missing its value gives the usage and
        // exit code 2.
        if (args[i] == "--seconds" && i + 1 < args.size() && args[i + 1].containsOnly ("0123456789."))
            seconds = juce::jlimit (0.1, 600.0, args[++i].getDoubleValue());
        else if (args[i] == "--scenario" && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == "--quality" && i + 1 < args.size() && (args[i + 1] == "standard" || args[i + 1] == "high"))
            high = args[++i] == "high";
        else
        {
            err << "usage: kvarnel-cli bench [--scenario a|b|c] [--seconds S] [--quality standard|high]\n";
            return 2;
        }
    }

    out << "KVARNEL engine, 48 kHz, 256-sample blocks, " << seconds << " s of audio per scenario, one thread"
        << (high ? ", high quality" : "") << "\n";
    for (const auto& scenario : kScenarios)
    {
        // A name that matches no scenario prints only the header line.
        if (only.isNotEmpty() && only != scenario.name)
            continue;
        KvarnelProcessor processor;
        if (high)
            processor.face().quality.choose (tb::QualityChoice::high);
        // Ids the processor does not know are skipped silently; known ones take the real value
        // through convertTo0to1.
        for (const auto& [id, value] : scenario.settings)
            if (auto* parameter = processor.face().parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

        OfflineRender render (processor, { 48000.0, 256, 124.0 });
        for (int note : scenario.notes)
            render.addEvent (0.0, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)));
        // The warm-up's result is dropped; the next run starts its sample count at zero and
        // delivers the note-ons again at its start.
        render.run (0.5); // notes past their attack, lines filled
        const auto result = render.run (seconds);

        // The factor is audio seconds over CPU seconds spent in processBlock, so 10 s rendered in
        // 0.5 s of CPU prints 20.0; the description is padded to 100 characters so the factors
        // line up.
        char line[256];
        std::snprintf (line,
                       sizeof (line),
                       "(%s) %-100s %8.1f x real time\n",
                       scenario.name,
                       scenario.description,
                       result.realtimeFactor());
        out << line;
    }
    return 0;
}
