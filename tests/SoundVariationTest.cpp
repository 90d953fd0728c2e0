/*
 * Checks the sound variations: randomising a named group of parameters and "spinning" a new sound
 * from a factory one. Each variation must mark the name, drop the factory index to -1, stay
 * audible and bounded when a chord is played through the harness, and come back exactly with one
 * undo. Random values must stay inside `tb::safeRanges()` and leave the master, width, voice count
 * and macro setup alone. A fixed seed set with `setSeed` must give the same result every time.
 */
#include "sounds/SoundVariation.h"
#include "ParameterTable.h"
#include "ProcessorHarness.h"
#include "sounds/Presets.h"

namespace
{
/** Plays a chord for half a second; returns the output's peak, or −1 for a non-finite sample. */
float playChord (ProcessorHarness& h)
{
    // Controller 123 is MIDI's All Notes Off, so earlier notes do not ring into the measurement.
    h.controller (123, 0, 0);
    // Three notes: a root, the fifth above it and the octave above it.
    h.noteOn (48, 100, 0).noteOn (55, 100, 0).noteOn (60, 100, 0);
    float peak = 0.0f;
    // 48 blocks of 512 samples is 24576 samples, about 0.51 s at 48 kHz.
    for (int block = 0; block < 48; ++block)
    {
        h.run (512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float y = h.buffer.getSample (ch, i);
                // A NaN or infinite sample ends the run with -1, which fails the test's peak >
                // 1e-3 check.
                if (! std::isfinite (y))
                    return -1.0f;
                peak = std::max (peak, std::abs (y));
            }
    }
    return peak;
}

float raw (KvarnelProcessor& processor, const juce::String& id)
{
    return processor.face().parameters.getRawParameterValue (id)->load();
}
} // namespace

TEST (SoundVariation, EveryGroupRandomisesAudiblyAndUndoesExactly)
{
    ProcessorHarness h (48000.0, 512);
    auto& processor = h.processor;
    for (int seed = 1; seed <= 4; ++seed)
    {
        processor.face().sound.setSeed (seed);
        // Each seed starts from a different factory sound: 37, 74, 111 and 148.
        processor.face().sound.applyPreset (seed * 37);
        for (const auto& group : tb::groupWords())
        {
            const auto before = rawValues (processor);
            const auto nameBefore = processor.face().sound.name();
            processor.face().sound.randomize (group);
            // The suffix is added once; randomising an already randomised sound must not add it
            // again.
            EXPECT_TRUE (processor.face().sound.name().endsWith (" (slump)")) << group;
            EXPECT_FALSE (processor.face().sound.name().endsWith (" (slump) (slump)")) << group;
            EXPECT_EQ (processor.face().sound.index(), -1);

            const float peak = playChord (h);
            EXPECT_GT (peak, 1e-3f) << "seed " << seed << " group " << group;
            // The peak must also stay under a fixed ceiling, so no variation can clip or blow up.
            EXPECT_LE (peak, 0.966050863f);

            processor.face().sound.undo();
            const auto after = rawValues (processor);
            // Compares every parameter exactly by position, naming the failing one through the
            // processor's id cache.
            for (size_t i = 0; i < after.size(); ++i)
                EXPECT_EQ (after[i], before[i]) << group << " " << processor.parameterCache().ids[(int) i];
            EXPECT_EQ (processor.face().sound.name(), nameBefore);
            // Randomising again, without undoing, makes the next group start from a random sound
            // and exercises the single-suffix rule.
            processor.face().sound.randomize (group); // keep going from the random sound
        }
    }
}

TEST (SoundVariation, RandomValuesStayInTheirSafeRanges)
{
    KvarnelProcessor processor;
    // These three values are recorded before randomising, since "allt" must never change them.
    const float master = raw (processor, "master"), width = raw (processor, "bredd"), poly = raw (processor, "poly");
    processor.face().sound.setSeed (99);
    for (int round = 0; round < 20; ++round)
    {
        processor.face().sound.randomize ("allt");
        for (const auto& range : tb::safeRanges())
        {
            const float value = raw (processor, range.id);
            // An id starting with "m" but not "makro" is a modulation slot. The prefix up to and
            // including the first underscore plus "kalla" names that slot's source, so "m1_mal"
            // checks "m1_kalla".
            const bool slot = range.id.startsWith ("m") && ! range.id.startsWith ("makro");
            if (slot && raw (processor, range.id.upToFirstOccurrenceOf ("_", true, false) + "kalla") >= 12.0f)
                continue; // a macro's slot is left alone
            // A range without a list of allowed values is continuous, with a small tolerance at
            // both ends; a range with a list must land on one of those integers.
            if (range.values.empty())
            {
                EXPECT_GE (value, range.lo - 1e-4f) << range.id;
                EXPECT_LE (value, range.hi + 1e-4f) << range.id;
            }
            else
            {
                EXPECT_NE (std::find (range.values.begin(), range.values.end(), juce::roundToInt (value)),
                           range.values.end())
                    << range.id << " = " << value;
            }
        }
        EXPECT_EQ (raw (processor, "master"), master) << "the master is never touched";
        EXPECT_EQ (raw (processor, "bredd"), width);
        EXPECT_EQ (raw (processor, "poly"), poly);
    }
}

TEST (SoundVariation, RandomisingEverythingKeepsTheMacros)
{
    ProcessorHarness h;
    auto& processor = h.processor;
    // Sound 10 is used because it has eight named macros, each with its own slot.
    processor.face().sound.applyPreset (10); // a bass: eight named macros with their slots
    h.set ("makro3", 0.7f);
    const auto macroNames = processor.face().sound.identity().macroNames;
    std::vector<std::tuple<float, float, float>> macroSlots;
    // Records the source, target and amount of every slot whose source is 12 or more, in slot
    // order.
    for (int slot = 0; slot < 16; ++slot)
        if (raw (processor, tb::mid (slot, "kalla")) >= 12.0f)
            macroSlots.emplace_back (raw (processor, tb::mid (slot, "kalla")),
                                     raw (processor, tb::mid (slot, "mal")),
                                     raw (processor, tb::mid (slot, "mangd")));
    ASSERT_EQ (macroSlots.size(), 8u);

    processor.face().sound.setSeed (5);
    processor.face().sound.randomize ("allt");
    // The "sladdar" group is randomised after "allt", so that both groups are tested for leaving
    // macro slots alone.
    processor.face().sound.randomize ("sladdar");

    EXPECT_EQ (processor.face().sound.identity().macroNames, macroNames);
    EXPECT_FLOAT_EQ (raw (processor, "makro3"), 0.7f);
    size_t found = 0;
    // The macro slots must still be there with the same three values and in the same order; their
    // positions may not be compared directly if the list is scanned again.
    for (int slot = 0; slot < 16; ++slot)
        if (raw (processor, tb::mid (slot, "kalla")) >= 12.0f)
        {
            ASSERT_LT (found, macroSlots.size());
            EXPECT_EQ (std::make_tuple (raw (processor, tb::mid (slot, "kalla")),
                                        raw (processor, tb::mid (slot, "mal")),
                                        raw (processor, tb::mid (slot, "mangd"))),
                       macroSlots[found]);
            ++found;
        }
    EXPECT_EQ (found, macroSlots.size());
}

TEST (SoundVariation, SpinsSoundAndComeFromAFactorySound)
{
    ProcessorHarness h (48000.0, 512);
    auto& processor = h.processor;
    processor.face().sound.setSeed (2026);
    for (int spin = 0; spin < 30; ++spin)
    {
        const auto before = rawValues (processor);
        processor.face().sound.spin();
        EXPECT_EQ (processor.face().sound.index(), -1);
        // A spin names the sound after its origin with " (snurrad)", which is 10 characters long.
        ASSERT_TRUE (processor.face().sound.name().endsWith (" (snurrad)"));
        // Dropping those 10 characters must leave the name of a sound in the factory catalogue.
        const auto origin = processor.face().sound.name().dropLastCharacters (10);
        const auto& catalogue = tb::presets();
        EXPECT_NE (
            std::find_if (catalogue.begin(), catalogue.end(), [&] (const tb::Preset& p) { return p.name == origin; }),
            catalogue.end())
            << origin;

        const float peak = playChord (h);
        EXPECT_GT (peak, 1e-3f) << processor.face().sound.name();

        processor.face().sound.undo();
        EXPECT_EQ (rawValues (processor), before);
        // Spinning again from the restored sound moves the random sequence on, so each of the 30
        // rounds differs.
        processor.face().sound.spin();
    }
}

TEST (SoundVariation, SameSeedSameSound)
{
    KvarnelProcessor first, second;
    // Two processors with the same seed must make the same spin and the same randomisation, values
    // and name alike.
    first.face().sound.setSeed (7);
    second.face().sound.setSeed (7);
    first.face().sound.spin();
    second.face().sound.spin();
    first.face().sound.randomize ("f1");
    second.face().sound.randomize ("f1");
    EXPECT_EQ (rawValues (first), rawValues (second));
    EXPECT_EQ (first.face().sound.name(), second.face().sound.name());

    const auto before = rawValues (first);
    // A group word that is not known must leave every value as it was.
    first.face().sound.randomize ("nonsense");
    EXPECT_EQ (rawValues (first), before) << "an unknown group changes nothing";
}
