// Tunings from Scala files: what each key plays, measured from renders; what a project keeps;
// what is refused.

#include "Pitch.h"
#include "PluginProcessor.h"
#include "sounds/Tunings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
/** A scale of n equal steps to the octave, in cents. */
juce::String equalSteps (int n)
{
    // The Scala text runs a "!" comment line, a description line, the degree count, then one cents
    // value per degree; for n = 19 the degrees run from 63.157894737 up to 1200.000000000.
    juce::String text ("! equal.scl\n" + juce::String (n) + " equal steps\n " + juce::String (n) + "\n");
    // Starting at 1 leaves out the unison, and the last degree, 1200 cents, is the octave that
    // closes the scale; nine decimals keep each step well under the test's tenth of a cent.
    for (int i = 1; i <= n; ++i)
        text << juce::String (1200.0 * i / n, 9) << "\n";
    return text;
}

/** A keyboard mapping of 12 keys with reference frequency on note 69; unmapped marks keys
    left out. */
juce::String mapping (double frequency, const juce::String& degrees = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n")
{
    // After the comment line the fields are: map size 12, first key 0, last key 127, middle key
    // 60, reference key 69, the reference frequency, the degree that stands for the octave (12),
    // then one degree per key of the map.
    return "! mapping.kbm\n12\n0\n127\n60\n69\n" + juce::String (frequency, 3) + "\n12\n" + degrees;
}

/** The left channel of a key held on a plain saw at 48 kHz, from 0.1 s on. */
std::vector<float> playKey (KvarnelProcessor& processor, int key)
{
    // Both calls use 48 kHz and 480-sample blocks, so every key is measured under the same
    // conditions whatever an earlier call prepared.
    processor.setRateAndBufferSizeDetails (48000.0, 480);
    processor.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
    return renderLeft (processor, midi);
}

// Returns 0 for an empty or silent signal, which lets the silence checks compare with exactly 0.
float peakOf (const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (const float x : signal)
        peak = std::max (peak, std::abs (x));
    return peak;
}
} // namespace

TEST (Tunings, KeysSoundAtTheScalesFrequenciesWithinATenthOfACent)
{
    // No "!" line here: the description comes first, then 7 degrees whose last, 2/1, is the
    // octave; from 176 Hz on key 60, key 62 is two degrees up at 5/4 · 176 = 220 Hz, key 64 is
    // four degrees up at 3/2 · 176 = 264 Hz and key 67 is seven degrees, an octave, at 352 Hz.
    const juce::String justIntonation ("Just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n");
    const struct
    {
        const char* what;
        juce::String scale, keys;
        std::vector<std::pair<int, double>> expected; // key, Hz
    } cases[] = {
        { "19 equal steps, the standard mapping", equalSteps (19), {},
          { { 69, 440.0 }, { 70, 440.0 * std::exp2 (1.0 / 19) }, { 60, 440.0 * std::exp2 (-9.0 / 19) } } },
        // Key 69 is nine steps above the middle key, an octave and a major third: 440 Hz there
        // puts the middle key at 440 / (2 · 5/4).
        { "just intonation as ratios", justIntonation, {},
          { { 60, 176.0 }, { 64, 264.0 }, { 67, 352.0 }, { 62, 220.0 } } },
        { "432 Hz on note 69", equalSteps (12), mapping (432.0),
          { { 69, 432.0 }, { 57, 216.0 }, { 60, 432.0 * std::exp2 (-9.0 / 12) } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KvarnelProcessor processor;
        playOnePlainSaw (processor);
        // An empty reason means the files were taken; with no mapping text each key is one scale
        // degree and key 69 stays at 440 Hz.
        ASSERT_EQ (processor.face().tuning.set ({ "scale.scl", c.scale, "keys.kbm", c.keys }), "");
        for (const auto& [key, hz] : c.expected)
        {
            const double measured = measuredFrequency (playKey (processor, key), 48000.0, hz);
            // The error is converted to cents, so the same 0.1 bound holds for low and high keys
            // alike.
            EXPECT_LT (std::abs (1200.0 * std::log2 (measured / hz)), 0.1) << "key " << key << ": " << measured << " Hz";
        }
    }
}

TEST (Tunings, KeysTheMappingLeavesOutAndKeysOutsideItsRangeStaySilent)
{
    KvarnelProcessor processor;
    playOnePlainSaw (processor);
    // An x marks degrees 1, 3, 6, 8 and 10 as unmapped, so counted from middle key 60 the black
    // keys are left out.
    auto keys = mapping (440.0, "0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n");
    // The first and last key fields become 48 and 84. Key 86 would be degree 2, a mapped one, so
    // only this range keeps it silent.
    keys = keys.replace ("\n0\n127\n", "\n48\n84\n"); // keys 48 … 84 only
    ASSERT_EQ (processor.face().tuning.set ({ "12.scl", equalSteps (12), "white.kbm", keys }), "");
    EXPECT_GT (peakOf (playKey (processor, 60)), 0.05f);
    EXPECT_GT (peakOf (playKey (processor, 64)), 0.05f);
    EXPECT_EQ (peakOf (playKey (processor, 61)), 0.0f) << "an x";
    EXPECT_EQ (peakOf (playKey (processor, 73)), 0.0f) << "an x an octave up";
    EXPECT_EQ (peakOf (playKey (processor, 47)), 0.0f) << "below the first key";
    EXPECT_EQ (peakOf (playKey (processor, 86)), 0.0f) << "above the last key";
}

TEST (Tunings, TwelveEqualStepsWithTheStandardMappingAreEqualTemperamentToTheBit)
{
    // Preset 42 plays, at block offsets b % 7, chords at blocks 0, 40, 80, 120 and 160 whose
    // lowest key climbs 24, 34, 44, 54, 64; all notes end at blocks 30, 70 and so on. Both
    // channels are appended.
    const auto render = [] (bool tuned) {
        KvarnelProcessor processor;
        processor.face().sound.applyPreset (42);
        if (tuned)
        {
            EXPECT_EQ (processor.face().tuning.set ({ "12.scl", equalSteps (12), {}, {} }), "");
        }
        processor.setRateAndBufferSizeDetails (44100.0, 256);
        processor.prepareToPlay (44100.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        std::vector<float> out;
        for (int b = 0; b < 200; ++b)
        {
            juce::MidiBuffer midi;
            if (b % 40 == 0)
                for (int key : { 24 + b / 4, 55, 67, 100 })
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 90), b % 7);
            if (b % 40 == 30)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 3);
            processor.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
            out.insert (out.end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
        }
        return out;
    };
    const auto plain = render (false);
    EXPECT_GT (peakOf (plain), 0.01f);
    // Vector equality compares every float exactly, so the tuned path must give the same
    // arithmetic as no tuning at all, not just nearly the same pitch.
    EXPECT_TRUE (plain == render (true));
}

TEST (Tunings, BadFilesAreRefusedWithAReasonAndChangeNothing)
{
    // After the count line comes a single line of 5000 digits plus ".0", past the 4 KB the case
    // names.
    const juce::String longLine = "12\n" + juce::String::repeatedString ("1", 5000) + ".0\n";
    const struct
    {
        const char* what;
        juce::String scale, keys;
    } cases[] = {
        { "no degrees", "empty\n0\n", {} },
        { "more than 1024 degrees", "many\n1025\n", {} },
        { "no count", "just a description\n", {} },
        { "an empty file", "", {} },
        { "a zero ratio", "z\n2\n0/1\n2/1\n", {} },
        { "a negative ratio", "n\n2\n-3/2\n2/1\n", {} },
        { "a ratio over zero", "d\n2\n3/0\n2/1\n", {} },
        { "infinity as cents", "i\n1\ninf.\n", {} },
        { "a ratio with a sign in its middle", "s\n1\n3/-2\n", {} },
        { "cents that are no number", "c\n2\n1o0.0\n1200.0\n", {} },
        { "two points", "c\n1\n1.2.0\n", {} },
        { "fewer degrees than counted", "f\n3\n100.0\n200.0\n", {} },
        { "a line longer than 4 KB", "long\n" + longLine, {} },
        { "a mapping past the scale", equalSteps (5), mapping (440.0, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n") },
        { "a reference frequency of zero", equalSteps (12), mapping (0.0) },
        { "a negative reference frequency", equalSteps (12), mapping (-440.0) },
        { "a mapping cut short", equalSteps (12), "12\n0\n127\n60\n" },
        { "a key beyond 127", equalSteps (12), mapping (440.0).replace ("\n127\n", "\n128\n") },
        { "a mapping entry that is no number", equalSteps (12), mapping (440.0, "0\ny\n") },
    };

    KvarnelProcessor processor;
    const tb::Tuning before { "19.scl", equalSteps (19), {}, {} };
    ASSERT_EQ (processor.face().tuning.set (before), "");
    for (const auto& c : cases)
    {
        // A case without mapping text also passes no mapping name.
        const auto why = processor.face().tuning.set ({ "bad.scl", c.scale, c.keys.isEmpty() ? "" : "bad.kbm", c.keys });
        EXPECT_NE (why, "") << c.what;
        // After each refusal the tuning is still the 19-step one set above, so a rejected file
        // neither half-applies nor falls back to equal temperament.
        EXPECT_TRUE (processor.face().tuning.current() == before) << c.what;
    }

    // Files: only a regular one of at most 1 MB is read.
    const auto folder = juce::File::createTempFile ("kvarnel-tunings");
    folder.createDirectory();
    juce::String text;
    const auto fifo = folder.getChildFile ("pipe.scl");
    // A FIFO is a file that is not regular, so the reader has to refuse it by its kind.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_NE (tb::readTuningFile (fifo, text), "") << "a FIFO";
    const auto large = folder.getChildFile ("large.scl");
    // 110000 comment lines of 10 bytes each come to 1,100,000 bytes, above 1,048,576.
    large.replaceWithText (equalSteps (12) + juce::String::repeatedString ("! comment\n", 110000));
    EXPECT_NE (tb::readTuningFile (large, text), "") << "over 1 MB";
    EXPECT_NE (tb::readTuningFile (folder.getChildFile ("missing.scl"), text), "");
    // A Latin-1 description, as older files have, is read.
    const auto latin1 = folder.getChildFile ("latin1.scl");
    const char bytes[] = "Sk\xe4la\n1\n2/1\n";
    // Dropping the array's terminating null writes only the file's own bytes.
    latin1.replaceWithData (bytes, sizeof (bytes) - 1);
    ASSERT_EQ (tb::readTuningFile (latin1, text), "");
    tb::Scale scale;
    EXPECT_EQ (tb::parseScale (text, scale), "");
    EXPECT_EQ (scale.description, juce::String::fromUTF8 ("Skäla"));
    folder.deleteRecursively();
}

TEST (Tunings, AProjectKeepsItsTuningAndAStateWithoutOneIsEqualTemperament)
{
    KvarnelProcessor first;
    juce::MemoryBlock untuned;
    // This state is captured before any tuning is set; it is compared byte for byte further down.
    first.getStateInformation (untuned);
    const tb::Tuning tuning { "19.scl", equalSteps (19), "432.kbm", mapping (432.0, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n") };
    ASSERT_EQ (first.face().tuning.set (tuning), "");
    juce::MemoryBlock tuned;
    first.getStateInformation (tuned);

    KvarnelProcessor second;
    second.setStateInformation (tuned.getData(), static_cast<int> (tuned.getSize()));
    EXPECT_TRUE (second.face().tuning.current() == tuning);
    second.face().sound.applyPreset (7);
    EXPECT_TRUE (second.face().tuning.current() == tuning) << "a sound is no project";

    // Loading a state that carries no tuning resets to equal temperament even though a tuned one
    // was loaded before.
    second.setStateInformation (untuned.getData(), static_cast<int> (untuned.getSize()));
    EXPECT_TRUE (second.face().tuning.current().isEqualTemperament());
    juce::MemoryBlock again;
    second.getStateInformation (again);
    // Writing equal temperament adds nothing, so the state round-trips to exactly the untuned
    // bytes.
    EXPECT_EQ (again, untuned) << "equal temperament adds nothing to a state";

    // The fuzzer's seed is a project as a host stores it, its texts with their line breaks.
    juce::MemoryBlock seed;
    // The seed file is expected to carry the names 19.scl and 432.kbm, a 19-degree scale, and MPE
    // settings of 7 lower members and an upper range of 24.
    ASSERT_TRUE (juce::File (KVARNEL_FUZZ_SEEDS_DIR).getChildFile ("StateFuzzer/tuned-state.bin").loadFileAsData (seed));
    second.setStateInformation (seed.getData(), static_cast<int> (seed.getSize()));
    const auto seeded = second.face().tuning.current();
    EXPECT_EQ (seeded.scaleName, "19.scl");
    EXPECT_EQ (seeded.mappingName, "432.kbm");
    tb::Scale scale;
    EXPECT_EQ (tb::parseScale (seeded.scaleText, scale), "");
    EXPECT_EQ (scale.cents.size(), 19u);
    EXPECT_EQ (second.face().mpe.load().lowerMembers, 7) << "and its MPE zones";
    EXPECT_EQ (second.face().mpe.load().upperRange, 24.0f);
}
