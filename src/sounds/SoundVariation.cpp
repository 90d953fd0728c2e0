/*
 * Lists every parameter that spinning or randomising may change, each with either a continuous
 * range or a list of allowed whole values, and sorts parameter identifiers into the dice groups.
 * buildRanges fills the list, and safeRanges keeps it in a function-local static built on the
 * first call. inGroup tests an identifier against the prefixes prefixesOf gives for a group, with
 * "allt" matching every identifier, and groupWords gives the button words.
 */
#include "sounds/SoundVariation.h"

#include "ParameterTable.h"
#include "engine/Choices.h"
#include "engine/Filter.h"
#include "engine/Modulation.h"
#include "engine/PhaseWarp.h"
#include "engine/TableBank.h"

namespace tb
{
namespace
{
std::vector<SafeRange> buildRanges()
{
    std::vector<SafeRange> r;
    // Continuous entries carry an empty value list, and choice entries carry lo and hi of 0. Every
    // choice list here is non-empty, so the two kinds differ by whether values is empty.
    auto range = [&r] (const juce::String& id, float lo, float hi) { r.push_back ({ id, lo, hi, {} }); };
    auto choices = [&r] (const juce::String& id, std::vector<int> values) {
        r.push_back ({ id, 0, 0, std::move (values) });
    };

    // Every table from 0 to kNumTables − 1 is listed once.
    std::vector<int> everyTable;
    for (int t = 0; t < kNumTables; ++t)
        everyTable.push_back (t);
    // Both chambers get the same parameters under their own prefix; a marks chamber A, whose
    // octave and level choices differ.
    for (const juce::String chamber : { "a_", "b_" })
    {
        const bool a = chamber == "a_";
        choices (chamber + "tab", everyTable);
        range (chamber + "pos", 0.0f, 1.0f);
        // A value listed twice takes two of the list's places: here warpOff holds 2 of 6.
        choices (chamber + "vrid", { warpOff, warpOff, warpBend, warpMirror, warpSync, warpQuantise });
        range (chamber + "vridm", 0.0f, 0.6f);
        choices (chamber + "okt", a ? std::vector<int> { -1, 0, 0, 1 } : std::vector<int> { -1, 0, 1 });
        choices (chamber + "semi", { 0, 0, 0, 7, 12, -12, 5 });
        range (chamber + "fin", -12.0f, 12.0f);
        // Chamber A's level stays between 0.55 and 0.9, while B's may fall to 0.
        range (chamber + "niva", a ? 0.55f : 0.0f, a ? 0.9f : 0.6f); // A always sounds
        // Only 1, 2, 3 or 5 unison voices are allowed, with 1 holding 2 of the 5 places.
        choices (chamber + "uni", { 1, 1, 2, 3, 5 });
        range (chamber + "det", 0.05f, 0.4f);
        range (chamber + "sprid", 0.3f, 1.0f);
    }
    choices ("nav_kvot", { 1, 1, 2, 2, 3, 4 });
    range ("nav_a", 0.0f, 0.35f);
    range ("nav_b", 0.0f, 0.3f);
    range ("b_till_a", 0.0f, 0.3f);
    range ("brus", 0.0f, 0.2f);
    range ("brusfarg", 0.2f, 0.9f);

    choices ("f1_typ", { filterLp12, filterLp24, filterLp24, filterBandPass, filterLadder, filterFormant });
    range ("f1_frek", 0.4f, 0.85f);
    range ("f1_res", 0.0f, 0.6f);
    range ("f1_env", -0.2f, 0.6f);
    range ("f1_key", 0.2f, 0.8f);
    // filterOff holds 3 of the 5 places for the second filter.
    choices ("f2_typ", { filterOff, filterOff, filterOff, filterLp12, filterHighPass });
    range ("f2_frek", 0.55f, 0.95f);
    range ("f2_res", 0.0f, 0.4f);
    range ("f2_env", -0.2f, 0.3f);
    range ("f2_key", 0.3f, 0.7f);
    choices ("rutt", { routeSerial, routeSerial, routeParallel });
    choices ("driv_typ", { driveOff, driveTube, driveTube, driveFold, driveCrush, driveRectify });
    range ("driv", 0.0f, 0.45f);

    range ("amp_a", 0.001f, 0.08f);
    range ("amp_d", 0.1f, 1.5f);
    range ("amp_s", 0.4f, 1.0f); // held notes keep sounding
    range ("amp_r", 0.05f, 0.8f);
    range ("e2_a", 0.001f, 0.1f);
    range ("e2_d", 0.05f, 1.5f);
    range ("e2_s", 0.0f, 0.6f);
    range ("e2_r", 0.05f, 1.0f);
    range ("e3_a", 0.01f, 1.5f);
    range ("e3_d", 0.1f, 2.0f);
    range ("e3_s", 0.0f, 0.8f);
    range ("e3_r", 0.1f, 1.5f);
    // Looping holds 1 of 3 places.
    choices ("e3_loop", { 0, 0, 1 });
    range ("anslag", 0.2f, 0.7f);

    for (const juce::String lfo : { "lfo1_", "lfo2_" })
    {
        choices (lfo + "form",
                 { shapeSine, shapeTriangle, shapeSawUp, shapeSawDown, shapeSquare, shapeSampleHold, shapeSmoothRandom });
        range (lfo + "hast", 0.1f, 6.0f);
        choices (lfo + "synk", { syncFree, sync16th, sync8th, syncQuarter, syncHalf, syncOneBar });
        choices (lfo + "om", { 0, 1 });
    }

    // Each of the 16 step values gets the full −1 to 1 span, whatever length steg_len gets.
    for (int n = 1; n <= 16; ++n)
        range ("steg_" + juce::String (n), -1.0f, 1.0f);
    choices ("steg_len", { 4, 8, 12, 16, 16 });
    choices ("steg_takt", { step16thTriplet, step16th, step16th, step8thTriplet, step8th });
    range ("steg_glid", 0.0f, 0.3f);

    // Slots from the non-macro sources onto the voice; a slot fed by a macro is never touched.
    for (int slot = 0; slot < 16; ++slot)
    {
        // srcOff holds 3 of the 12 places, and the list has no macro source.
        choices (mid (slot, "kalla"),
                 { srcOff, srcOff, srcOff, srcEnv2, srcEnv3, srcLfo1, srcLfo2, srcStepSequencer, srcVelocity,
                   srcKeyTracking, srcModWheel, srcNoteRandom });
        choices (mid (slot, "mal"),
                 { dstAPosition, dstAPitch, dstAWarp, dstBPosition, dstBWarp, dstHubDepth, dstNoise, dstF1Cutoff,
                   dstF1Resonance, dstDrive, dstPan, dstUnisonDetune });
        // Slot amounts are kept within ±0.35.
        range (mid (slot, "mangd"), -0.35f, 0.35f);
    }

    range ("ch_hast", 0.1f, 0.8f);
    range ("ch_djup", 0.2f, 0.8f);
    range ("ch_mix", 0.0f, 0.4f);
    choices ("dl_tid",
             { delay16th, delay8th, delayDotted8th, delayQuarter, delayDottedQuarter, delay8thTriplet,
               delayQuarterTriplet });
    range ("dl_aterk", 0.1f, 0.6f);
    range ("dl_ton", 0.3f, 0.8f);
    range ("dl_mix", 0.0f, 0.35f);
    choices ("dl_pingpong", { 0, 1 });
    range ("rv_storlek", 0.3f, 0.9f);
    range ("rv_damp", 0.2f, 0.7f);
    range ("rv_mix", 0.0f, 0.35f);
    return r;
}

/** The identifier prefixes of each dice group. */
juce::StringArray prefixesOf (const juce::String& group)
{
    if (group == "sladdar")
    {
        juce::StringArray slots;
        // Slots 0 to 15 give the prefixes m1_ to m16_.
        for (int slot = 0; slot < 16; ++slot)
            slots.add ("m" + juce::String (slot + 1) + "_");
        return slots;
    }
    if (group == "chorus")
        return { "ch_" };
    if (group == "delay")
        return { "dl_" };
    if (group == "reverb")
        return { "rv_" };
    // These words serve as bare prefixes, so "nav" takes nav_kvot, nav_a and nav_b, "driv" takes
    // driv and driv_typ, and "brus" takes brus and brusfarg.
    if (group == "brus" || group == "driv" || group == "nav")
        return { group };
    // Any other word gets an underscore, so "a" matches "a_pos" but not "amp_a".
    return { group + "_" };
}
} // namespace

const std::vector<SafeRange>& safeRanges()
{
    // Built on the first call; a function-local static is initialised only once, even across
    // threads.
    static const std::vector<SafeRange> ranges = buildRanges();
    return ranges;
}

const juce::StringArray& groupWords()
{
    static const juce::StringArray words {
        "a",  "b",    "nav",  "brus", "driv",    "f1",     "f2",    "amp",    "e2",
        "e3", "lfo1", "lfo2", "steg", "sladdar", "chorus", "delay", "reverb", "allt"
    };
    return words;
}

bool inGroup (const juce::String& id, const juce::String& group)
{
    // "allt" is answered before prefixesOf, which would otherwise give the prefix "allt_".
    if (group == "allt")
        return true;
    for (const auto& prefix : prefixesOf (group))
        if (id.startsWith (prefix))
            return true;
    return false;
}
} // namespace tb
