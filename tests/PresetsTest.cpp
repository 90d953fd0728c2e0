/*
 * Checks the factory catalogue from tb::presets() and tb::presetgen: its size, category blocks,
 * names, the pinned values of an early sound, value ranges, family quirks, deterministic
 * rebuilding, the builder's slot limit and that every sound plays. valueOf and countOf search a
 * preset's ordered (identifier, value) pairs, which may name an identifier more than once. The
 * literal indices throughout depend on catalogue order, so inserting or moving a preset shifts
 * them.
 */
#include "ProcessorHarness.h"
#include "sounds/PresetGenerator.h"

#include <cstring>
#include <set>

namespace
{
// Builds the expected string from UTF-8 so names with letters such as Ö and Ä compare correctly.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

// Returns the first pair with that identifier; if there is none it records a failure and returns 0
// so the test goes on.
float valueOf (const tb::Preset& preset, const char* id)
{
    for (const auto& [key, value] : preset.values)
        if (key == id)
            return value;
    ADD_FAILURE() << id << " not in " << preset.name;
    return 0.0f;
}

// Counts repeats, which valueOf hides by stopping at the first match.
int countOf (const tb::Preset& preset, const char* id)
{
    int count = 0;
    for (const auto& pair : preset.values)
        count += pair.first == id ? 1 : 0;
    return count;
}
} // namespace

TEST (Presets, CatalogueHasItsFamiliesInOrder)
{
    const auto& all = tb::presets();
    ASSERT_EQ (all.size(), 297u);

    const juce::StringArray expected { "INIT",  "BAS",   "SUB",  "SYRA",    "LEAD", "STAB", "PAD",
                                       "PLOCK", "KLANG", "ATMO", "SEKVENS", "PERK", "FX",   u ("RÖST") };
    EXPECT_EQ (tb::presetCategories(), expected);

    // First and last index of every category.
    const std::pair<int, int> ranges[] = { { 0, 0 },     { 1, 40 },    { 41, 52 },   { 53, 76 },   { 77, 104 },
                                           { 105, 136 }, { 137, 168 }, { 169, 188 }, { 189, 204 }, { 205, 228 },
                                           { 229, 252 }, { 253, 268 }, { 269, 284 }, { 285, 296 } };
    // The first and last index must belong to the category, and the entry before first must not,
    // so each category is one contiguous block in this order. For example, BAS runs 1–40 and RÖST,
    // 285–296, ends the 297.
    for (int c = 0; c < expected.size(); ++c)
    {
        const auto [first, last] = ranges[c];
        EXPECT_EQ (all[(size_t) first].category, expected[c]) << first;
        EXPECT_EQ (all[(size_t) last].category, expected[c]) << last;
        // Index 0 has no entry before it.
        if (first > 0)
        {
            EXPECT_NE (all[(size_t) first - 1].category, expected[c]) << first;
        }
    }
}

TEST (Presets, FirstBassSoundAsPublished)
{
    // The test pins the rng state that PB holds after construction from this seed, so a change in
    // the hashing or seeding fails here before any preset value is compared.
    const uint32_t seed = rg::lowbias32 (rg::lowbias32 (0u + 0x632BE59Bu) ^ 0x5BFC673Du);
    EXPECT_EQ (tb::presetgen::PB (seed).rng.state, 0x646641EDu);

    // Index 1 is the first BAS sound.
    const auto& bass = tb::presets()[1];
    EXPECT_EQ (bass.name, "Sjuk Puls");
    EXPECT_EQ (tb::presets()[2].name, "Nattlig Kompressor");
    const std::pair<const char*, float> firstPairs[] = {
        { "rostlage", 0.0f },   { "glid", 0.0395876f }, { "poly", 8.0f },
        { "amp_a", 0.002f },    { "amp_d", 0.465014f }, { "amp_s", 0.929478f },
        { "amp_r", 0.131297f }, { "master", -3.0f },    { "a_tab", 22.0f },
    };
    // Only the first nine pairs are checked, in order, since values is a sequence, not a map.
    ASSERT_GE (bass.values.size(), std::size (firstPairs));
    for (size_t i = 0; i < std::size (firstPairs); ++i)
    {
        EXPECT_EQ (bass.values[i].first, firstPairs[i].first) << i;
        EXPECT_NEAR (bass.values[i].second, firstPairs[i].second, 2e-6f) << firstPairs[i].first;
    }
}

TEST (Presets, NamesAreMadeUnique)
{
    const auto& all = tb::presets();
    EXPECT_EQ (all[56].name, "Tung Tunnel 2");
    EXPECT_EQ (all[227].name, "Sjuk Smedja 2");
    EXPECT_EQ (all[264].name, "Sjuk Smedja 3");
    EXPECT_EQ (all[0].name, "Ren Kvarnel");

    std::set<juce::String> names;
    int numbered = 0;
    for (const auto& preset : all)
    {
        names.insert (preset.name);
        // Counts names whose last word is all digits, the suffix that repeated names receive, such
        // as "Tung Tunnel 2".
        const auto last = preset.name.fromLastOccurrenceOf (" ", false, false);
        numbered += last.containsOnly ("0123456789") ? 1 : 0;
    }
    EXPECT_EQ (names.size(), 297u);
    EXPECT_EQ (numbered, 31);
}

// Each identifier must exist and its value must lie inside the real range; identifiers ending in
// _kalla count the modulation slots used, at most 13 of 16.
TEST (Presets, EveryPairNamesAParameterWithinItsRange)
{
    KvarnelProcessor processor;
    for (const auto& preset : tb::presets())
    {
        int slots = 0;
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.face().parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr) << preset.name << ": " << id;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_GE (value, range.start) << preset.name << ": " << id;
            EXPECT_LE (value, range.end) << preset.name << ": " << id;
            slots += id.endsWith ("_kalla") ? 1 : 0;
        }
        EXPECT_LE (slots, 13) << preset.name;
    }
}

TEST (Presets, FamilyQuirksAreKept)
{
    const auto& all = tb::presets();
    // SUB (41–52) and ATMO (205–228) presets must each name a_vrid twice.
    for (int i = 41; i <= 52; ++i)
        EXPECT_EQ (countOf (all[(size_t) i], "a_vrid"), 2) << "SUB " << i;
    for (int i = 205; i <= 228; ++i)
        EXPECT_EQ (countOf (all[(size_t) i], "a_vrid"), 2) << "ATMO " << i;
    // 0 is the index of "AV" in the a_vrid list.
    EXPECT_EQ (valueOf (all[41], "a_vrid"), 0.0f) << "the first a_vrid is the AV the oscillator wrote";

    // About half the SYRA sounds carry a step pattern with its own STEGVERK slot.
    int withSteps = 0;
    // Counts steg_1 across the 24 SYRA sounds (53–76), so between 5 and 19 must carry a pattern.
    for (int i = 53; i <= 76; ++i)
        withSteps += countOf (all[(size_t) i], "steg_1");
    EXPECT_GT (withSteps, 4);
    EXPECT_LT (withSteps, 20);

    // STAB's "LÄNGD" macro has amount 0, and a family that names fewer macros leaves the rest empty.
    EXPECT_EQ (all[105].macroNames[7], u ("LÄNGD"));
    EXPECT_EQ (all[41].macroNames[3], u ("BÖJ"));
    EXPECT_TRUE (all[41].macroNames[4].isEmpty());
}

TEST (Presets, TwoBuildsAreBitIdentical)
{
    std::vector<tb::Preset> first, second;
    tb::presetgen::build (first);
    tb::presetgen::build (second);
    ASSERT_EQ (first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        ASSERT_EQ (first[i].name, second[i].name);
        ASSERT_EQ (first[i].values.size(), second[i].values.size());
        for (size_t k = 0; k < first[i].values.size(); ++k)
        {
            EXPECT_EQ (first[i].values[k].first, second[i].values[k].first);
            // memcmp compares bit patterns, so −0.0 against 0.0 counts as a difference and a NaN
            // matches itself, which EXPECT_EQ on floats would not give.
            EXPECT_EQ (std::memcmp (&first[i].values[k].second, &second[i].values[k].second, sizeof (float)), 0);
        }
    }
}

TEST (Presets, ASeventeenthSlotAddsNothing)
{
    tb::presetgen::PB pb (1);
    for (int n = 0; n < 17; ++n)
        pb.slot (1, 2, 0.5f);
    // After 16 slots, further calls add nothing: three pairs per slot make 48, the last being
    // m16_mangd.
    EXPECT_EQ (pb.slotCount, 16);
    EXPECT_EQ (pb.values.size(), 48u);
    EXPECT_EQ (pb.values.back().first, "m16_mangd");

    // A macro given nullptr as its name leaves that name empty.
    pb.macro (2, nullptr, 13, 0.1f);
    EXPECT_TRUE (pb.macroNames[2].isEmpty());
}

TEST (Presets, EveryFactorySoundPlays)
{
    // Each sound, applied and played as a chord, makes finite sound below the ceiling.
    ProcessorHarness h (48000.0, 512);
    for (int index = 0; index < h.processor.getNumPrograms(); ++index)
    {
        h.processor.setCurrentProgram (index);
        // Controller 123 (All Notes Off) ends the previous program's chord before the next one
        // starts.
        h.controller (123, 0, 0);
        h.noteOn (48, 100, 0).noteOn (55, 100, 0).noteOn (60, 100, 0);
        float peak = 0.0f;
        // 40 blocks of 512 make 20480 samples, about 0.43 s.
        for (int block = 0; block < 40; ++block)
        {
            h.run();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                {
                    const float y = h.buffer.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << tb::presets()[(size_t) index].name;
                    peak = std::max (peak, std::abs (y));
                }
        }
        // A peak above 1e-4 counts as sounding.
        EXPECT_GT (peak, 1e-4f) << index << " " << tb::presets()[(size_t) index].name;
        EXPECT_LE (peak, 0.966050863f);
    }
}

TEST (Presets, ReverbSoundsSitCentredAndStillRing)
{
    // Sounds with a large reverb on a biased drive: a held chord keeps its waveform centred
    // (DC at or below −20 dBFS), and the reverb still rings after the keys are let go.
    struct Render
    {
        // Holds the running mean of every sample per channel, over both the held and the released
        // part.
        double mean[2] {};
        std::vector<float> tail; // the last half second, left channel
    };
    // Renders one program, identical except that rv_mix is zeroed when withReverb is false.
    const auto render = [] (int index, bool withReverb) {
        ProcessorHarness h (48000.0, 480);
        h.processor.setCurrentProgram (index);
        if (! withReverb)
            h.set ("rv_mix", 0.0f);
        for (const int note : { 48, 55, 60, 63 })
            h.noteOn (note, 100, 0);
        Render r;
        // 300 × 480 = 144000 samples, 3 s in all.
        constexpr int blocks = 300; // 1.5 s held, 1.5 s after release
        for (int block = 0; block < blocks; ++block)
        {
            // Releases at block 150, 1.5 s in.
            if (block == blocks / 2)
                for (const int note : { 48, 55, 60, 63 })
                    h.noteOff (note, 0);
            h.run();
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 480; ++i)
                    r.mean[ch] += h.buffer.getSample (ch, i) / (double) (blocks * 480);
            // The last 50 blocks make 24000 samples, 2.5–3 s.
            if (block >= blocks - 50)
                r.tail.insert (r.tail.end(), h.buffer.getReadPointer (0), h.buffer.getReadPointer (0) + 480);
        }
        return r;
    };

    for (const int index : { 274, 276, 284 })
    {
        const auto name = tb::presets()[(size_t) index].name;
        const auto wet = render (index, true);
        // 20 · log10|mean| ≤ −20 means |mean| ≤ 0.1.
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (20.0 * std::log10 (std::abs (wet.mean[ch])), -20.0) << name << " channel " << ch;

        const auto dry = render (index, false);
        double difference = 0.0;
        for (size_t i = 0; i < wet.tail.size(); ++i)
            difference += (wet.tail[i] - dry.tail[i]) * (wet.tail[i] - dry.tail[i]);
        // The RMS of wet minus dry over the tail must exceed 1e-3.
        EXPECT_GT (std::sqrt (difference / (double) wet.tail.size()), 1e-3) << name << ": reverb 1–1.5 s after release";
    }
}
