/*
 * Renders the engine offline into a WAV file and reports the result as one JSON line. After
 * parsing, steps run in a fixed order on one processor: quality, controller settings file, preset,
 * sound file, own wavetables, tuning, then --set values, so a --set wins over what the preset or
 * sound set. Notes or a MIDI file are then scheduled, and the length is checked against a limit.
 * The audio streams into a temporary file that replaces the target only after a complete render.
 * Usage errors exit with 2, unreadable or unwritable files with 1.
 */
#include "Commands.h"

#include "MidiPlan.h"
#include "OfflineRender.h"
#include "sounds/OwnTables.h"
#include "sounds/Tunings.h"
#include "sounds/UserSounds.h"
#include "sprak/Sprak.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <tuple>

namespace
{
const char* const kUsage =
    "usage: kvarnel-cli render --out FILE.wav [--preset N | --sound FILE.kvarnel] [--set ID=VALUE …]\n"
    "       [--table-a FILE.wav] [--table-b FILE.wav]   (own wavetables for the chambers)\n"
    "       [--scl FILE.scl [--kbm FILE.kbm]]   (a Scala tuning; default: 12-tone equal temperament)\n"
    "       [--midi FILE.mid | --notes 48,55,60 [--velocity 1-127] [--hold SECONDS]]\n"
    "       [--tail SECONDS] [--rate HZ] [--block SAMPLES] [--bpm BPM] [--max-seconds SECONDS]\n"
    "       [--quality standard|high]   (high: clean highs at about twice the cost; default: standard)\n"
    "       [--settings FILE]   (MIDI controller bindings; default: the user's settings file)\n";

// The default cap on render length; --max-seconds can raise it up to kLongestLimit, one day in
// seconds.
constexpr double kDefaultMaxSeconds = 3600.0;
constexpr double kLongestLimit = 86400.0;

/** The tool speaks English, the messages of the program's own readers included, while a
    command runs; the process's language comes back after it. */
struct SpeakingEnglish
{
    // The members english and decided are initialised before this body runs, so they hold the
    // values from before the switch.
    SpeakingEnglish()
    {
        sprak::lage() = true;
        sprak::laddat() = true;
    }
    // Restores both on every return path out of runRenderCommand; copies are deleted so only one
    // object ever restores them.
    ~SpeakingEnglish()
    {
        sprak::lage() = english;
        sprak::laddat() = decided;
    }
    SpeakingEnglish (const SpeakingEnglish&) = delete;
    SpeakingEnglish& operator= (const SpeakingEnglish&) = delete;

    const bool english = sprak::lage(), decided = sprak::laddat();
};

// Checks characters only: non-empty and made of digits, points, signs and exponent letters; the
// value is read afterwards.
bool isNumber (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789.-+eE"); }

// Everything the command line can set; preset -1 means none, and the rest default to 48 kHz,
// 256-sample blocks, 124 BPM, velocity 100 and a 2 s hold and tail.
struct Options
{
    juce::String out, midiFile, sound, settings;
    juce::String tables[2]; // own wavetables of chambers A and B
    juce::String scale, mapping; // Scala files
    int preset = -1;
    juce::StringArray assignments;
    juce::Array<int> notes;
    int velocity = 100;
    double hold = 2.0, tail = 2.0, rate = 48000.0, bpm = 124.0, maxSeconds = kDefaultMaxSeconds;
    int block = 256;
    bool high = false;
};

bool parse (const juce::StringArray& args, Options& o, std::ostream& err)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];
        // Every option takes a value, so an option as the last word fails here.
        if (i + 1 >= args.size())
        {
            err << "kvarnel-cli: " << option << " needs a value\n";
            return false;
        }
        const auto value = args[++i];
        // Accepts a number within low … high inclusive, else names the range; --velocity 0 fails,
        // 127 passes.
        auto number = [&] (double& target, double low, double high) {
            if (! isNumber (value) || value.getDoubleValue() < low || value.getDoubleValue() > high)
            {
                err << "kvarnel-cli: " << option << " takes a number from " << low << " to " << high << "\n";
                return false;
            }
            target = value.getDoubleValue();
            return true;
        };
        double scratch = 0.0;
        // Repeating an option keeps its last value, except --set and --notes, which collect every
        // one.
        if (option == "--out")
            o.out = value;
        else if (option == "--midi")
            o.midiFile = value;
        else if (option == "--sound")
            o.sound = value;
        else if (option == "--settings")
            o.settings = value;
        else if (option == "--table-a" || option == "--table-b")
            o.tables[option == "--table-a" ? 0 : 1] = value;
        else if (option == "--scl")
            o.scale = value;
        else if (option == "--kbm")
            o.mapping = value;
        else if (option == "--set")
            o.assignments.add (value);
        else if (option == "--quality")
        {
            if (value != "standard" && value != "high")
            {
                err << "kvarnel-cli: --quality takes standard or high\n";
                return false;
            }
            o.high = value == "high";
        }
        else if (option == "--preset")
        {
            if (! number (scratch, 0, 1e6))
                return false;
            // Fractions are cut off, so --preset 2.7 picks preset 2; the upper bound is checked
            // against the real count once the processor exists.
            o.preset = static_cast<int> (scratch);
        }
        else if (option == "--notes")
        {
            // "48,55,60" gives three notes; each token, trimmed, must be digits only and at most
            // 127.
            for (const auto& note : juce::StringArray::fromTokens (value, ",", ""))
            {
                if (! note.trim().containsOnly ("0123456789") || note.trim().isEmpty() || note.getIntValue() > 127)
                {
                    err << "kvarnel-cli: --notes takes MIDI note numbers 0-127, separated by commas\n";
                    return false;
                }
                o.notes.add (note.getIntValue());
            }
        }
        else if (option == "--velocity")
        {
            if (! number (scratch, 1, 127))
                return false;
            o.velocity = static_cast<int> (scratch);
        }
        else if (option == "--hold")
        {
            if (! number (o.hold, 0, 3600))
                return false;
        }
        else if (option == "--tail")
        {
            if (! number (o.tail, 0, 3600))
                return false;
        }
        else if (option == "--rate")
        {
            if (! number (o.rate, 8000, 384000))
                return false;
        }
        else if (option == "--bpm")
        {
            if (! number (o.bpm, 1, 1000))
                return false;
        }
        else if (option == "--max-seconds")
        {
            if (! number (o.maxSeconds, 1, kLongestLimit))
                return false;
        }
        else if (option == "--block")
        {
            if (! number (scratch, 1, 65536))
                return false;
            o.block = static_cast<int> (scratch);
        }
        else
        {
            err << "kvarnel-cli: unknown option " << option << "\n";
            return false;
        }
    }
    if (o.out.isEmpty())
    {
        err << "kvarnel-cli: --out is required\n";
        return false;
    }
    return true;
}

/** Schedules a Standard MIDI File; returns its length in seconds, or a negative value. */
double scheduleMidiFile (const juce::File& file, OfflineRender& render, std::ostream& err)
{
    juce::MemoryBlock bytes;
    MidiPlan plan;
    // Reported for a missing or unreadable file; readMidiPlan replaces it with its own reason when
    // the bytes fail.
    juce::String problem = "cannot be read";
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes)
        || ! readMidiPlan (bytes.getData(), bytes.getSize(), plan, problem))
    {
        err << "kvarnel-cli: MIDI file " << file.getFullPathName() << " " << problem << "\n";
        return -1.0;
    }
    for (const auto& event : plan.events)
        render.addEvent (event.seconds, event.message);
    // The last event's time is the played length; the tail is added to it later.
    return plan.lastEventSeconds;
}

bool applyAssignments (KvarnelProcessor& processor, const juce::StringArray& assignments, std::ostream& err)
{
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
        auto* parameter = processor.face().parameters.getParameter (id);
        // The first bad assignment stops the rest; those before it are already set, though the
        // command then exits with 2.
        if (parameter == nullptr || ! assignment.containsChar ('=') || ! isNumber (value))
        {
            err << "kvarnel-cli: --set expects ID=VALUE with a known parameter id, got '" << assignment << "'\n";
            return false;
        }
        // Values are real parameter values, turned into the 0 … 1 range by the parameter's own
        // conversion.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value.getFloatValue()));
    }
    return true;
}
} // namespace

int runRenderCommand (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    const SpeakingEnglish english;
    Options options;
    if (! parse (args, options, err))
    {
        err << kUsage;
        return 2;
    }

    KvarnelProcessor processor;
    if (options.high)
        processor.face().quality.choose (tb::QualityChoice::high);
    if (options.settings.isNotEmpty())
    {
        // Relative paths resolve against the current directory, as for every file option here.
        const auto settings = juce::File::getCurrentWorkingDirectory().getChildFile (options.settings);
        if (! settings.existsAsFile())
        {
            err << "kvarnel-cli: no settings file " << settings.getFullPathName() << "\n";
            return 1;
        }
        processor.face().midiLearn.useSettingsFile (settings);
    }
    if (options.preset >= 0)
    {
        // Preset numbers count from 0, so with 10 programs the highest accepted is 9.
        if (options.preset >= processor.getNumPrograms())
        {
            err << "kvarnel-cli: --preset must be below " << processor.getNumPrograms() << "\n";
            return 2;
        }
        processor.setCurrentProgram (options.preset);
    }
    if (options.sound.isNotEmpty()
        && ! tb::loadUserSound (processor.face().sound, juce::File::getCurrentWorkingDirectory().getChildFile (options.sound)))
    {
        err << "kvarnel-cli: " << options.sound << " is not a readable KVARNEL sound file\n";
        return 1;
    }
    for (int chamber = 0; chamber < 2; ++chamber)
    {
        if (options.tables[chamber].isEmpty())
            continue;
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.tables[chamber]);
        const auto reading = tb::readWavetable (file);
        // A table fails when the reader reports a problem or the sound refuses its frames.
        if (reading.problem.isNotEmpty() || ! processor.face().sound.loadOwnTable (chamber, reading.frames))
        {
            err << "kvarnel-cli: " << options.tables[chamber] << ": " << reading.problem << "\n";
            return 1;
        }
    }
    if (options.mapping.isNotEmpty() && options.scale.isEmpty())
    {
        err << "kvarnel-cli: --kbm needs --scl\n";
        return 2;
    }
    if (options.scale.isNotEmpty())
    {
        tb::Tuning tuning;
        // Scale and mapping go through the same steps: each tuple holds the path by value and
        // pointers into tuning for its name and text, and an empty mapping path is skipped.
        for (auto [path, name, text] : { std::tuple (options.scale, &tuning.scaleName, &tuning.scaleText),
                                         std::tuple (options.mapping, &tuning.mappingName, &tuning.mappingText) })
        {
            if (path.isEmpty())
                continue;
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
            *name = file.getFileName();
            if (const auto why = tb::readTuningFile (file, *text); why.isNotEmpty())
            {
                err << "kvarnel-cli: " << path << ": " << why << "\n";
                return 1;
            }
        }
        // Both texts are checked together by tuning.set; a non-empty return is its reason for
        // refusing them, reported under the scale's path.
        if (const auto why = processor.face().tuning.set (tuning); why.isNotEmpty())
        {
            err << "kvarnel-cli: " << options.scale << ": " << why << "\n";
            return 1;
        }
    }
    if (! applyAssignments (processor, options.assignments, err))
        return 2;

    // No block cycle is given, so every block but the last is options.block long.
    OfflineRender render (processor, { options.rate, options.block, options.bpm });
    double playedSeconds = 0.0;
    if (options.midiFile.isNotEmpty())
    {
        playedSeconds =
            scheduleMidiFile (juce::File::getCurrentWorkingDirectory().getChildFile (options.midiFile), render, err);
        if (playedSeconds < 0.0)
            return 1;
    }
    else
    {
        // Without --notes a single note, 60, is played.
        if (options.notes.isEmpty())
            options.notes.add (60);
        for (int note : options.notes)
        {
            render.addEvent (0.0, juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (options.velocity)));
            // Each note-on is paired with a note-off at the hold time; with --hold 0 both fall on
            // sample 0 and the stable sort in run keeps the note-on first.
            render.addEvent (options.hold, juce::MidiMessage::noteOff (1, note));
        }
        playedSeconds = options.hold;
    }

    const double renderSeconds = playedSeconds + options.tail;
    // A MIDI file ending at 4000 s with the default 2 s tail asks for 4002 s, above the default
    // 3600, and fails with exit code 1 before anything is written.
    if (renderSeconds > options.maxSeconds)
    {
        err << "kvarnel-cli: "
            << (options.midiFile.isNotEmpty() ? "MIDI file " + options.midiFile + " lasts "
                                              : juce::String ("the notes and tail last "))
            << describeDuration (playedSeconds) << " ("
            << juce::String (playedSeconds, 1) << " s) and the render would be " << juce::String (renderSeconds, 1)
            << " s, over the limit of " << juce::String (options.maxSeconds, 1)
            << " s; --max-seconds raises it (up to " << static_cast<int> (kLongestLimit) << ")\n";
        return 1;
    }

    // Streamed into a file beside the target, which replaces the target only once complete:
    // nothing half-written is ever left under the given name.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.out);
    // The temporary file sits beside the target and is removed when this object goes out of scope,
    // unless it has replaced the target.
    const juce::TemporaryFile partial (file);
    juce::WavAudioFormat wav;
    // Two channels of 32-bit samples at the render rate, matching the processor's two-channel
    // blocks.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (partial.getFile().createOutputStream().release(), options.rate, 2, 32, {}, 0));
    if (writer == nullptr)
    {
        err << "kvarnel-cli: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }
    // The sink returns the writer's success, so a failed write stops the render and leaves
    // completed() false.
    const auto result = render.run (renderSeconds, [&writer] (const juce::AudioBuffer<float>& block, int n) {
        return writer->writeFromAudioSampleBuffer (block, 0, n);
    });
    writer.reset(); // completes the header
    // A stopped render and a failed move give the same error, and the partial file is never
    // renamed to the target.
    if (! render.completed() || ! partial.overwriteTargetFileWithTemporary())
    {
        err << "kvarnel-cli: cannot write " << file.getFullPathName() << "\n";
        return 1;
    }

    // Silence has no level in decibels; JSON has no infinity.
    const auto peakDb = result.peak > 0.0f ? juce::String (20.0 * std::log10 (static_cast<double> (result.peak)), 3)
                                           : juce::String ("null");
    char line[512];
    // peakDb is 20 log10 of the peak with three decimals, so a peak of 0.5 gives -6.021; nonFinite
    // is cast to long long to match %lld.
    std::snprintf (line,
                   sizeof (line),
                   "{\"seconds\": %.6f, \"peak\": %.9g, \"peakDb\": %s, \"rms\": %.9g, \"nonFinite\": %lld, "
                   "\"cpuSeconds\": %.6f, \"realtimeFactor\": %.3f, \"dspLoadPeak\": %.6f}\n",
                   result.seconds,
                   static_cast<double> (result.peak),
                   peakDb.toRawUTF8(),
                   result.rms,
                   static_cast<long long> (result.nonFinite),
                   result.cpuSeconds,
                   result.realtimeFactor(),
                   static_cast<double> (result.dspLoadPeak));
    out << line;
    return 0;
}
