/*
 * Checks the host-facing parameter layout of KvarnelProcessor: how many parameters there are and
 * in what order, their names, kinds, ranges and defaults, the text each shows, every choice list
 * and the skew of the curved ranges. Each test builds its own processor and looks parameters up by
 * identifier through face().parameters, so no state passes between tests. The expected tables are
 * written out literally. Any reordering, renaming or range change in the layout therefore fails
 * here rather than silently changing what saved projects load.
 */
#include "ParameterLayout.h"
#include "ParameterText.h"
#include "ProcessorHarness.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Builds the expected string from UTF-8 so comparisons with juce::String hold for letters such as
// Å, Ö and →.
juce::String u (const char* s) { return juce::String::fromUTF8 (s); }

juce::RangedAudioParameter& parameter (KvarnelProcessor& processor, const char* id)
{
    auto* p = processor.face().parameters.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

/** The text a host shows for a real value. */
juce::String textAt (juce::RangedAudioParameter& p, float value) { return p.getText (p.convertTo0to1 (value), 1024); }
} // namespace

// Walks getParameters(), the order a host indexes by, and collects identifiers both in that order
// and into a set, so a duplicate shows up as a smaller set.
TEST (ParameterLayout, HostSeesAllParametersOnceInTheFixedOrder)
{
    KvarnelProcessor processor;
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 156); // the contract with every saved project

    std::set<juce::String> ids;
    juce::StringArray hostOrder;
    for (auto* p : parameters)
    {
        // ASSERT stops this test at once, because the rest of the loop reads paramID.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        ASSERT_NE (withId, nullptr);
        ids.insert (withId->paramID);
        hostOrder.add (withId->paramID);
        // Every parameter is expected to be automatable, not a meta parameter and to have an empty
        // unit label; units appear in the value text instead, as TextFormats shows.
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), "");
    }
    EXPECT_EQ (ids.size(), 156u) << "identifiers must be unique";

    // The snapshot spells its list out on its own; the two must agree entry for entry.
    EXPECT_EQ (hostOrder, processor.parameterCache().ids);

    // Sample positions pin the block boundaries: a_tab at 0 and b_tab at 11 put eleven parameters
    // per table; m1_kalla at 83 and m16_mangd at 130 span 48 = 16 slots × 3; steg_1 to steg_16
    // fill 64–79; master at 155 is the last of the 156.
    const std::pair<int, const char*> landmarks[] = {
        { 0, "a_tab" },     { 11, "b_tab" },        { 22, "nav_kvot" },   { 28, "f1_typ" },  { 38, "rutt" },
        { 41, "amp_a" },    { 53, "e3_loop" },      { 56, "lfo1_form" },  { 64, "steg_1" },  { 79, "steg_16" },
        { 80, "steg_len" }, { 83, "m1_kalla" },     { 130, "m16_mangd" }, { 131, "makro1" }, { 139, "rostlage" },
        { 146, "dl_tid" },  { 150, "dl_pingpong" }, { 155, "master" },
    };
    for (const auto& [index, id] : landmarks)
        EXPECT_EQ (hostOrder[index], id) << "at host index " << index;
}

TEST (ParameterLayout, RowsHaveTheirNamesKindsRangesAndDefaults)
{
    struct Row
    {
        const char* id;
        const char* name;
        const char* kind;
        // An interval of 0 marks a continuous range and 1 an integer step; master alone steps by
        // 0.1.
        float min, max, interval, defaultValue;
        const char* defaultText;
    };
    // Default texts follow from the defaults, e.g. f1_frek's 0.72 maps through 20 · 1000^0.72 ≈
    // 2890 Hz and reads "2.9 kHz". A choice default is an index, so lfo2_synk's 11 reads "1 TAKT"
    // and dl_tid's 2 reads "1/8.".
    const Row rows[] = {
        { "a_tab", "A tabell", "choice", 0, 23, 1, 1, "SÅGBLAD" },
        { "b_tab", "B tabell", "choice", 0, 23, 1, 0, "KVARNEL" },
        { "a_niva", "A nivå", "float", 0, 1, 0, 0.8f, "80 %" },
        { "b_niva", "B nivå", "float", 0, 1, 0, 0, "0 %" },
        { "a_okt", "A oktav", "float", -3, 3, 1, 0, "0" },
        { "b_fin", "B fin", "float", -100, 100, 0, 0, "0 c" },
        { "nav_kvot", "Nav kvot", "float", 0.25f, 16, 0, 2, "2.00" },
        { "nav_a", "Nav → A", "float", 0, 1, 0, 0, "0 %" },
        { "brusfarg", "Brusfärg", "float", 0, 1, 0, 0.6f, "60 %" },
        { "f1_typ", "F1 typ", "choice", 0, 8, 1, 2, "LP 24" },
        { "f2_typ", "F2 typ", "choice", 0, 8, 1, 0, "AV" },
        { "f1_frek", "F1 frekvens", "float", 0, 1, 0, 0.72f, "2.9 kHz" },
        { "f2_env", "F2 env 2", "float", -1, 1, 0, 0, "0" },
        { "driv_typ", "Driv typ", "choice", 0, 4, 1, 1, "RÖR" },
        { "amp_a", "Amp attack", "float", 0.0005f, 8, 0, 0.003f, "3 ms" },
        { "e2_d", "Env 2 decay", "float", 0.005f, 10, 0, 0.35f, "350 ms" },
        { "e3_s", "Env 3 sustain", "float", 0, 1, 0, 0.5f, "50 %" },
        { "amp_r", "Amp release", "float", 0.005f, 12, 0, 0.25f, "250 ms" },
        { "e3_loop", "Env 3 loop", "bool", 0, 1, 1, 0, nullptr },
        { "lfo1_hast", "LFO 1 fart", "float", 0.01f, 30, 0, 1, "1.00 Hz" },
        { "lfo2_synk", "LFO 2 synk", "choice", 0, 14, 1, 11, "1 TAKT" },
        { "lfo2_om", "LFO 2 omstart", "bool", 0, 1, 1, 0, nullptr },
        { "steg_len", "Steglängd", "float", 1, 16, 1, 16, "16" },
        { "steg_takt", "Stegtakt", "choice", 0, 5, 1, 2, "1/16" },
        { "m10_kalla", "Mod 10 källa", "choice", 0, 19, 1, 0, "AV" },
        { "m16_mal", "Mod 16 mål", "choice", 0, 26, 1, 0, "AV" },
        { "m3_mangd", "Mod 3 mängd", "float", -1, 1, 0, 0, "0" },
        { "makro8", "Makro 8", "float", 0, 1, 0, 0, "0 %" },
        { "rostlage", "Röstläge", "choice", 0, 2, 1, 0, "POLY" },
        { "bojning", "Böjning", "float", 1, 24, 1, 2, "2" },
        { "poly", "Polyfoni", "float", 1, 16, 1, 12, "12" },
        { "dl_tid", "Delay tid", "choice", 0, 6, 1, 2, "1/8." },
        { "dl_aterk", "Delay återkoppling", "float", 0, 0.95f, 0, 0.35f, "35 %" },
        { "dl_pingpong", "Ping-pong", "bool", 0, 1, 1, 1, nullptr },
        { "rv_damp", "Reverb dämpning", "float", 0, 1, 0, 0.45f, "45 %" },
        { "bredd", "Bredd", "float", 0, 2, 0, 1, "100 %" },
        { "master", "Master", "float", -24, 6, 0.1f, -3, "-3.0 dB" },
    };

    KvarnelProcessor processor;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& p = parameter (processor, row.id);
        EXPECT_EQ (p.getName (1024), u (row.name));
        // Anything neither a choice nor a bool counts as "float", so integer-stepped parameters
        // such as a_okt, steg_len and poly are told apart only by their interval of 1.
        const juce::String kind = dynamic_cast<juce::AudioParameterChoice*> (&p) != nullptr ? "choice"
                                  : dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr ? "bool"
                                                                                            : "float";
        EXPECT_EQ (kind, row.kind);
        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.min);
        EXPECT_FLOAT_EQ (range.end, row.max);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // getDefaultValue is normalised to 0–1, so it is converted back into the real range before
        // it is compared with the row.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), row.defaultValue, 1e-6f);
        // Bool rows carry nullptr here, so their default text goes unchecked.
        if (row.defaultText != nullptr)
        {
            EXPECT_EQ (p.getText (p.getDefaultValue(), 1024), u (row.defaultText));
        }
    }
}

TEST (ParameterLayout, StepDefaultsRepeatEveryFourSteps)
{
    KvarnelProcessor processor;
    // The defaults of steg_1 to steg_16 cycle through pattern by (n − 1) % 4: steg_5 takes
    // pattern[0] = 0.6 and steg_8 takes pattern[3] = −0.3.
    const float pattern[4] = { 0.6f, -0.3f, 0.0f, -0.3f };
    for (int n = 1; n <= 16; ++n)
    {
        auto& p = parameter (processor, ("steg_" + juce::String (n)).toRawUTF8());
        EXPECT_EQ (p.getName (1024), "Steg " + juce::String (n));
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), pattern[(n - 1) % 4], 1e-6f) << n;
    }
}

TEST (ParameterLayout, TextFormats)
{
    struct Case
    {
        juce::String (*format) (float);
        float value;
        const char* expected;
    };
    const Case cases[] = {
        { tb::percentText, 0.125f, "12 %" }, // 12.5 rounds to even
        { tb::percentText, 0.135f, "14 %" },     { tb::percentText, 2.0f, "200 %" },
        { tb::signedPercentText, 0.5f, "+50" },  { tb::signedPercentText, 0.0f, "0" },
        { tb::signedPercentText, -0.3f, "-30" }, { tb::signedPercentText, -0.004f, "0" },
        { tb::integerText, -2.5f, "-2" },        { tb::integerText, 7.0f, "7" },
        { tb::centsText, -99.6f, "-100 c" },     { tb::twoDecimalsText, 2.0f, "2.00" },
        { tb::twoDecimalsText, 16.0f, "16.00" }, { tb::hertzText, 0.01f, "0.01 Hz" },
        { tb::decibelText, -3.0f, "-3.0 dB" },   { tb::decibelText, 6.0f, "6.0 dB" },
        { tb::decibelText, -0.0001f, "0.0 dB" }, { tb::timeText, 0.9996f, "1000 ms" }, // unit chosen before rounding
        { tb::timeText, 1.0f, "1.00 s" },        { tb::timeText, 0.0625f, "62 ms" },   // 62.5 rounds to even
        { tb::timeText, 12.0f, "12.00 s" },      { tb::cutoffText, 0.0f, "20 Hz" },
        { tb::cutoffText, 1.0f, "20.0 kHz" },    { tb::cutoffText, 0.5f, "632 Hz" },
        { tb::cutoffText, 0.566f, "998 Hz" }, // 20 · 1000^0.566 = 997.8 Hz, just under the switch
    };
    // Several rows share a formatter, so the value in the message tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.value), u (c.expected)) << "value " << c.value;

    // The unit switches where 20 · 1000^v reaches 1000 Hz: v = log10(50) / 3.
    const float switchPoint = static_cast<float> (std::log10 (50.0) / 3.0);
    // One float step above the computed switch point must already read in kHz, which pins the
    // boundary to float precision. 0.566, a little below it, stays at "998 Hz".
    EXPECT_EQ (tb::cutoffText (std::nextafter (switchPoint, 1.0f)), "1.0 kHz");
    EXPECT_EQ (tb::cutoffText (0.5664f), "1.0 kHz");
}

// Goes through the host path (real value → convertTo0to1 → getText), so each parameter's wiring to
// its formatter and its range are tested together. bredd at 2.0 is its range top and reads "200
// %". A choice value is an index into its list, so m1_mal at 11 reads "B → A".
TEST (ParameterLayout, HostTextsOfParameterValues)
{
    KvarnelProcessor processor;
    EXPECT_EQ (textAt (parameter (processor, "bredd"), 2.0f), "200 %");
    EXPECT_EQ (textAt (parameter (processor, "master"), 6.0f), "6.0 dB");
    EXPECT_EQ (textAt (parameter (processor, "master"), -24.0f), "-24.0 dB");
    EXPECT_EQ (textAt (parameter (processor, "f2_frek"), 1.0f), "20.0 kHz");
    EXPECT_EQ (textAt (parameter (processor, "steg_2"), -0.3f), "-30");
    EXPECT_EQ (textAt (parameter (processor, "rutt"), 1.0f), "PARALLELL");
    EXPECT_EQ (textAt (parameter (processor, "m1_mal"), 26.0f), "REVERB");
    EXPECT_EQ (textAt (parameter (processor, "m1_mal"), 11.0f), u ("B → A"));
    EXPECT_EQ (textAt (parameter (processor, "a_tab"), 23.0f), "MOLN");
    EXPECT_EQ (textAt (parameter (processor, "lfo1_form"), 5.0f), "S&H");
    EXPECT_EQ (textAt (parameter (processor, "a_vrid"), 1.0f), u ("BÖJ"));

    // The master moves in 0.1 dB steps.
    auto& master = parameter (processor, "master");
    // −3.04 normalised and converted back snaps to the nearest 0.1 step, −3.0.
    EXPECT_NEAR (master.convertFrom0to1 (master.convertTo0to1 (-3.04f)), -3.0f, 1e-4f);
}

// Each listed identifier must be a choice parameter with exactly these labels in this order.
// Afterwards, every choice parameter the processor exposes must be covered by some list, so a new
// choice parameter without a list here fails.
TEST (ParameterLayout, EveryChoiceListKeepsTheIndicesProjectsSaved)
{
    // Written out from the documentation, not read from the code: a project stores a choice as
    // its index, so an entry inserted or moved anywhere but the end renumbers saved projects.
    struct DocumentedList
    {
        std::vector<const char*> labels;
        std::vector<juce::String> ids;
    };
    // The 16 modulation slots share two lists, so their 32 identifiers are generated rather than
    // typed.
    std::vector<juce::String> sources, destinations;
    for (int slot = 1; slot <= 16; ++slot)
    {
        sources.push_back ("m" + juce::String (slot) + "_kalla");
        destinations.push_back ("m" + juce::String (slot) + "_mal");
    }
    const DocumentedList lists[] = {
        { { "KVARNEL", "SÅGBLAD", "PULS", "SINUSVIK", "FORMANT", "ORGEL", "SKRAMMEL", "SYNK", "FM 2", "FM 3", "VASS", "GLAS",
            "BRUSKAM", "TRAPPA", "SPEKTRUM", "RÖST", "STÅL", "OKTAV", "VÅGVIK", "HALVSINUS", "KAOS", "TRIANGELPULS", "SYRA", "MOLN" },
          { "a_tab", "b_tab" } },
        { { "AV", "BÖJ", "SPEGEL", "SYNK", "KVANT" }, { "a_vrid", "b_vrid" } },
        { { "AV", "LP 12", "LP 24", "BP", "HP", "NOTCH", "STEGE", "KAM", "FORMANT" }, { "f1_typ", "f2_typ" } },
        { { "SERIE", "PARALLELL" }, { "rutt" } },
        { { "AV", "RÖR", "VIK", "KROSS", "LIKRIKT" }, { "driv_typ" } },
        { { "SINUS", "TRIANGEL", "SÅG UPP", "SÅG NED", "FYRKANT", "S&H", "MJUK SLUMP" }, { "lfo1_form", "lfo2_form" } },
        { { "FRI", "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4T", "1/4", "1/4.", "1/2", "1/2.", "1 TAKT", "2 TAKTER", "4 TAKTER", "8 TAKTER" },
          { "lfo1_synk", "lfo2_synk" } },
        { { "1/32", "1/16T", "1/16", "1/8T", "1/8", "1/4" }, { "steg_takt" } },
        { { "AV", "ENV 2", "ENV 3", "LFO 1", "LFO 2", "STEGVERK", "ANSLAG", "TANGENT", "MODHJUL", "TRYCK", "SLUMP", "AMP-ENV",
            "MAKRO 1", "MAKRO 2", "MAKRO 3", "MAKRO 4", "MAKRO 5", "MAKRO 6", "MAKRO 7", "MAKRO 8" },
          sources },
        { { "AV", "A POSITION", "A TON", "A NIVÅ", "A VRID", "B POSITION", "B TON", "B NIVÅ", "B VRID", "NAV MÄNGD", "NAV KVOT",
            "B → A", "BRUS", "F1 FREKVENS", "F1 RESONANS", "F2 FREKVENS", "F2 RESONANS", "DRIV", "PANORERING", "VOLYM",
            "LFO 1 FART", "LFO 2 FART", "UNISON BREDD", "TONHÖJD", "CHORUS", "DELAY", "REVERB" },
          destinations },
        { { "POLY", "MONO", "LEGATO" }, { "rostlage" } },
        { { "1/16", "1/8", "1/8.", "1/4", "1/4.", "1/8T", "1/4T" }, { "dl_tid" } },
    };

    KvarnelProcessor processor;
    std::set<juce::String> covered;
    for (const auto& list : lists)
        for (const auto& id : list.ids)
        {
            // dynamic_cast gives null both for a missing identifier and for a parameter that is
            // not a choice; either one stops the test.
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (processor.face().parameters.getParameter (id));
            ASSERT_NE (choice, nullptr) << id;
            // The label count is asserted first, so the indexed loop below cannot read past the
            // parameter's list.
            ASSERT_EQ (choice->choices.size(), static_cast<int> (list.labels.size())) << id;
            for (size_t i = 0; i < list.labels.size(); ++i)
                EXPECT_EQ (choice->choices[static_cast<int> (i)], u (list.labels[i])) << id << " index " << i;
            covered.insert (id);
        }

    // And no choice parameter goes unchecked.
    for (auto* p : processor.getParameters())
    {
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            EXPECT_EQ (covered.count (choice->paramID), 1u) << choice->paramID << " has no documented list here";
        }
    }
}

// A NormalisableRange maps proportion p to start + (end − start) · p^(1/skew). Putting a centre at
// half travel therefore needs 0.5^(1/skew) = (centre − start)/(end − start). For nav_kvot, (2 −
// 0.25)/(16 − 0.25) = 1/9 gives skew = ln 0.5 / ln(1/9) ≈ 0.31546. For lfo1_hast, 1.99/29.99 ≈
// 0.0664 gives ≈ 0.25552.
TEST (ParameterLayout, SkewedRangesPutTheirCentreMidTravel)
{
    KvarnelProcessor processor;
    EXPECT_NEAR (parameter (processor, "nav_kvot").convertFrom0to1 (0.5f), 2.0f, 1e-3f);
    EXPECT_NEAR (parameter (processor, "lfo1_hast").convertFrom0to1 (0.5f), 2.0f, 1e-3f);
    EXPECT_NEAR (parameter (processor, "lfo2_hast").convertFrom0to1 (0.5f), 2.0f, 1e-3f);
    EXPECT_NEAR (parameter (processor, "nav_kvot").getNormalisableRange().skew, 0.3154649f, 1e-6f);
    EXPECT_NEAR (parameter (processor, "lfo1_hast").getNormalisableRange().skew, 0.2555165f, 1e-6f);

    // Half travel of an envelope time lands 8 % into its range.
    struct Case
    {
        const char* id;
        float start, end;
        const char* text;
    };
    // Each text follows from start + 0.08 · (end − start). amp_a gives 0.0005 + 0.08 · 7.9995 ≈
    // 0.640 s, shown as "640 ms"; e2_d gives 0.805 s and e3_r 0.965 s. The shared skew is ln 0.5 /
    // ln 0.08 ≈ 0.27443.
    const Case cases[] = {
        { "amp_a", 0.0005f, 8.0f, "640 ms" },
        { "e2_d", 0.005f, 10.0f, "805 ms" },
        { "e3_r", 0.005f, 12.0f, "965 ms" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        EXPECT_NEAR (p.getNormalisableRange().skew, 0.2744345f, 1e-6f);
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.start + 0.08f * (c.end - c.start), 1e-4f) << c.id;
        // getText takes a normalised value, so 0.5 here means half travel, not 0.5 s.
        EXPECT_EQ (p.getText (0.5f, 1024), c.text);
    }
    // amp_s is expected to be exactly linear, with skew 1.
    EXPECT_NEAR (parameter (processor, "amp_s").getNormalisableRange().skew, 1.0f, 0.0f);
}

// tb::mid turns a zero-based slot index into a one-based identifier: 0 → "m1_…", 15 → "m16_…".
TEST (ParameterLayout, ModulationSlotIdentifiers)
{
    EXPECT_EQ (tb::mid (0, "kalla"), "m1_kalla");
    EXPECT_EQ (tb::mid (9, "mal"), "m10_mal");
    EXPECT_EQ (tb::mid (15, "mangd"), "m16_mangd");
}
