/*
 * Tests readWavetable, which turns WAV bytes or files into TableFrames or a translated reason for
 * refusing them, and how an own table then stays part of a sound. The reading tests build files
 * through wavBytes from a WavContent. They check the frame size read from clm or srge chunks, the
 * mono mixdown, sample scaling, each refusal reason and the file-level checks. The sound tests
 * load tables with loadOwnTable and render a fixed chord with playChord. Identical rendered output
 * is then taken as proof that the same table plays after state restore, user sound files and undo.
 * Each TemporaryFolder gives a test its own directory.
 */
#include "sounds/OwnTables.h"
#include "sounds/UserSounds.h"
#include "sprak/Sprak.h"

#include "ProcessorHarness.h"
#include "WavBytes.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace
{
tb::TableReading read (const WavContent& wav)
{
    const auto bytes = wavBytes (wav);
    // The name passed here is what every accepted reading must echo back in frames.name.
    return tb::readWavetable (bytes.data(), bytes.size(), "test.wav");
}

/** A file of its own for each test, removed afterwards. */
struct TemporaryFolder
{
    TemporaryFolder() { folder.createDirectory(); }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    // createTempFile only yields a unique path; the constructor makes it a directory and the
    // destructor removes it with everything inside.
    juce::File folder = juce::File::createTempFile ("kvarnel-tables");
};

/** A played chord's first blocks, from a harness whose processor holds the sound to hear. */
std::vector<float> playChord (ProcessorHarness& h)
{
    h.quickEnvelope();
    h.noteOn (48, 100, 0).noteOn (67, 100, 0);
    std::vector<float> out;
    // Six blocks of both channels are concatenated, so two renders compare equal only when every
    // sample of both channels matches.
    for (int block = 0; block < 6; ++block)
    {
        h.run();
        for (int channel = 0; channel < 2; ++channel)
            out.insert (out.end(), h.buffer.getReadPointer (channel), h.buffer.getReadPointer (channel) + h.buffer.getNumSamples());
    }
    return out;
}

tb::TableFrames framesOf (int frameSize, int count)
{
    tb::TableFrames frames;
    frames.name = "svep.wav";
    frames.frameSize = frameSize;
    frames.frames = count;
    frames.samples = sweptSaw (frameSize, count);
    return frames;
}
} // namespace

TEST (OwnTables, TablesOtherProgramsWriteAreRead)
{
    struct Case
    {
        const char* what;
        WavContent wav;
        int frameSize, frames;
        // The WavContent fields used below are format code, bits, channels, sample rate, samples,
        // clm text and srge frame size, as the case names pair them.
        float firstFrameQuarter; // the mono sample a quarter into the first frame
        float tolerance;
    };
    const auto saw100 = sweptSaw (2048, 100);
    const auto saw5 = sweptSaw (1024, 5);
    const auto single = sweptSaw (512, 1);
    std::vector<float> stereo;
    // The right channel is all zeros, so the expected mono value at a quarter of the frame is half
    // the left sample, which shows that the channels are averaged.
    for (const float sample : sweptSaw (2048, 3))
        stereo.insert (stereo.end(), { sample, 0.0f });
    // In "clm before srge" the clm frame size of 512 wins over the srge 1024, so the 5·1024
    // samples read as 10 frames of 512; the tolerances are one quantisation step, 1/32767 for
    // 16-bit and 1/8388607 for 24-bit, and zero for float files.
    const Case cases[] = {
        { "16-bit, 44.1 kHz, clm, 100 frames", { 1, 16, 1, 44100, saw100, "<!>2048 01000000 wavetable (x)", {} }, 2048, 100, saw100[512], 1.0f / 32767 },
        { "single cycle of 512", { 3, 32, 1, 48000, single, {}, {} }, 512, 1, single[128], 0.0f },
        { "24-bit stereo, frames of 2048", { 1, 24, 2, 96000, stereo, {}, {} }, 2048, 3, 0.5f * stereo[2 * 512], 1.0f / 8388607 },
        { "srge chunk", { 3, 32, 1, 44100, saw5, {}, 1024 }, 1024, 5, saw5[256], 0.0f },
        { "clm before srge", { 3, 32, 1, 44100, saw5, "<!>512", 1024 }, 512, 10, saw5[128], 0.0f },
        { "clm with bytes that are no text", { 3, 32, 1, 44100, saw5, "<!>1024 10000\xf0" "00 \xff\xfe", {} }, 1024, 5, saw5[256], 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto reading = read (c.wav);
        ASSERT_TRUE (reading.problem.isEmpty()) << c.what << ": " << reading.problem;
        EXPECT_EQ (reading.frames.frameSize, c.frameSize) << c.what;
        EXPECT_EQ (reading.frames.frames, c.frames) << c.what;
        EXPECT_EQ (reading.frames.name, "test.wav");
        // Index frameSize/4 picks a sample a quarter into the first frame, e.g. sample 512 for
        // frames of 2048.
        EXPECT_NEAR (reading.frames.samples[(size_t) c.frameSize / 4], c.firstFrameQuarter, c.tolerance) << c.what;
        // Every reading accepted here must also yield a usable own table.
        EXPECT_TRUE (tb::makeOwnTable (reading.frames).holdsTable()) << c.what;
    }
}

TEST (OwnTables, FilesTheRulesDoNotCoverAreRefusedWithAReason)
{
    const auto saw = sweptSaw (2048, 4);
    auto withSample = [&] (float value) {
        auto samples = saw;
        // Sample 777 lies inside the first of the four 2048-sample frames; only that one sample is
        // made non-finite.
        samples[777] = value;
        return WavContent { 3, 32, 1, 44100, samples, {}, {} };
    };
    const auto good = wavBytes ({ 3, 32, 1, 44100, saw, "<!>2048", {} });
    auto chunkPastTheEnd = good;
    // Byte 16 follows the 12-byte RIFF header and the four-byte "fmt " id, so it is the low byte
    // of that chunk's size field; 0x7F there makes the chunk claim more bytes than the file has.
    chunkPastTheEnd[16] = static_cast<char> (0x7F); // the "fmt " chunk's size, now past the end

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason; // Swedish, translated as the reader translates
    };
    // "257 frames" holds 257·256 samples with a clm size of 256, one frame over the limit; "no
    // frame size" and "not whole frames" both use 3000 samples, which is no multiple of 2048.
    const Case cases[] = {
        { "not a WAV file", "RIFF....AIFFxxxxxxxxxx", "Filen är ingen WAV-fil." },
        { "truncated", good.substr (0, good.size() / 2), "WAV-filen är avkortad: ett block går förbi filens slut." },
        { "a chunk past the end", chunkPastTheEnd, "WAV-filen är avkortad: ett block går förbi filens slut." },
        { "clm says 0", wavBytes ({ 3, 32, 1, 44100, saw, "<!>0", {} }), "clm-blocket anger ingen ramstorlek som går: en tvåpotens från 256 till 4096." },
        { "clm says 3000", wavBytes ({ 3, 32, 1, 44100, saw, "<!>3000", {} }), "clm-blocket anger ingen ramstorlek som går: en tvåpotens från 256 till 4096." },
        { "clm says nothing readable", wavBytes ({ 3, 32, 1, 44100, saw, "hello", {} }), "clm-blocket anger ingen ramstorlek som går: en tvåpotens från 256 till 4096." },
        { "srge says 100", wavBytes ({ 3, 32, 1, 44100, saw, {}, 100 }), "srge-blocket anger ingen ramstorlek som går: en tvåpotens från 256 till 4096." },
        { "257 frames", wavBytes ({ 3, 32, 1, 44100, std::vector<float> (257 * 256, 0.1f), "<!>256", {} }), "Filen har fler än 256 ramar." },
        { "a NaN", wavBytes (withSample (std::numeric_limits<float>::quiet_NaN())), "Filen har sampel som inte är tal (NaN eller oändliga)." },
        { "an infinity", wavBytes (withSample (std::numeric_limits<float>::infinity())), "Filen har sampel som inte är tal (NaN eller oändliga)." },
        { "no frame size", wavBytes ({ 3, 32, 1, 44100, std::vector<float> (3000, 0.1f), {}, {} }), "ingen ramstorlek: lägg till ett clm-block eller använd ramar på 2048 sampel" },
        { "not whole frames", wavBytes ({ 3, 32, 1, 44100, std::vector<float> (3000, 0.1f), "<!>2048", {} }), "Filens längd är inte ett helt antal ramar." },
        { "no samples", wavBytes ({ 3, 32, 1, 44100, {}, "<!>2048", {} }), "Filen har inga sampel." },
        { "8-bit", wavBytes ({ 1, 8, 1, 44100, std::vector<float> (2048, 0.1f), {}, {} }), "En tabell är 16 eller 24 bitar PCM eller 32 bitar flyttal, i mono eller stereo." },
        { "three channels", wavBytes ({ 3, 32, 3, 44100, std::vector<float> (3 * 2048, 0.1f), {}, {} }), "En tabell är 16 eller 24 bitar PCM eller 32 bitar flyttal, i mono eller stereo." },
    };
    for (const auto& c : cases)
    {
        const auto reading = tb::readWavetable (c.bytes.data(), c.bytes.size(), "x.wav");
        // The expected text goes through sprak::tr, so the comparison holds in whichever language
        // the test runs.
        EXPECT_EQ (reading.problem, sprak::tr (c.reason)) << c.what;
        // A refused reading must carry no samples, so a caller cannot use half-read data.
        EXPECT_TRUE (reading.frames.samples.empty()) << c.what;
    }
    // Every reason is in the word list.
    for (const auto& c : cases)
        EXPECT_NE (sprak::karta().find (c.reason), sprak::karta().end()) << c.reason;
}

TEST (OwnTables, OnlyARegularFileOfAtMost64MBIsRead)
{
    TemporaryFolder temp;
    const auto fifo = temp.folder.getChildFile ("fifo.wav");
    // A named pipe is not a regular file; the reader must refuse it by its type.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = temp.folder.getChildFile ("large.wav");
    {
        // Sparse: 64 MB and one byte, of which nothing is read.
        std::ofstream out (large.getFullPathName().toStdString(), std::ios::binary);
        out.seekp (tb::kLargestTableFile);
        out.put ('x');
    }
    const auto fine = temp.folder.getChildFile ("fine.wav");
    const auto bytes = wavBytes ({ 3, 32, 1, 44100, sweptSaw (2048, 2), {}, {} });
    ASSERT_TRUE (fine.replaceWithData (bytes.data(), bytes.size()));

    EXPECT_EQ (tb::readWavetable (fifo).problem, sprak::tr ("Det är ingen vanlig fil."));
    EXPECT_EQ (tb::readWavetable (temp.folder).problem, sprak::tr ("Det är ingen vanlig fil."));
    // The size comes from the file's metadata, so a sparse file one byte past kLargestTableFile is
    // refused without its bytes being read.
    EXPECT_EQ (tb::readWavetable (large).problem, sprak::tr ("Filen är större än 64 MB."));
    // A path that does not exist gets the unreadable reason, not the one for files that are not
    // regular.
    EXPECT_EQ (tb::readWavetable (temp.folder.getChildFile ("gone.wav")).problem, sprak::tr ("Filen kunde inte läsas."));
    const auto reading = tb::readWavetable (fine);
    EXPECT_TRUE (reading.problem.isEmpty());
    // The name is the file name alone, without its folder.
    EXPECT_EQ (reading.frames.name, "fine.wav");
    EXPECT_EQ (reading.frames.frames, 2);
}

TEST (OwnTables, AnOwnTableIsPartOfTheSoundWhereverTheSoundGoes)
{
    ProcessorHarness original;
    // Both harnesses share the same a_pos, so the only difference between their renders is the
    // table.
    original.set ("a_pos", 0.6f);
    auto& sound = original.processor.face().sound;
    const auto factory = playChord (original);

    ProcessorHarness own;
    own.set ("a_pos", 0.6f);
    ASSERT_TRUE (own.processor.face().sound.loadOwnTable (0, framesOf (1024, 40)));
    EXPECT_EQ (own.processor.face().sound.ownTable (0).name, "svep.wav");
    // Loading into chamber 0 leaves chamber 1 without an own table.
    EXPECT_FALSE (own.processor.face().sound.ownTable (1).holdsTable());
    const auto withTable = playChord (own);
    EXPECT_NE (withTable, factory) << "chamber A plays the own table";

    // The table parameter does nothing while the own table is loaded.
    ProcessorHarness automated;
    // The state of the harness with the own table is restored into a fresh processor before its
    // parameters are changed.
    automated.processor.setStateInformation (stateOf (own.processor).getData(), (int) stateOf (own.processor).getSize());
    automated.set ("a_pos", 0.6f);
    // a_tab is set after the restore; the render still has to equal withTable, which shows the
    // table parameter is ignored while an own table is loaded.
    automated.set ("a_tab", 17.0f);
    EXPECT_EQ (playChord (automated), withTable) << "through the state, whatever a_tab says";

    // A user sound file carries it too, to a processor that never had it.
    TemporaryFolder temp;
    const auto file = tb::saveUserSound (own.processor.face().sound, "Med tabell", temp.folder);
    ASSERT_TRUE (file.existsAsFile());
    ProcessorHarness loaded;
    ASSERT_TRUE (tb::loadUserSound (loaded.processor.face().sound, file));
    EXPECT_EQ (loaded.processor.face().sound.ownTable (0).name, "svep.wav");
    // The sound loaded from the file must render identically, so the table data and not only its
    // name travels in the file.
    EXPECT_EQ (playChord (loaded), withTable);

    // A sound without one writes no trace of it.
    EXPECT_FALSE (sound.capture().getChildWithName ("EGEN_TABELL").isValid());
    EXPECT_TRUE (own.processor.face().sound.capture().getChildWithName ("EGEN_TABELL").isValid());
}

TEST (OwnTables, WholeSoundChangesReleaseTablesAndUndoBringsThemBack)
{
    struct Case
    {
        const char* what;
        std::function<void (tb::CurrentSound&)> change;
        bool keepsTable;
    };
    const Case cases[] = {
        { "a factory sound", [] (tb::CurrentSound& s) { s.applyPreset (12); }, false },
        { "SPIN", [] (tb::CurrentSound& s) { s.spin(); }, false },
        { "SLUMPA ALLT", [] (tb::CurrentSound& s) { s.randomize ("allt"); }, false },
        { "the chamber's own die", [] (tb::CurrentSound& s) { s.randomize ("a"); }, true },
        { "a factory table chosen in the box", [] (tb::CurrentSound& s) { s.chooseFactoryTable (0, 7); }, false },
    };
    for (const auto& c : cases)
    {
        KvarnelProcessor processor;
        auto& sound = processor.face().sound;
        ASSERT_TRUE (sound.loadOwnTable (0, framesOf (2048, 3)));
        // The shared pointer is kept so that after undo the test can check identity, i.e. that the
        // very same table object returns and not a rebuilt copy.
        const auto table = sound.ownTable (0).table;
        const auto history = sound.undoHistory().size();

        c.change (sound);
        EXPECT_EQ (sound.ownTable (0).table != nullptr, c.keepsTable) << c.what;
        // Each change counts as a single undo step, even when it both drops the table and changes
        // parameters.
        EXPECT_EQ (sound.undoHistory().size(), history + 1) << c.what << ": one undo step";
        sound.undo();
        EXPECT_EQ (sound.ownTable (0).table, table) << c.what << ": undo brings back the same table";
    }

    KvarnelProcessor processor;
    auto& sound = processor.face().sound;
    ASSERT_TRUE (sound.loadOwnTable (1, framesOf (2048, 3)));
    sound.chooseFactoryTable (1, 7);
    // Choosing factory table 7 for chamber 1 writes 7 into b_tab as its raw value.
    EXPECT_EQ (processor.face().parameters.getRawParameterValue ("b_tab")->load(), 7.0f);
}

TEST (OwnTables, ADamagedStoredTableLeavesItsChamberOnItsFactoryTable)
{
    KvarnelProcessor source;
    ASSERT_TRUE (source.face().sound.loadOwnTable (0, framesOf (2048, 4)));
    setSoundNames (source.face().sound, "Skadad");
    source.face().parameters.getParameter ("f1_frek")->setValueNotifyingHost (0.25f);
    // The intact capture holds the table, the name "Skadad" and f1_frek at 0.25, so each damaged
    // copy below differs from it only in one EGEN_TABELL attribute.
    const auto intact = source.face().sound.capture();

    auto damaged = [&] (const char* attribute, const juce::var& value) {
        auto tree = intact.createCopy();
        tree.getChildWithName ("EGEN_TABELL").setProperty (attribute, value, nullptr);
        return tree;
    };
    auto data = intact.getChildWithName ("EGEN_TABELL")["data"].toString();
    // The cases are data that is not base64, data cut in half, eight characters overwritten at
    // offset 400, frame counts of 5 and 0 against the 4 stored, and a frame size of 3000.
    const juce::ValueTree cases[] = {
        damaged ("data", "not base64 at all!"),
        damaged ("data", data.substring (0, data.length() / 2)),
        damaged ("data", data.replaceSection (400, 8, "AAAAAAAA")),
        damaged ("ramar", 5),
        damaged ("ramar", 0),
        damaged ("ramstorlek", 3000),
    };
    for (const auto& tree : cases)
    {
        KvarnelProcessor processor;
        auto& sound = processor.face().sound;
        sound.restore (tree);
        EXPECT_FALSE (sound.ownTable (0).holdsTable());
        // Only chamber 0 reports a problem; chamber 1 never had a stored table, so its problem
        // text stays empty.
        EXPECT_EQ (sound.tableProblem (0), sprak::tr ("Den sparade egna tabellen var skadad. Kammaren spelar sin fabrikstabell."));
        EXPECT_TRUE (sound.tableProblem (1).isEmpty());
        EXPECT_EQ (sound.name(), "Skadad") << "the rest of the sound loads";
        // The exact 0.25 set on the source must come back, which shows that the parameters load
        // despite the bad table.
        EXPECT_EQ (processor.face().parameters.getParameter ("f1_frek")->getValue(), 0.25f);
    }
    KvarnelProcessor processor;
    // Restoring the intact capture is the control: the same path with undamaged data loads the
    // table and reports no problem.
    processor.face().sound.restore (intact);
    EXPECT_TRUE (processor.face().sound.ownTable (0).holdsTable());
    EXPECT_TRUE (processor.face().sound.tableProblem (0).isEmpty());
}

TEST (OwnTables, TheFuzzersSeedsHoldTablesThatLoad)
{
    // KVARNEL_FUZZ_SEEDS_DIR names the seed folder that the build passes in; the state seed must
    // put a two-frame table named eget.wav into chamber 1.
    const juce::File seeds (KVARNEL_FUZZ_SEEDS_DIR);
    juce::MemoryBlock state;
    ASSERT_TRUE (seeds.getChildFile ("StateFuzzer/own-table-state.bin").loadFileAsData (state));
    KvarnelProcessor processor;
    processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (processor.face().sound.ownTable (1).name, "eget.wav");
    EXPECT_EQ (processor.face().sound.ownTable (1).frames, 2);

    // Every WAV seed has to read without a problem, so each seed starts the fuzzer from an
    // accepted file.
    for (const auto& file : seeds.getChildFile ("WavetableFuzzer").findChildFiles (juce::File::findFiles, false, "*.wav"))
        EXPECT_TRUE (tb::readWavetable (file).problem.isEmpty()) << file.getFileName();
}
