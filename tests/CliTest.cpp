/*
 * Exercises the command-line commands (params, tables, presets and render) by calling their run
 * functions directly with argument arrays and two string streams, then checking the exit code,
 * parsing the JSON they print or reading back the WAV files they write. Across these tests an exit
 * code of 0 means success and 2 means bad arguments, while render answers 1 for input it refuses.
 * The helpers params and render wrap each call into an Output, and smf builds a one-track Standard
 * MIDI File in memory so render can be fed exact events. Tests that write files work in a
 * temporary folder and count its files to show that a refused render leaves nothing behind.
 */
#include "Commands.h"
#include "Pitch.h"
#include "PluginProcessor.h"
#include "engine/TableBank.h"
#include "sounds/OwnTables.h"
#include "sounds/Presets.h"
#include "sounds/SoundSearch.h"
#include "sounds/UserSounds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <sstream>

#include <sys/stat.h>

namespace
{
// The exit code and everything the command wrote to its two streams, so a test can check both what
// was printed and that a failing call printed nothing to out.
struct Output
{
    int exitCode;
    std::string out, err;
};

// Runs the params command with fresh string streams, so nothing reaches the real standard output
// and each call's text stands alone.
Output params (juce::StringArray args)
{
    std::ostringstream out, err;
    const int code = runParamsCommand (args, out, err);
    return { code, out.str(), err.str() };
}
} // namespace

TEST (Cli, ParamsJsonListsEveryParameterInHostOrder)
{
    const auto result = params ({ "--json" });
    ASSERT_EQ (result.exitCode, 0);

    const auto json = juce::JSON::parse (juce::String::fromUTF8 (result.out.c_str()));
    ASSERT_TRUE (json.isArray());
    // 156 parameters in host order; the spot checks below rely on that order, e.g. 155 is master,
    // the last.
    ASSERT_EQ (json.size(), 156);

    for (int i = 0; i < json.size(); ++i)
        EXPECT_EQ (static_cast<int> (json[i]["index"]), i);

    const auto& first = json[0];
    EXPECT_EQ (first["id"].toString(), "a_tab");
    EXPECT_EQ (first["kind"].toString(), "choice");
    EXPECT_EQ (static_cast<int> (first["default"]), 1);
    EXPECT_EQ (first["choices"].size(), 24);
    EXPECT_EQ (first["choices"][1].toString(), juce::String::fromUTF8 ("SÅGBLAD"));
    // The choice parameter has no defaultText while the float master does, so that field is not
    // printed for every kind.
    EXPECT_FALSE (first.hasProperty ("defaultText"));

    const auto& master = json[155];
    EXPECT_EQ (master["id"].toString(), "master");
    EXPECT_EQ (master["kind"].toString(), "float");
    EXPECT_DOUBLE_EQ (static_cast<double> (master["default"]), -3.0);
    EXPECT_DOUBLE_EQ (static_cast<double> (master["min"]), -24.0);
    EXPECT_NEAR (static_cast<double> (master["interval"]), 0.1, 1e-7);
    EXPECT_EQ (master["defaultText"].toString(), "-3.0 dB");

    const auto& release = json[52]; // e3_r: a skewed range whose default is 0.6 s
    EXPECT_EQ (release["id"].toString(), "e3_r");
    EXPECT_DOUBLE_EQ (static_cast<double> (release["default"]), 0.6);
    // The skew is printed with enough digits to match within 1e-7.
    EXPECT_NEAR (static_cast<double> (release["skew"]), 0.2744345, 1e-7);

    const auto& pingPong = json[150];
    EXPECT_EQ (pingPong["kind"].toString(), "bool");
    EXPECT_EQ (static_cast<int> (pingPong["default"]), 1);

    // Names may hold non-ASCII characters; both sides go through UTF-8 so the comparison is
    // byte-exact.
    EXPECT_EQ (json[23]["name"].toString(), juce::String::fromUTF8 ("Nav → A"));
}

TEST (Cli, ParamsJsonDefaultsLieInTheirRangesAndReadBackExactly)
{
    const auto json = juce::JSON::parse (juce::String::fromUTF8 (params ({ "--json" }).out.c_str()));
    KvarnelProcessor processor;
    const auto& parameters = processor.getParameters();
    // The JSON must have one entry per processor parameter so that index i refers to the same
    // parameter on both sides.
    ASSERT_EQ (json.size(), parameters.size());
    for (int i = 0; i < json.size(); ++i)
    {
        // Every parameter is assumed to be ranged; the cast result is used without a null check.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // The printed number is read as a double and narrowed to float, the type of the range; the
        // exact equality below then requires the printed text to carry enough digits to give back
        // the stored default bit for bit.
        const auto printed = static_cast<float> (static_cast<double> (json[i]["default"]));
        const auto& range = parameter->getNormalisableRange();
        EXPECT_GE (printed, range.start) << parameter->paramID;
        EXPECT_LE (printed, range.end) << parameter->paramID;
        // getDefaultValue is normalised, so the printed plain value is normalised first and must
        // land on exactly the same 0 to 1 value.
        EXPECT_EQ (parameter->convertTo0to1 (printed), parameter->getDefaultValue()) << parameter->paramID;
    }
    // Looked up by id rather than by position: steg_len's printed default must be exactly 16.
    EXPECT_EQ (static_cast<double> (json[parameters.indexOf (processor.face().parameters.getParameter ("steg_len"))]["default"]),
               16.0);
}

TEST (Cli, ParamsTextShowsTheParametersOwnText)
{
    // Each --text takes id=value in plain units and prints that parameter's own display text, one
    // line per pair in the order given, e.g. master=-3 gives "-3.0 dB".
    const auto result =
        params ({ "--text", "master=-3", "--text", "bredd=2", "--text", "f1_frek=0.5664", "--text", "rutt=1", "--text", "amp_r=1" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out, "-3.0 dB\n200 %\n1.0 kHz\nPARALLELL\n1.00 s\n");
}

TEST (Cli, ParamsRejectsBadArguments)
{
    // No arguments, --text without a value, an unknown id, a pair without '=', a value that is not
    // a number, and an unknown option: each must exit with 2, print nothing to out and explain on
    // err.
    const juce::StringArray bad[] = {
        {},
        { "--text" },
        { "--text", "nosuch=1" },
        { "--text", "master" },
        { "--text", "master=loud" },
        { "--frobnicate", "x" },
    };
    for (const auto& args : bad)
    {
        const auto result = params (args);
        EXPECT_EQ (result.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (result.out.empty());
        EXPECT_FALSE (result.err.empty());
    }
}

TEST (Cli, TablesWritesImportableWavetables)
{
    // The test never creates this folder, so the tables command must create its --out directory
    // itself, including the nested narrow one.
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    std::ostringstream out, err;
    // With --level 9 only that level is exported; its file below holds 64 frames of 64 samples
    // instead of 64 of 2048.
    ASSERT_EQ (runTablesCommand ({ "--out", dir.getChildFile ("narrow").getFullPathName(), "--level", "9" }, out, err),
               0)
        << err.str();
    ASSERT_EQ (runTablesCommand ({ "--out", dir.getFullPathName() }, out, err), 0) << err.str();

    const auto bank = tb::TableBank::get();
    juce::WavAudioFormat wav;
    // The first two tables, one from the middle and table 23, the last of the 24 choices.
    for (int t : { 0, 1, 15, 23 })
    {
        // File names are the table index padded to two digits, a space, the table's name and .wav,
        // e.g. table 5 becomes "05 " followed by its name.
        const auto file = dir.getChildFile (juce::String (t).paddedLeft ('0', 2) + " "
                                            + juce::String::fromUTF8 (tb::tableName (t)) + ".wav");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 1u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // 64 frames of 2048 samples back to back in one mono channel.
        ASSERT_EQ (reader->lengthInSamples, 64 * 2048);

        juce::AudioBuffer<float> samples (1, 64 * 2048);
        reader->read (&samples, 0, 64 * 2048, 0, true, false);
        // Frames 0, 31 and 63 are sampled every 97th sample and must equal level 0 of the bank
        // exactly, since the file stores 32-bit floats.
        for (int f : { 0, 31, 63 })
            for (int i = 0; i < 2048; i += 97)
                ASSERT_EQ (samples.getSample (0, f * 2048 + i), bank->tables[(size_t) t].level (f, 0)[i]);

        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
        // The raw bytes must contain a clm chunk id and the frame-size text that the reader below
        // uses to cut the file into frames.
        EXPECT_NE (raw.find ("clm "), std::string::npos);
        EXPECT_NE (raw.find ("<!>2048 "), std::string::npos);

        // Loaded back as an own table, the file gives the table it came from.
        const auto reading = tb::readWavetable (file);
        ASSERT_TRUE (reading.problem.isEmpty()) << reading.problem;
        // makeOwnTable builds every level from the read frames; all levels of all frames are
        // compared, and the 2e-6 bound lets those levels differ slightly from the bank's while
        // level 0 matched exactly above.
        const auto own = tb::makeOwnTable (reading.frames).table;
        ASSERT_NE (own, nullptr);
        ASSERT_EQ (own->frames, tb::kFramesPerTable);
        float worst = 0.0f;
        for (int f = 0; f < tb::kFramesPerTable; ++f)
            for (int level = 0; level < tb::kLevelsPerFrame; ++level)
                for (int i = 0; i < tb::levelLength (level); ++i)
                    worst = std::max (worst, std::abs (own->level (f, level)[i] - bank->tables[(size_t) t].level (f, level)[i]));
        EXPECT_LT (worst, 2e-6f) << file.getFileName();
    }

    // The level-9 export of table 9: 64 frames of 64 samples, with the marker giving 64 as the
    // frame size.
    const auto narrow = dir.getChildFile ("narrow").getChildFile ("09 FM 3.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (narrow.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 64 * 64);
    juce::MemoryBlock bytes;
    narrow.loadFileAsData (bytes);
    const std::string raw (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_NE (raw.find ("<!>64 "), std::string::npos);

    dir.deleteRecursively();
}

TEST (Cli, PresetsSearchListsTheBrowsersRowsWithTheFolders)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    // Created here because saveUserSound writes into an existing folder.
    ASSERT_TRUE (dir.createDirectory());
    {
        KvarnelProcessor processor;
        auto& sound = processor.face().sound;
        // Preset 1 is applied so the two saved files hold a real sound.
        sound.applyPreset (1);
        ASSERT_TRUE (tb::saveUserSound (sound, juce::String::fromUTF8 ("Min Ånga"), dir).existsAsFile());
        ASSERT_TRUE (tb::saveUserSound (sound, "Kall Ventil", dir).existsAsFile());
    }
    // What the listing skips: a FIFO, a directory and a file that holds no sound.
    ASSERT_EQ (::mkfifo (dir.getChildFile ("fifo.kvarnel").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (dir.getChildFile ("mapp.kvarnel").createDirectory());
    // A file with the extension that is cut off after its opening tag, so it holds no sound and
    // must not be listed.
    ASSERT_TRUE (dir.getChildFile ("trasig.kvarnel").replaceWithText ("<KVARNEL_SOUND"));

    // Appends the folder and --json to each argument set, expects exit 0 and returns the parsed
    // rows.
    auto rows = [&] (juce::StringArray args) {
        args.addArray ({ "--folder", dir.getFullPathName(), "--json" });
        std::ostringstream out, err;
        EXPECT_EQ (runPresetsCommand (args, out, err), 0) << err.str();
        return juce::JSON::parse (juce::String::fromUTF8 (out.str().c_str()));
    };
    // An empty search with --mine-only lists every user sound; the FIFO, directory and broken file
    // are skipped, so exactly two rows remain.
    const auto mine = rows ({ "--search", "", "--mine-only" });
    ASSERT_EQ (mine.size(), 2);
    EXPECT_EQ (mine[0]["name"].toString(), "Kall Ventil") << "by file name";
    EXPECT_EQ (mine[1]["name"].toString(), juce::String::fromUTF8 ("Min Ånga"));
    EXPECT_TRUE (static_cast<bool> (mine[0]["mine"]));
    // User rows have no index; factory rows carry their catalogue index, checked below.
    EXPECT_TRUE (mine[0]["index"].isVoid());

    // "anga" finds the user's "Min Ånga" among the factory sounds, a word starting with it.
    const auto anga = rows ({ "--search", "anga" });
    // The search also covers factory sounds, so the user sound only has to appear somewhere among
    // the rows.
    bool seen = false;
    for (int i = 0; i < anga.size(); ++i)
        seen = seen || anga[i]["name"].toString() == juce::String::fromUTF8 ("Min Ånga");
    EXPECT_TRUE (seen);
    const auto factory = rows ({ "--search", "ventil", "--factory-only" });
    ASSERT_GT (factory.size(), 0);
    for (int i = 0; i < factory.size(); ++i)
        EXPECT_FALSE (static_cast<bool> (factory[i]["mine"]));
    // The rows are the search's, in its order.
    tb::SoundQuery query;
    query.text = "ventil";
    query.factoryOnly = true;
    const auto expected = tb::searchSounds (tb::factoryEntries(), query);
    ASSERT_EQ (factory.size(), static_cast<int> (expected.size()));
    for (int i = 0; i < factory.size(); ++i)
        EXPECT_EQ (static_cast<int> (factory[i]["index"]), expected[(size_t) i]);

    std::ostringstream out, err;
    // --mine-only with --factory-only, --mine-only without --search, and --search without its text
    // are each refused with 2.
    EXPECT_EQ (runPresetsCommand ({ "--search", "x", "--mine-only", "--factory-only" }, out, err), 2);
    EXPECT_EQ (runPresetsCommand ({ "--mine-only" }, out, err), 2);
    EXPECT_EQ (runPresetsCommand ({ "--search" }, out, err), 2);
    dir.deleteRecursively();
}

TEST (Cli, TablesRejectsBadArguments)
{
    std::ostringstream out, err;
    // No --out, --out without a path, and levels 10 and -1 are refused, while level 9 was accepted
    // above.
    EXPECT_EQ (runTablesCommand ({}, out, err), 2);
    EXPECT_EQ (runTablesCommand ({ "--out" }, out, err), 2);
    EXPECT_EQ (runTablesCommand ({ "--out", "/tmp/x", "--level", "10" }, out, err), 2);
    EXPECT_EQ (runTablesCommand ({ "--out", "/tmp/x", "--level", "-1" }, out, err), 2);
}

TEST (Cli, PresetsJsonListsEverySoundExactly)
{
    std::ostringstream out, err;
    ASSERT_EQ (runPresetsCommand ({ "--json" }, out, err), 0);
    const auto json = juce::JSON::parse (juce::String::fromUTF8 (out.str().c_str()));
    ASSERT_TRUE (json.isArray());
    // 297 sounds in the catalogue, in catalogue order.
    ASSERT_EQ (json.size(), 297);

    const auto& bass = json[1];
    EXPECT_EQ (static_cast<int> (bass["index"]), 1);
    EXPECT_EQ (bass["category"].toString(), "BAS");
    EXPECT_EQ (bass["name"].toString(), "Sjuk Puls");
    EXPECT_EQ (bass["macroNames"].size(), 8);
    EXPECT_EQ (bass["macroNames"][0].toString(), "FILTER");
    // Each sound's values are [id, value] pairs; the second pair's id is glid.
    EXPECT_EQ (bass["values"][1][0].toString(), "glid");
    EXPECT_EQ (json[285]["category"].toString(), juce::String::fromUTF8 ("RÖST"));

    // Every printed value reads back as the identical float.
    const auto& catalogue = tb::presets();
    // Every printed value, read as a double and narrowed to float, must equal the catalogue's
    // float exactly, so the printing keeps enough digits.
    for (int i = 0; i < json.size(); ++i)
    {
        const auto& values = json[i]["values"];
        ASSERT_EQ (values.size(), static_cast<int> (catalogue[(size_t) i].values.size()));
        for (int v = 0; v < values.size(); ++v)
            ASSERT_EQ (static_cast<float> (static_cast<double> (values[v][1])),
                       catalogue[(size_t) i].values[(size_t) v].second)
                << i << " " << v;
    }

    // An unknown output format is refused with 2.
    EXPECT_EQ (runPresetsCommand ({ "--yaml" }, out, err), 2);
}

namespace
{
/** A one-track Standard MIDI File written byte by byte: header, then the track's events, each
    a delta time in ticks (a variable-length number) and its bytes. */
juce::MemoryBlock smf (int division, std::initializer_list<std::pair<uint32_t, std::vector<uint8_t>>> events)
{
    // The track body: each event is its delta time followed by its raw bytes.
    std::vector<uint8_t> track;
    for (const auto& [delta, bytes] : events)
    {
        // The delta is written 7 bits a byte, the last byte first with its top bit clear and each
        // higher group put in front with 0x80 set, e.g. 480 gives 0x83 0x60.
        std::vector<uint8_t> vlq { static_cast<uint8_t> (delta & 0x7f) };
        for (uint32_t rest = delta >> 7; rest != 0; rest >>= 7)
            vlq.insert (vlq.begin(), static_cast<uint8_t> (0x80 | (rest & 0x7f)));
        track.insert (track.end(), vlq.begin(), vlq.end());
        track.insert (track.end(), bytes.begin(), bytes.end());
    }
    track.insert (track.end(), { 0x00, 0xFF, 0x2F, 0x00 }); // end of track

    juce::MemoryOutputStream file;
    // Header chunk: length 6, format 0, one track, then the division as a signed 16-bit value, so
    // a negative number sets the top bit for the SMPTE form.
    file.write ("MThd", 4);
    file.writeIntBigEndian (6);
    file.writeShortBigEndian (0);
    file.writeShortBigEndian (1);
    file.writeShortBigEndian (static_cast<short> (division));
    file.write ("MTrk", 4);
    // The chunk length counts every track byte, the end-of-track event included.
    file.writeIntBigEndian (static_cast<int> (track.size()));
    file.write (track.data(), track.size());
    return file.getMemoryBlock();
}

// Runs the render command with fresh string streams, the same way params does.
Output render (const juce::StringArray& args)
{
    std::ostringstream out, err;
    const int code = runRenderCommand (args, out, err);
    return { code, out.str(), err.str() };
}
} // namespace

TEST (Cli, RenderPlaysAMidiFileIntoAStreamedWav)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    // 480 ticks a quarter at the default 120 BPM: a note from 0.5 s to 1.0 s.
    const auto midi = smf (480, { { 480, { 0x90, 60, 100 } }, { 480, { 0x80, 60, 0 } } });
    ASSERT_TRUE (dir.getChildFile ("note.mid").replaceWithData (midi.getData(), midi.getSize()));

    const auto wavFile = dir.getChildFile ("note.wav");
    // The last event is at 1.0 s and the tail adds 0.5 s, so 1.5 s of audio; a block of 100
    // samples does not divide that length.
    const auto result = render ({ "--midi", dir.getChildFile ("note.mid").getFullPathName(), "--out",
                                  wavFile.getFullPathName(), "--tail", "0.5", "--rate", "44100", "--block", "100" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    const auto json = juce::JSON::parse (juce::String (result.out));
    EXPECT_NEAR (static_cast<double> (json["seconds"]), 1.5, 1e-9);
    EXPECT_GT (static_cast<double> (json["peak"]), 0.01);
    // The smoothed load is the time against the audio's own length, as the realtime factor's
    // inverse is; its peak cannot lie far under that average (the smoothing starts from 0).
    ASSERT_TRUE (json.hasProperty ("dspLoadPeak"));
    EXPECT_GT (static_cast<double> (json["dspLoadPeak"]), 0.3 / static_cast<double> (json["realtimeFactor"]));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavFile.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // 1.5 s at 44100 Hz is 66150 samples.
    EXPECT_EQ (reader->lengthInSamples, 66150);
    EXPECT_EQ (reader->numChannels, 2u);
    juce::AudioBuffer<float> audio (2, static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    // The first 22000 samples, just before the note at 22050, must be exactly zero.
    EXPECT_EQ (audio.getMagnitude (0, 22000), 0.0f) << "silent before the note";
    // The printed peak is the written file's own magnitude, within 1e-6.
    EXPECT_NEAR (audio.getMagnitude (0, audio.getNumSamples()), static_cast<float> (json["peak"]), 1e-6f);
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 2) << "no partial file left beside it";
}

TEST (Cli, RenderRefusesMalformedAndEndlessMidiFilesWritingNothing)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    ASSERT_TRUE (dir.createDirectory());
    const auto out = dir.getChildFile ("out.wav");

    // A header id and length followed by text where the header's fields belong, 15 bytes in all.
    const juce::MemoryBlock garbage ("MThd\0\0\0\6garbage", 15);
    // Each case names itself for failure messages, gives the file's bytes and a piece of text that
    // err must contain.
    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        const char* says;
    } cases[] = {
        // Each of these once ran for most of a minute and then crashed.
        { "a delta of 0x0FFFFFFF ticks", smf (96, { { 0, { 0x90, 60, 100 } }, { 0x0FFFFFFF, { 0x80, 60, 0 } } }),
          "--max-seconds" },
        { "a note-off days later at division 1", smf (1, { { 0, { 0x90, 60, 100 } }, { 400000, { 0x80, 60, 0 } } }),
          "--max-seconds" },
        { "a slowest tempo stretching a few ticks over hours",
          smf (1, { { 0, { 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF } }, { 0, { 0x90, 60, 100 } }, { 300, { 0x80, 60, 0 } } }),
          "--max-seconds" },
        { "a division of zero", smf (0, { { 0, { 0x90, 60, 100 } } }), "time division" },
        { "an SMPTE division of zero ticks a frame", smf (-(25 << 8), { { 0, { 0x90, 60, 100 } } }), "time division" },
        { "no MIDI file at all", garbage, "not a Standard MIDI File" },
    };
    // The same input file is overwritten for each case.
    for (const auto& c : cases)
    {
        const auto midiFile = dir.getChildFile ("in.mid");
        ASSERT_TRUE (midiFile.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = render ({ "--midi", midiFile.getFullPathName(), "--out", out.getFullPathName() });
        EXPECT_EQ (result.exitCode, 1) << c.what;
        EXPECT_NE (result.err.find (c.says), std::string::npos) << c.what << ": " << result.err;
        EXPECT_TRUE (result.out.empty()) << c.what;
        // The single file is the input; no output or partial WAV may exist after a refusal.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles), 1) << c.what << ": nothing beside the input";
    }

    // The limit is the option's: the same long note renders once it is raised.
    const auto file = dir.getChildFile ("in.mid");
    const auto longNote = smf (1, { { 0, { 0x90, 60, 100 } }, { 8000, { 0x80, 60, 0 } } }); // 4000 s
    ASSERT_TRUE (file.replaceWithData (longNote.getData(), longNote.getSize()));
    // Without --max-seconds the default limit refuses the file; at division 1 and 120 BPM a tick
    // is 0.5 s, so 8000 ticks are 4000 s, printed as 1 h 6 min.
    auto refused = render ({ "--midi", file.getFullPathName(), "--out", out.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_NE (refused.err.find ("1 h 6 min"), std::string::npos) << refused.err;
    EXPECT_FALSE (out.exists());
}

TEST (Cli, RenderPlaysOwnTablesAndRefusesFilesWithoutAFrameSize)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    std::ostringstream out, err;
    ASSERT_EQ (runTablesCommand ({ "--out", dir.getFullPathName() }, out, err), 0) << err.str();
    const auto exported = dir.getChildFile (juce::String ("05 ") + juce::String::fromUTF8 (tb::tableName (5)) + ".wav");

    // Reads a WAV into a two-channel buffer, empty if the file cannot be read, so the later size
    // checks fail instead of touching a null reader.
    const auto samplesOf = [] (const juce::File& file) {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> samples (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    };
    const juce::StringArray notes { "--notes", "48,67", "--hold", "0.3", "--tail", "0.1", "--set", "a_pos=0.4" };
    // Both renders share the notes and settings; one selects factory table 5, the other loads its
    // exported file as table A, and the two must agree within 1e-5 on both channels.
    auto factoryArgs = notes, ownArgs = notes;
    factoryArgs.addArray ({ "--out", dir.getChildFile ("factory.wav").getFullPathName(), "--set", "a_tab=5" });
    ownArgs.addArray ({ "--out", dir.getChildFile ("own.wav").getFullPathName(), "--table-a", exported.getFullPathName() });
    ASSERT_EQ (render (factoryArgs).exitCode, 0);
    ASSERT_EQ (render (ownArgs).exitCode, 0);
    const auto factory = samplesOf (dir.getChildFile ("factory.wav"));
    const auto own = samplesOf (dir.getChildFile ("own.wav"));
    ASSERT_EQ (own.getNumSamples(), factory.getNumSamples());
    ASSERT_GT (factory.getMagnitude (0, factory.getNumSamples()), 0.05f);
    float worst = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < own.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (own.getSample (channel, i) - factory.getSample (channel, i)));
    EXPECT_LT (worst, 1e-5f) << "the exported table plays as the factory one";

    // 3000 samples of silence written with no clm chunk, a length that is not a whole number of
    // 2048-sample frames.
    const auto noFrameSize = dir.getChildFile ("short.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (noFrameSize.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> samples (1, 3000);
        samples.clear();
        writer->writeFromAudioSampleBuffer (samples, 0, 3000);
    }
    // The file is given as table B; render must exit with 1, say why and write no output.
    const auto refused = render ({ "--out", dir.getChildFile ("refused.wav").getFullPathName(), "--notes", "60", "--table-b",
                                   noFrameSize.getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_NE (refused.err.find ("no frame size: add a clm chunk or use frames of 2048 samples"), std::string::npos) << refused.err;
    EXPECT_FALSE (dir.getChildFile ("refused.wav").exists());
    dir.deleteRecursively();
}

TEST (Cli, RenderPlaysAnMpeMidiFileInAScalaTuningAndRefusesBadScales)
{
    const juce::TemporaryFile folder;
    const auto dir = folder.getFile();
    dir.createDirectory();
    const auto scale = dir.getChildFile ("19.scl");
    // A Scala file: a description, the count 19, then each degree in cents, 1200 × i / 19 printed
    // with 9 decimals, the last being the 1200-cent octave.
    juce::String steps ("19 equal steps\n19\n");
    for (int i = 1; i <= 19; ++i)
        steps << juce::String (1200.0 * i / 19, 9) << "\n";
    ASSERT_TRUE (scale.replaceWithText (steps));

    // The lower zone; key 69 on channel 2 bent up 3 semitones of 48, key 70 on channel 3 down 3.
    const auto midi = dir.getChildFile ("mpe.mid");
    // Controllers 101 and 100 select RPN 6 and data entry sets 15 on channel 1; the bends on
    // channels 2 and 3 have MSBs 0x44 and 0x3C, i.e. 8704 and 7680 against the centre 8192, ±512
    // out of 8192 of 48 semitones, so ±3; the notes end after 1920 ticks, 2 s at 120 BPM.
    const auto bytes = smf (480, { { 0, { 0xB0, 101, 0 } }, { 0, { 0xB0, 100, 6 } }, { 0, { 0xB0, 6, 15 } },
                                   { 0, { 0xE1, 0x00, 0x44 } }, { 0, { 0xE2, 0x00, 0x3C } },
                                   { 0, { 0x91, 69, 100 } }, { 0, { 0x92, 70, 100 } },
                                   { 1920, { 0x81, 69, 0 } }, { 0, { 0x82, 70, 0 } } });
    ASSERT_TRUE (midi.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto out = dir.getChildFile ("mpe.wav");
    // Each --set fixes a parameter by id before playing; here b_niva and the three mix parameters
    // are set to 0.
    const auto played = render ({ "--midi", midi.getFullPathName(), "--scl", scale.getFullPathName(), "--set", "a_uni=1",
                                  "--set", "b_niva=0", "--set", "ch_mix=0", "--set", "dl_mix=0", "--set", "rv_mix=0",
                                  "--out", out.getFullPathName() });
    ASSERT_EQ (played.exitCode, 0) << played.err;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (out.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    const auto rate = reader->sampleRate;
    // Left channel from 0.2 s to 0.9 s, while both notes sound.
    std::vector<float> left (samples.getReadPointer (0) + (int) (0.2 * rate), samples.getReadPointer (0) + (int) (0.9 * rate));
    // Key 69 is the reference, 440 Hz; key 70 a nineteenth of an octave above it.
    for (const double expected : { 440.0 * std::exp2 (3.0 / 12), 440.0 * std::exp2 (1.0 / 19 - 3.0 / 12) })
    {
        // The expected frequency is passed as a hint; the measurement must lie within 0.1 cent of
        // it, e.g. about 523.3 Hz and 383.7 Hz.
        const double measured = measuredFrequency (left, rate, expected);
        EXPECT_LT (std::abs (1200.0 * std::log2 (measured / expected)), 0.1) << measured << " Hz against " << expected;
    }

    const auto empty = dir.getChildFile ("empty.scl");
    // A scale that declares zero degrees must be refused with exit 1, that message and no output
    // file.
    ASSERT_TRUE (empty.replaceWithText ("nothing\n0\n"));
    const auto refused = render ({ "--notes", "60", "--scl", empty.getFullPathName(), "--out", dir.getChildFile ("no.wav").getFullPathName() });
    EXPECT_EQ (refused.exitCode, 1);
    EXPECT_NE (refused.err.find ("The scale has no degrees."), std::string::npos) << refused.err;
    EXPECT_FALSE (dir.getChildFile ("no.wav").exists());
    dir.deleteRecursively();
}
