/*
 * Tests the parameter cache that resolves each processor parameter identifier and copies current
 * values into a tb::Params snapshot. The tests check several things: lookup by position, failure
 * when a parameter is missing, one field per parameter, unit conversions, decibel-to-gain
 * conversion, and the beat tables. Each test builds a fresh processor or harness, sets values,
 * then reads them back through snapshot.
 */
#include "ProcessorHarness.h"

#include <cstring>
#include <set>

namespace
{
// Fills a fresh Params from the processor's cache and returns it by value, so a snapshot taken
// before a change stays independent of one taken after.
tb::Params snapshot (KvarnelProcessor& processor)
{
    tb::Params p;
    tb::fillParams (processor.parameterCache(), p);
    return p;
}
} // namespace

TEST (ParamCache, ResolvesEveryIdentifierOnce)
{
    KvarnelProcessor processor;
    const auto& cache = processor.parameterCache();
    ASSERT_EQ (cache.ids.size(), 156);
    ASSERT_EQ (cache.values.size(), 156u);
    EXPECT_EQ (cache.ids[0], "a_tab");
    EXPECT_EQ (cache.ids[83], "m1_kalla");
    EXPECT_EQ (cache.ids[155], "master");
    // Every identifier must resolve to a live value; on failure the message names the identifier
    // at that position.
    for (size_t i = 0; i < cache.values.size(); ++i)
        EXPECT_NE (cache.values[i], nullptr) << cache.ids[(int) i];
}

TEST (ParamCache, AFieldWithoutItsParameterFailsAtConstruction)
{
    // A tree that lacks one of the snapshot's parameters: here, every one but the first.
    struct Bare : juce::AudioProcessor
    {
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        using juce::AudioProcessor::processBlock;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}
    } bare;
    // A tree holding only a_tab, so every other identifier the cache looks up is absent and
    // construction is expected to throw std::logic_error.
    juce::AudioProcessorValueTreeState tree (
        bare, nullptr, "T", { std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("a_tab", 1), "a", juce::StringArray ("x"), 0) });
    EXPECT_THROW (tb::ParamCache cache (tree), std::logic_error);
}

TEST (ParamCache, EveryParameterFillsAFieldOfItsOwn)
{
    // Move one parameter at a time away from its value: the snapshot must change, and no two
    // parameters may land in the same bytes.
    ProcessorHarness h;
    auto& processor = h.processor;
    std::set<size_t> firstChangedByte;

    // Each parameter gets its own before/after snapshot pair, and its value is restored before the
    // next one, so only one parameter differs at a time.
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto before = snapshot (processor);
        const float original = ranged->getValue();
        // Normalised values above 0.5 go to 0 and the rest go to 1, so the value always moves; a
        // value of exactly 0.5 goes to 1.
        ranged->setValueNotifyingHost (original > 0.5f ? 0.0f : 1.0f);
        const auto after = snapshot (processor);
        ranged->setValueNotifyingHost (original);

        const auto* a = reinterpret_cast<const unsigned char*> (&before);
        const auto* b = reinterpret_cast<const unsigned char*> (&after);
        // Starts at sizeof (tb::Params), which means no byte differed unless the scan below finds
        // one.
        size_t first = sizeof (tb::Params);
        for (size_t i = 0; i < sizeof (tb::Params); ++i)
            if (a[i] != b[i])
            {
                first = i;
                break;
            }
        ASSERT_LT (first, sizeof (tb::Params)) << ranged->paramID << " changed nothing";
        // A repeated first-changed offset means two parameters wrote the same bytes.
        EXPECT_TRUE (firstChangedByte.insert (first).second) << ranged->paramID << " shares a field";
    }
}

TEST (ParamCache, ConversionsToWorkingTypes)
{
    ProcessorHarness h;
    // Identifiers count from one while the arrays count from zero: m1 maps to mod[0], m16 to
    // mod[15], steg_16 to steg[15] and makro8 to makro[7].
    h.set ("m1_mal", 26);
    h.set ("m16_mangd", -0.5f);
    h.set ("m16_kalla", 19);
    h.set ("dl_tid", 2);
    h.set ("poly", 12);
    h.set ("bojning", 24);
    h.set ("e3_loop", 1);
    h.set ("a_vrid", 3);
    h.set ("a_vridm", 0.25f);
    h.set ("b_okt", -2);
    h.set ("steg_16", 0.75f);
    h.set ("makro8", 0.4f);
    h.set ("amp_r", 2.5f);
    h.set ("dl_pingpong", 0);
    h.set ("rostlage", 2);

    const auto p = snapshot (h.processor);
    EXPECT_EQ (p.mod[0].mal, 26);
    EXPECT_EQ (p.mod[15].kalla, 19);
    EXPECT_FLOAT_EQ (p.mod[15].mangd, -0.5f);
    EXPECT_EQ (p.dl_tid, 2);
    EXPECT_DOUBLE_EQ (tb::delayBeats (p.dl_tid), 0.75);
    EXPECT_EQ (p.poly, 12);
    EXPECT_EQ (p.bojning, 24);
    // Only e3_loop was set, so e3.loop must be true while the amp and e2 loop flags stay false.
    EXPECT_TRUE (p.e3.loop);
    EXPECT_FALSE (p.amp.loop);
    EXPECT_FALSE (p.e2.loop);
    EXPECT_EQ (p.a_vrid, 3);
    EXPECT_FLOAT_EQ (p.a_vridm, 0.25f);
    EXPECT_EQ (p.b_okt, -2);
    EXPECT_FLOAT_EQ (p.steg[15], 0.75f);
    EXPECT_FLOAT_EQ (p.makro[7], 0.4f);
    EXPECT_NEAR (p.amp.r, 2.5f, 1e-6f);
    EXPECT_FALSE (p.dl_pingpong);
    EXPECT_EQ (p.rostlage, 2);
}

TEST (ParamCache, MasterBecomesLinearGain)
{
    ProcessorHarness h;
    // Each expected gain equals 10^(dB/20); for example, -3 dB gives 10^-0.15 ≈ 0.7079458.
    const std::pair<float, float> cases[] = { { -3.0f, 0.7079458f }, { 6.0f, 1.9952623f }, { -24.0f, 0.0630957f } };
    for (const auto& [decibels, gain] : cases)
    {
        h.set ("master", decibels);
        EXPECT_NEAR (snapshot (h.processor).masterGain, gain, 1e-6f) << decibels << " dB";
    }
}

TEST (ParamCache, TempoTables)
{
    struct Case
    {
        // Points at one of the tb beat-lookup functions, so a single table of cases can exercise
        // all three.
        double (*table) (int32_t);
        int32_t index;
        double beats;
    };
    // Out-of-range indices are expected to repeat the end entries: syncBeats 99 matches 14,
    // stepBeats -4 matches 0, and stepBeats 40 matches 5.
    const Case cases[] = {
        { tb::syncBeats, 1, 1.0 / 8.0 },  { tb::syncBeats, 2, 1.0 / 6.0 },  { tb::syncBeats, 8, 1.5 },
        { tb::syncBeats, 11, 4.0 },       { tb::syncBeats, 14, 32.0 },      { tb::syncBeats, 99, 32.0 },
        { tb::stepBeats, 0, 0.125 },      { tb::stepBeats, 1, 0.1666667 },  { tb::stepBeats, 2, 0.25 },
        { tb::stepBeats, 5, 1.0 },        { tb::stepBeats, -4, 0.125 },     { tb::stepBeats, 40, 1.0 },
        { tb::delayBeats, 2, 0.75 },      { tb::delayBeats, 4, 1.5 },       { tb::delayBeats, 5, 0.3333333 },
        { tb::delayBeats, 6, 0.6666667 }, { tb::delayBeats, 7, 0.6666667 }, { tb::delayBeats, -1, 0.25 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (c.table (c.index), c.beats) << "index " << c.index;
}
