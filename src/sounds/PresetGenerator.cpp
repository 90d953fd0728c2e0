/*
 * Builds the catalogue of factory presets: one fixed INIT preset, then, for each entry of
 * kFamilies, that entry's count of presets, each made by running the family's recipe on a PB
 * constructed from a seed computed from the preset's index and the family's constant. Recipes
 * describe a sound only through PB's helpers (osc, filt, env, lfo, slot, macro, randomSteps, fx),
 * and every helper ends in set, which appends an id/value pair whose id is a prefix plus a suffix.
 * Each macro also takes a modulation slot, so slot's limit of 16 is shared between plain routings
 * and the macros. Names come from makeName, which pairs one kAdj entry with one kNoun entry chosen
 * from the index and the family's ordinal.
 */
#include "sounds/PresetGenerator.h"

#include "ParameterTable.h"
#include "engine/Choices.h"
#include "engine/Modulation.h"

namespace tb::presetgen
{
namespace
{
// Chamber indices for PB::osc. It writes "a_" ids for 0 and "b_" ids for any other value, so only
// these two values are meaningful.
constexpr int A = 0, B = 1; // the chambers
// Used as the last argument of PB::lfo, which writes 1 for on and 0 for off under the "om" suffix.
constexpr bool on = true, off = false;

// juce::String's plain const char* constructor expects ASCII. Captions and categories contain Ä, Ö
// and similar letters, so they pass through fromUTF8 to be stored correctly.
juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

// Recipe for the "BAS" family. basBase sets voice mode, glide, polyphony, the amp envelope and
// master level first; the rest fills both chambers, filter 1, e2, drive, all eight macros, one
// velocity slot and LFO 1.
void bas (PB& pb)
{
    basBase (pb);
    {
        // Each random draw is held in a named local before the call. An argument list containing
        // several pb calls would leave their order unspecified in C++, so locals pin which draw
        // feeds which parameter. tableSawBlade fills two of the eight places offered to pick.
        const int t = pb.pick ({ tableSawBlade, tableSawBlade, tablePulse, tableAcid, tableReed, tableOctave, tableSteel, tableKvarnel });
        const float p = pb.range (0, 0.6f);
        const int copies = pb.chance (0.3f) ? 2 : 1;
        const float d = pb.range (0.05f, 0.18f);
        const int v = pb.chance (0.25f) ? warpBend : warpOff;
        const float w = pb.range (0.1f, 0.5f);
        // Chamber A uses this preset's table, position, unison copies, detune and warp. The
        // literals 0.8, 0, 0, 0 and 0.3 are level, octave, semitone, fine and spread.
        pb.osc (A, t, p, 0.8f, 0, 0, 0, copies, d, 0.3f, v, w);
    }
    // Chamber B is pinned to tableOctave at octave -1. Only its level is drawn, from 0.3 to 0.6.
    pb.osc (B, tableOctave, 0, pb.range (0.3f, 0.6f), -1, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    {
        const int t = pb.pick ({ filterLp24, filterLp24, filterLadder, filterLp12 });
        const float f = pb.range (0.32f, 0.52f);
        const float r = pb.range (0.1f, 0.45f);
        const float e = pb.range (0.25f, 0.6f);
        // Arguments are filter index, type, frequency, resonance, envelope amount and key amount.
        // They land under "f1_typ", "f1_frek", "f1_res", "f1_env" and "f1_key".
        pb.filt (0, t, f, r, e, 0.4f);
    }
    {
        const float d = pb.range (0.08f, 0.35f);
        const float s = pb.range (0, 0.15f);
        pb.env ("e2", 0.001f, d, s, 0.1f);
    }
    // The enumerator is cast to float because set stores every value as float. driveTube fills two
    // of the four places.
    pb.set ("driv_typ", (float) pb.pick ({ driveTube, driveTube, driveFold, driveCrush }));
    pb.set ("driv", pb.range (0.15f, 0.5f));
    // Eight macros plus the velocity slot at the end use 9 of the 16 slots PB::slot allows.
    pb.macro (0, "FILTER", dstF1Cutoff, 0.55f);
    pb.macro (1, "TON", dstAPosition, 0.6f);
    pb.macro (2, "DRIV", dstDrive, 0.5f);
    pb.macro (3, "RESONANS", dstF1Resonance, 0.5f);
    pb.macro (4, "SUB", dstBLevel, 0.5f);
    pb.macro (5, "VRID", dstAWarp, 0.7f);
    // A negative amount makes this macro pull gain down as it rises, unlike the other seven.
    pb.macro (6, "PUMP", dstGain, -0.5f);
    pb.macro (7, "RUM", dstReverb, 0.3f);
    pb.slot (srcVelocity, dstF1Cutoff, 0.2f);
    pb.lfo (0, shapeSawDown, 2, syncQuarter, off);
}

// Recipe for the "SUB" family. It shares basBase with bas but uses only chamber A, a gentle
// 12-type filter and four macros, so it takes 4 slots.
void sub (PB& pb)
{
    basBase (pb);
    {
        const int t = pb.pick ({ tableOctave, tableSineFold, tableHalfSine });
        const float p = pb.range (0, 0.25f);
        pb.osc (A, t, p, 0.85f, 0, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    {
        const float f = pb.range (0.45f, 0.6f);
        const float e = pb.range (0, 0.2f);
        pb.filt (0, filterLp12, f, 0.05f, e, 0.3f);
    }
    pb.env ("e2", 0.001f, 0.12f, 0, 0.1f);
    pb.set ("driv_typ", driveTube);
    pb.set ("driv", pb.range (0.05f, 0.3f));
    pb.macro (0, "VÄRME", dstDrive, 0.5f);
    pb.macro (1, "ÖVERTON", dstAPosition, 0.5f);
    pb.macro (2, "KLICK", dstF1Cutoff, 0.4f);
    pb.macro (3, "BÖJ", dstAWarp, 0.6f);
    // Chamber A's osc call has already appended "a_vrid" as warpOff. This appends a second
    // "a_vrid" entry rather than replacing the first.
    pb.set ("a_vrid", warpBend);
}

// Recipe for the "SYRA" family. It forces legato with glide, uses chamber A only, and a ladder
// filter with high resonance from 0.72 to 0.9. A step-sequencer routing is added on half the
// draws.
void syra (PB& pb)
{
    pb.set ("rostlage", voicesLegato);
    pb.set ("glid", pb.range (0.08f, 0.2f));
    pb.set ("master", -4);
    {
        const bool full = pb.chance (0.4f);
        const int t = pb.chance (0.5f) ? tableAcid : tableSawBlade;
        // When full is true, no position is drawn and the position is exactly 1. The number of
        // draws made from pb therefore depends on this branch.
        const float p = full ? 1.0f : pb.range (0, 0.4f);
        pb.osc (A, t, p, 0.8f, 0, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    {
        const float f = pb.range (0.28f, 0.42f);
        const float r = pb.range (0.72f, 0.9f);
        const float e = pb.range (0.45f, 0.75f);
        pb.filt (0, filterLadder, f, r, e, 0.5f);
    }
    pb.env ("amp", 0.002f, 0.3f, 0.85f, 0.06f);
    pb.env ("e2", 0.001f, pb.range (0.15f, 0.35f), 0, 0.1f);
    pb.set ("driv_typ", (float) pb.pick ({ driveTube, driveTube, driveFold }));
    pb.set ("driv", pb.range (0.25f, 0.55f));
    pb.slot (srcVelocity, dstF1Cutoff, pb.range (0.15f, 0.3f));
    // When this chance fails, randomSteps is not called and the preset gets no "steg_" ids at all.
    if (pb.chance (0.5f))
    {
        pb.randomSteps (16, 0.4f, step16th);
        pb.slot (srcStepSequencer, dstF1Cutoff, pb.range (0.15f, 0.35f));
    }
    // Slot count is 1 velocity, 0 or 1 step sequencer, 8 macros and 1 extra at 162, giving 10 or
    // 11.
    pb.macro (0, "CUTOFF", dstF1Cutoff, 0.6f);
    pb.macro (1, "RESONANS", dstF1Resonance, 0.3f);
    pb.macro (2, "DRIV", dstDrive, 0.5f);
    pb.macro (3, "FYRKANT", dstAPosition, 0.9f);
    pb.macro (4, "DELAY", dstDelay, 0.5f);
    pb.macro (5, "STEGVERK", dstF1Cutoff, 0);
    pb.slot (srcStepSequencer, dstF1Cutoff, 0);
    pb.macro (6, "RUM", dstReverb, 0.35f);
    pb.macro (7, "SKRIK", dstF1Resonance, 0.15f);
    // Argument order is chorus mix, delay mix, reverb mix, delay time choice, feedback and reverb
    // size. Here the chorus mix is 0 and the reverb mix is drawn low.
    pb.fx (0, pb.range (0, 0.15f), 0.05f, delayDotted8th, 0.45f, 0.6f);
}

// Recipe for the "LEAD" family. Chamber A is wide unison (3, 5 or 7 copies). Chamber B is
// optionally shifted by octave, semitone and fine. LFO 1 moves A's position, and LFO 2 is routed
// from the mod wheel to pitch.
void lead (PB& pb)
{
    pb.set ("rostlage", (float) pb.pick ({ voicesPoly, voicesLegato, voicesLegato }));
    pb.set ("glid", pb.range (0, 0.15f));
    pb.set ("master", -6);
    {
        const int copies = pb.pick ({ 3, 5, 7 });
        const int t = pb.pick ({ tableKvarnel, tableSawBlade, tableSpectrum, tableSync, tableReed, tableRattle });
        const float p = pb.range (0.1f, 0.7f);
        const float d = pb.range (0.15f, 0.4f);
        const int v = pb.pick ({ warpOff, warpOff, warpSync, warpBend });
        const float w = pb.range (0.1f, 0.5f);
        pb.osc (A, t, p, 0.75f, 0, 0, 0, copies, d, 0.8f, v, w);
    }
    {
        const int t = pb.pick ({ tableSawBlade, tablePulse, tableReed, tableWaveFold });
        const float p = pb.range (0, 0.6f);
        const float n = pb.range (0.3f, 0.6f);
        const int o = pb.pick ({ 0, 1, -1 });
        // 0 fills two of the four places, so B is most often not transposed by semitones. 7 and 12
        // are the other choices.
        const int s = pb.pick ({ 0, 0, 7, 12 });
        // Fine tuning is drawn between -8 and 8, the only negative-capable range in chamber B
        // here.
        const float f = pb.range (-8, 8);
        pb.osc (B, t, p, n, o, s, f, 3, 0.2f, 0.7f, warpOff, 0);
    }
    {
        const float f = pb.range (0.55f, 0.75f);
        const float r = pb.range (0.15f, 0.4f);
        const float e = pb.range (0.1f, 0.4f);
        pb.filt (0, filterLp24, f, r, e, 0.5f);
    }
    pb.env ("amp", 0.005f, 0.8f, 0.85f, pb.range (0.2f, 0.5f));
    pb.env ("e2", 0.002f, pb.range (0.3f, 0.8f), 0.3f, 0.4f);
    pb.lfo (0, shapeSine, pb.range (0.2f, 1.5f), syncFree, off);
    pb.slot (srcLfo1, dstAPosition, pb.range (0.05f, 0.2f));
    pb.slot (srcModWheel, dstAPitch, 0);
    // LFO 2 runs free at a fixed 5.5 with its on flag set.
    pb.lfo (1, shapeTriangle, 5.5f, syncFree, on);
    pb.slot (srcModWheel, dstPitch, 0.02f);
    pb.macro (0, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (1, "RÖRELSE", dstAPosition, 0.5f);
    pb.macro (2, "BREDD", dstUnisonDetune, 0.4f);
    pb.macro (3, "SYNK", dstAWarp, 0.6f);
    pb.macro (4, "FM", dstHubDepth, 0.8f);
    pb.set ("nav_a", pb.range (0, 0.25f));
    // Written as one of 1, 2 or 3 under "nav_kvot". The "nav_a" line above draws its companion
    // value.
    pb.set ("nav_kvot", (float) pb.pick ({ 1, 2, 3 }));
    pb.macro (5, "DRIV", dstDrive, 0.5f);
    pb.macro (6, "DELAY", dstDelay, 0.4f);
    pb.macro (7, "RUM", dstReverb, 0.4f);
    {
        const float ch = pb.range (0, 0.3f);
        const float d = pb.range (0.1f, 0.3f);
        const float r = pb.range (0.1f, 0.25f);
        const int t = pb.pick ({ delayDotted8th, delayQuarter, delayQuarterTriplet });
        // Slots total 3 plain plus 8 macros, giving 11.
        pb.fx (ch, d, r, t, 0.4f, 0.6f);
    }
}

// Recipe for the "STAB" family. It is polyphonic with a zero-sustain amp envelope (sustain
// argument 0), so notes decay over the drawn decay time. It uses eight macros and heavier effect
// mixes than most families.
void stab (PB& pb)
{
    pb.set ("rostlage", voicesPoly);
    pb.set ("master", -6);
    {
        const int t = pb.pick ({ tableReed, tableOrgan, tablePulse, tableSawBlade, tableSteel, tableFormant });
        const float p = pb.range (0, 0.6f);
        const int copies = pb.pick ({ 1, 3 });
        pb.osc (A, t, p, 0.75f, 0, 0, 0, copies, 0.15f, 0.5f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ tableOrgan, tableSawBlade, tableGlass });
        const float p = pb.range (0, 0.5f);
        const float n = pb.range (0.2f, 0.5f);
        // Chamber B's semitone offset is one of 0, 7, 12 or 3, with octave and fine held at 0.
        const int s = pb.pick ({ 0, 7, 12, 3 });
        pb.osc (B, t, p, n, 0, s, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ filterLp24, filterLp12, filterBandPass, filterLadder });
        const float f = pb.range (0.35f, 0.55f);
        const float r = pb.range (0.2f, 0.6f);
        const float e = pb.range (0.3f, 0.6f);
        pb.filt (0, t, f, r, e, 0.5f);
    }
    {
        const float d = pb.range (0.15f, 0.45f);
        const float r = pb.range (0.1f, 0.3f);
        pb.env ("amp", 0.001f, d, 0, r);
    }
    pb.env ("e2", 0.001f, pb.range (0.1f, 0.3f), 0, 0.2f);
    pb.macro (0, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (1, "TON", dstAPosition, 0.6f);
    pb.macro (2, "EKO", dstDelay, 0.5f);
    pb.macro (3, "RUM", dstReverb, 0.5f);
    pb.macro (4, "RESONANS", dstF1Resonance, 0.4f);
    pb.macro (5, "DRIV", dstDrive, 0.5f);
    pb.macro (6, "KÖR", dstChorus, 0.5f);
    // Amount 0 means this macro's slot is written with no modulation depth.
    pb.macro (7, "LÄNGD", dstGain, 0);
    {
        const float ch = pb.range (0.1f, 0.4f);
        const float d = pb.range (0.2f, 0.4f);
        const float r = pb.range (0.2f, 0.4f);
        const int t = pb.pick ({ delayDotted8th, delayDotted8th, delayDottedQuarter, delay8th });
        const float a = pb.range (0.4f, 0.65f);
        pb.fx (ch, d, r, t, a, 0.7f);
    }
    // "dl_ton" is not among PB::fx's ids, so it is set directly after the fx call.
    pb.set ("dl_ton", pb.range (0.3f, 0.55f));
}

// Recipe for the "PAD" family. It raises "poly" to 12, uses wide unison on both chambers, and has
// slow attacks and releases. Two free LFOs move the chamber positions and the cutoff.
void pad (PB& pb)
{
    pb.set ("master", -8);
    pb.set ("poly", 12);
    {
        const int t = pb.pick ({ tableCloud, tableFormant, tableGlass, tableKvarnel, tableSpectrum, tableVoice });
        const float p = pb.range (0.1f, 0.6f);
        const int copies = pb.pick ({ 5, 7 });
        const float d = pb.range (0.2f, 0.4f);
        pb.osc (A, t, p, 0.7f, 0, 0, 0, copies, d, 0.95f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ tableCloud, tableOrgan, tableKvarnel, tableNoiseComb });
        const float p = pb.range (0, 0.7f);
        const float n = pb.range (0.3f, 0.6f);
        const int o = pb.pick ({ 0, 1, -1 });
        // 0 fills two of the three places, so a fifth (7) is the only alternative.
        const int s = pb.pick ({ 0, 7, 0 });
        const float f = pb.range (-6, 6);
        pb.osc (B, t, p, n, o, s, f, 5, 0.3f, 0.9f, warpOff, 0);
    }
    {
        const float f = pb.range (0.5f, 0.68f);
        const float r = pb.range (0.05f, 0.25f);
        const float e = pb.range (0.05f, 0.25f);
        pb.filt (0, filterLp24, f, r, e, 0.5f);
    }
    {
        const float a = pb.range (0.4f, 2.0f);
        const float r = pb.range (1.5f, 4.0f);
        pb.env ("amp", a, 1.5f, 0.85f, r);
    }
    pb.env ("e2", pb.range (0.8f, 2.5f), 2.0f, 0.5f, 2.0f);
    pb.lfo (0, shapeSine, pb.range (0.05f, 0.25f), syncFree, off);
    pb.lfo (1, shapeSmoothRandom, pb.range (0.1f, 0.4f), syncFree, off);
    pb.slot (srcLfo1, dstAPosition, pb.range (0.15f, 0.35f));
    pb.slot (srcLfo2, dstBPosition, pb.range (0.1f, 0.3f));
    // A fixed, small depth of 0.08 from LFO 2 to cutoff, alongside LFO 2's drawn depth on chamber
    // B.
    pb.slot (srcLfo2, dstF1Cutoff, 0.08f);
    pb.macro (0, "LJUS", dstF1Cutoff, 0.5f);
    pb.macro (1, "RÖRELSE", dstAPosition, 0.5f);
    pb.macro (2, "BREDD", dstUnisonDetune, 0.4f);
    pb.macro (3, "RUM", dstReverb, 0.4f);
    pb.macro (4, "SKIMMER", dstBLevel, 0.4f);
    pb.macro (5, "BRUS", dstNoise, 0.3f);
    pb.macro (6, "KÖR", dstChorus, 0.5f);
    pb.macro (7, "MÖRKER", dstF1Resonance, 0.3f);
    {
        const float ch = pb.range (0.3f, 0.6f);
        const float d = pb.range (0, 0.2f);
        const float r = pb.range (0.35f, 0.6f);
        const float s = pb.range (0.7f, 0.95f);
        // Reverb size s is drawn from 0.7 to 0.95, the largest range among the recipes except
        // atmo's.
        pb.fx (ch, d, r, delayDottedQuarter, 0.5f, s);
    }
}

// Recipe for the "PLOCK" family. Both envelopes have zero sustain. Chamber B sits one octave up
// (okt 1), and four of the five macros draw no extra value.
void plock (PB& pb)
{
    pb.set ("master", -6);
    {
        const int t = pb.pick ({ tableGlass, tableFm2, tableSawBlade, tableFm3, tablePulse });
        const float p = pb.range (0.1f, 0.6f);
        const int copies = pb.pick ({ 1, 2 });
        pb.osc (A, t, p, 0.8f, 0, 0, 0, copies, 0.1f, 0.5f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ tableGlass, tableOctave });
        const float p = pb.range (0, 0.5f);
        const float n = pb.range (0, 0.4f);
        pb.osc (B, t, p, n, 1, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    {
        const float f = pb.range (0.3f, 0.5f);
        const float r = pb.range (0.1f, 0.4f);
        const float e = pb.range (0.45f, 0.75f);
        pb.filt (0, filterLp24, f, r, e, 0.5f);
    }
    {
        const float d = pb.range (0.18f, 0.5f);
        const float r = pb.range (0.15f, 0.4f);
        pb.env ("amp", 0.001f, d, 0, r);
    }
    pb.env ("e2", 0.001f, pb.range (0.08f, 0.25f), 0, 0.2f);
    pb.macro (0, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (1, "TON", dstAPosition, 0.5f);
    pb.macro (2, "EKO", dstDelay, 0.5f);
    pb.macro (3, "RUM", dstReverb, 0.4f);
    pb.macro (4, "FM", dstHubDepth, 0.6f);
    pb.set ("nav_a", pb.range (0, 0.3f));
    // Written as 2, 3 or 4 under "nav_kvot", with "nav_a" drawn from 0 to 0.3 just above.
    pb.set ("nav_kvot", (float) pb.pick ({ 2, 3, 4 }));
    {
        const float d = pb.range (0.15f, 0.35f);
        const float r = pb.range (0.15f, 0.3f);
        const int t = pb.pick ({ delayDotted8th, delay8thTriplet });
        pb.fx (0.1f, d, r, t, 0.45f, 0.6f);
    }
}

// Recipe for the "KLANG" family. Chamber B sits one or two octaves up, and e2 is routed to
// dstHubDepth so that target follows that envelope's decay.
void klang (PB& pb)
{
    pb.set ("master", -7);
    {
        const int t = pb.pick ({ tableFm2, tableFm3, tableGlass, tableSineFold });
        const float p = pb.range (0.1f, 0.5f);
        pb.osc (A, t, p, 0.75f, 0, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ tableGlass, tableOctave, tableSineFold });
        const float p = pb.range (0, 0.3f);
        const float n = pb.range (0.2f, 0.5f);
        const int o = pb.pick ({ 1, 2 });
        pb.osc (B, t, p, n, o, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    pb.set ("nav_kvot", (float) pb.pick ({ 2, 3, 4, 7 }));
    pb.set ("nav_a", pb.range (0.2f, 0.5f));
    {
        const float f = pb.range (0.6f, 0.85f);
        const float e = pb.range (0, 0.3f);
        pb.filt (0, filterLp12, f, 0.1f, e, 0.5f);
    }
    {
        const float d = pb.range (0.8f, 2.5f);
        const float s = pb.range (0, 0.3f);
        const float r = pb.range (0.6f, 1.5f);
        pb.env ("amp", 0.002f, d, s, r);
    }
    pb.env ("e2", 0.001f, pb.range (0.3f, 1.2f), 0, 0.5f);
    // This is the only plain slot. With four macros, the recipe uses 5 slots.
    pb.slot (srcEnv2, dstHubDepth, pb.range (0.3f, 0.7f));
    pb.macro (0, "METALL", dstHubDepth, 0.6f);
    pb.macro (1, "LJUS", dstF1Cutoff, 0.5f);
    pb.macro (2, "RUM", dstReverb, 0.4f);
    pb.macro (3, "KÖR", dstChorus, 0.5f);
    {
        const float ch = pb.range (0.1f, 0.4f);
        const float d = pb.range (0, 0.2f);
        const float r = pb.range (0.2f, 0.4f);
        pb.fx (ch, d, r, delayQuarter, 0.4f, 0.75f);
    }
}

// Recipe for the "ATMO" family. It uses noise, both filters and the "rutt" setting, and e3 is set
// to loop. LFO 1 is smooth random with its on flag set, and LFO 2 is sample-and-hold, optionally
// synced.
void atmo (PB& pb)
{
    pb.set ("master", -9);
    {
        const int t = pb.pick ({ tableNoiseComb, tableCloud, tableChaos, tableRattle, tableVoice });
        // range (0, 1) allows any position. The same call recurs in atmo, effects and rost.
        const float p = pb.range (0, 1);
        const int copies = pb.pick ({ 3, 5, 7 });
        const float d = pb.range (0.2f, 0.5f);
        pb.osc (A, t, p, 0.65f, 0, 0, 0, copies, d, 1.0f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ tableCloud, tableNoiseComb, tableSineFold });
        const float p = pb.range (0, 1);
        const float n = pb.range (0.2f, 0.5f);
        const int o = pb.pick ({ -1, 0, 1 });
        pb.osc (B, t, p, n, o, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    pb.set ("brus", pb.range (0, 0.35f));
    pb.set ("brusfarg", pb.range (0.2f, 0.8f));
    {
        const int t = pb.pick ({ filterComb, filterFormant, filterBandPass, filterLp24 });
        const float f = pb.range (0.3f, 0.7f);
        const float r = pb.range (0.3f, 0.7f);
        const float e = pb.range (-0.2f, 0.3f);
        pb.filt (0, t, f, r, e, 0.5f);
    }
    {
        // filterOff is one of the three choices, so filter 2 may be written with a type but left
        // inactive.
        const int t = pb.pick ({ filterOff, filterLp12, filterHighPass });
        const float f = pb.range (0.1f, 0.8f);
        pb.filt (1, t, f, 0.1f, 0, 0.5f);
    }
    pb.set ("rutt", (float) pb.pick ({ routeSerial, routeParallel }));
    {
        const float a = pb.range (0.5f, 4);
        const float r = pb.range (2, 6);
        pb.env ("amp", a, 2, 0.9f, r);
    }
    {
        const float a = pb.range (0.5f, 3);
        const float d = pb.range (1, 4);
        pb.env ("e3", a, d, 0.3f, 2);
    }
    // Set after the e3 envelope above. It is written as a plain 1 because set takes only floats.
    pb.set ("e3_loop", 1);
    pb.lfo (0, shapeSmoothRandom, pb.range (0.05f, 0.3f), syncFree, on);
    {
        const float h = pb.range (0.5f, 4);
        const int s = pb.pick ({ syncFree, sync8th, syncQuarter });
        pb.lfo (1, shapeSampleHold, h, s, off);
    }
    pb.slot (srcLfo1, dstAPosition, pb.range (0.2f, 0.5f));
    pb.slot (srcEnv3, dstF1Cutoff, pb.range (0.1f, 0.4f));
    pb.slot (srcLfo2, dstBPosition, pb.range (0, 0.4f));
    // srcNoteRandom to dstPan at a fixed 0.6. Slots total 4 plain plus 8 macros, giving 12.
    pb.slot (srcNoteRandom, dstPan, 0.6f);
    pb.macro (0, "DIMMA", dstNoise, 0.5f);
    pb.macro (1, "RÖRELSE", dstAPosition, 0.6f);
    pb.macro (2, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (3, "RUM", dstReverb, 0.5f);
    pb.macro (4, "KAOS", dstAWarp, 0.6f);
    // Overrides nothing in place: chamber A's osc call already appended "a_vrid" as warpOff, and
    // this adds a second entry for the same id.
    pb.set ("a_vrid", (float) pb.pick ({ warpQuantise, warpMirror, warpBend }));
    pb.macro (5, "EKO", dstDelay, 0.5f);
    pb.macro (6, "TÄTHET", dstUnisonDetune, 0.5f);
    pb.macro (7, "RESONANS", dstF1Resonance, 0.4f);
    {
        const float ch = pb.range (0.2f, 0.6f);
        const float d = pb.range (0.1f, 0.35f);
        const float r = pb.range (0.45f, 0.75f);
        const int t = pb.pick ({ delayQuarter, delayDottedQuarter });
        const float a = pb.range (0.5f, 0.75f);
        const float s = pb.range (0.8f, 1.0f);
        pb.fx (ch, d, r, t, a, s);
    }
}

// Recipe for the "SEKVENS" family. It always calls randomSteps and routes the step sequencer to
// cutoff and A's position. LFO 1 and LFO 2 are synced to note values, and a negative LFO 2 depth
// on gain is drawn from -0.5 to -0.2.
void sekvens (PB& pb)
{
    pb.set ("master", -6);
    pb.set ("rostlage", (float) pb.pick ({ voicesPoly, voicesMono }));
    {
        const int t = pb.pick ({ tableSawBlade, tableAcid, tableKvarnel, tableSpectrum, tableSync, tablePulse });
        const float p = pb.range (0, 0.6f);
        const int copies = pb.pick ({ 1, 3 });
        pb.osc (A, t, p, 0.8f, 0, 0, 0, copies, 0.2f, 0.6f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ tableOctave, tableSawBlade, tablePulse });
        const float n = pb.range (0.2f, 0.5f);
        pb.osc (B, t, 0, n, -1, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    {
        const int t = pb.pick ({ filterLp24, filterLadder, filterBandPass });
        const float f = pb.range (0.3f, 0.5f);
        const float r = pb.range (0.3f, 0.7f);
        const float e = pb.range (0.1f, 0.4f);
        pb.filt (0, t, f, r, e, 0.5f);
    }
    pb.env ("amp", 0.002f, 0.5f, 0.9f, 0.15f);
    {
        // Step length is one of 16, 12, 8 or 7, with 16 filling two of the five places.
        // randomSteps still writes all 16 step values whatever this length is.
        const int l = pb.pick ({ 16, 16, 12, 8, 7 });
        const float y = pb.range (0.3f, 0.6f);
        const int k = pb.pick ({ step16th, step16th, step8th, step32nd });
        pb.randomSteps (l, y, k);
    }
    pb.slot (srcStepSequencer, dstF1Cutoff, pb.range (0.25f, 0.5f));
    pb.slot (srcStepSequencer, dstAPosition, pb.range (0, 0.3f));
    pb.lfo (0, shapeTriangle, 1, pb.pick ({ syncHalf, syncOneBar, syncTwoBars }), off);
    pb.slot (srcLfo1, dstF1Resonance, pb.range (0.05f, 0.2f));
    pb.lfo (1, shapeSawDown, 2, sync8th, off);
    pb.slot (srcLfo2, dstGain, pb.range (-0.5f, -0.2f));
    pb.macro (0, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (1, "STEGVERK", dstF1Cutoff, 0);
    // Slots total 4 plain, 8 macros and this one, giving 13, which is still within PB::slot's
    // limit of 16.
    pb.slot (srcStepSequencer, dstF1Cutoff, 0);
    pb.macro (2, "PUMP", dstGain, -0.4f);
    pb.macro (3, "TON", dstAPosition, 0.5f);
    pb.macro (4, "DRIV", dstDrive, 0.5f);
    pb.macro (5, "EKO", dstDelay, 0.5f);
    pb.macro (6, "RUM", dstReverb, 0.4f);
    pb.macro (7, "RESONANS", dstF1Resonance, 0.3f);
    {
        const float d = pb.range (0.1f, 0.3f);
        const float r = pb.range (0.05f, 0.2f);
        const int t = pb.pick ({ delayDotted8th, delay8thTriplet });
        pb.fx (0, d, r, t, 0.45f, 0.6f);
    }
}

// Recipe for the "PERK" family. Attacks are 0.0005 and e2's decay is very short, from 0.01 to
// 0.08. e2 drives A's pitch and dstHubDepth, so each hit has a pitch and timbre sweep.
void perk (PB& pb)
{
    pb.set ("master", -5);
    {
        const int t = pb.pick ({ tableSineFold, tableOctave, tableRattle, tableGlass, tableWaveFold });
        const float p = pb.range (0, 0.5f);
        pb.osc (A, t, p, 0.8f, 0, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    }
    pb.set ("brus", pb.range (0, 0.6f));
    pb.set ("brusfarg", pb.range (0.3f, 1.0f));
    {
        const int t = pb.pick ({ filterBandPass, filterLp24, filterComb, filterFormant });
        const float f = pb.range (0.3f, 0.7f);
        const float r = pb.range (0.2f, 0.6f);
        const float e = pb.range (0.2f, 0.6f);
        pb.filt (0, t, f, r, e, 0.5f);
    }
    {
        const float d = pb.range (0.05f, 0.35f);
        const float r = pb.range (0.05f, 0.25f);
        pb.env ("amp", 0.0005f, d, 0, r);
    }
    pb.env ("e2", 0.0005f, pb.range (0.01f, 0.08f), 0, 0.05f);
    pb.slot (srcEnv2, dstAPitch, pb.range (0.2f, 0.9f));
    pb.slot (srcEnv2, dstHubDepth, pb.range (0, 0.5f));
    pb.set ("nav_a", pb.range (0, 0.4f));
    pb.macro (0, "TON", dstAPitch, 0.4f);
    pb.macro (1, "SMÄLL", dstNoise, 0.5f);
    pb.macro (2, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (3, "RUM", dstReverb, 0.4f);
    {
        const float d = pb.range (0, 0.2f);
        const float r = pb.range (0, 0.3f);
        pb.fx (0, d, r, delay8th, 0.4f, 0.4f);
    }
}

// Recipe for the "FX" family. e3 has a long attack and drives pitch, cutoff and A's warp. A fast
// sample-and-hold LFO 1, rate 4 to 16, is routed to pan.
void effects (PB& pb)
{
    pb.set ("master", -9);
    {
        const int t = pb.pick ({ tableSync, tableNoiseComb, tableChaos, tableStairs, tableRattle });
        const float p = pb.range (0, 1);
        const int copies = pb.pick ({ 3, 5, 7 });
        const float d = pb.range (0.3f, 0.8f);
        const float w = pb.range (0, 0.4f);
        pb.osc (A, t, p, 0.7f, 0, 0, 0, copies, d, 1.0f, warpSync, w);
    }
    pb.set ("brus", pb.range (0.1f, 0.5f));
    {
        const int t = pb.pick ({ filterBandPass, filterComb, filterHighPass, filterLp24 });
        const float f = pb.range (0.2f, 0.6f);
        const float r = pb.range (0.4f, 0.8f);
        pb.filt (0, t, f, r, 0, 0.5f);
    }
    {
        const float a = pb.range (0.01f, 2.0f);
        const float r = pb.range (1, 4);
        pb.env ("amp", a, 4, 1, r);
    }
    pb.env ("e3", pb.range (2, 8), 4, 1, 2);
    {
        // up chooses the sweep direction: when it is false, pitch and cutoff get negated amounts
        // (for example m = 0.5 becomes -0.5), while the warp slot stays at 0.8.
        const bool up = pb.chance (0.6f);
        const float m = pb.range (0.3f, 1.0f);
        pb.slot (srcEnv3, dstPitch, up ? m : -m);
        pb.slot (srcEnv3, dstF1Cutoff, up ? 0.6f : -0.6f);
        pb.slot (srcEnv3, dstAWarp, 0.8f);
    }
    {
        const float h = pb.range (4, 16);
        const int s = pb.pick ({ syncFree, sync16th });
        pb.lfo (0, shapeSampleHold, h, s, on);
    }
    pb.slot (srcLfo1, dstPan, 0.7f);
    pb.macro (0, "SVEP", dstPitch, 0.5f);
    pb.macro (1, "FILTER", dstF1Cutoff, 0.5f);
    pb.macro (2, "BRUS", dstNoise, 0.5f);
    pb.macro (3, "RUM", dstReverb, 0.5f);
    {
        const float d = pb.range (0.2f, 0.5f);
        const float r = pb.range (0.4f, 0.8f);
        pb.fx (0.3f, d, r, delayQuarter, 0.6f, 0.95f);
    }
}

// Recipe for the "RÖST" family. Filter 1 is a formant type whose cutoff LFO 1 moves, and filter 2
// is fixed at filterLp12 0.8. Chamber B is a quiet sawtooth from 0.1 to 0.35.
void rost (PB& pb)
{
    pb.set ("master", -7);
    {
        const int t = pb.pick ({ tableVoice, tableFormant });
        const float p = pb.range (0, 1);
        const int copies = pb.pick ({ 1, 3 });
        pb.osc (A, t, p, 0.8f, 0, 0, 0, copies, 0.2f, 0.6f, warpOff, 0);
    }
    pb.osc (B, tableSawBlade, 0, pb.range (0.1f, 0.35f), 0, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
    {
        const float f = pb.range (0.2f, 0.8f);
        const float r = pb.range (0.3f, 0.7f);
        // The last argument, key, is 0 here, so this filter's key amount stays at zero.
        pb.filt (0, filterFormant, f, r, 0, 0);
    }
    pb.filt (1, filterLp12, 0.8f, 0.1f, 0, 0.5f);
    pb.env ("amp", pb.range (0.005f, 0.2f), 0.5f, 0.8f, 0.3f);
    {
        const int o = pb.pick ({ shapeSine, shapeSmoothRandom, shapeTriangle });
        const float h = pb.range (0.3f, 3);
        const int s = pb.pick ({ syncFree, sync8th, syncQuarter, syncHalf });
        pb.lfo (0, o, h, s, off);
    }
    pb.slot (srcLfo1, dstF1Cutoff, pb.range (0.2f, 0.5f));
    pb.slot (srcLfo1, dstAPosition, pb.range (0.1f, 0.4f));
    pb.macro (0, "VOKAL", dstF1Cutoff, 0.7f);
    pb.macro (1, "MUN", dstAPosition, 0.7f);
    pb.macro (2, "RUM", dstReverb, 0.4f);
    pb.macro (3, "KÖR", dstChorus, 0.5f);
    {
        const float ch = pb.range (0.2f, 0.5f);
        const float d = pb.range (0.1f, 0.3f);
        const float r = pb.range (0.2f, 0.4f);
        pb.fx (ch, d, r, delayDotted8th, 0.4f, 0.7f);
    }
}

// One family of generated presets: its category text, how many presets build makes for it, the
// constant mixed into each seed, and the recipe run on each preset's PB.
struct Family
{
    const char* category;
    int count;
    uint32_t constant;
    void (*recipe) (PB&);
};

// The order here sets the order of the catalogue and each family's ordinal passed to makeName,
// starting at 1. Adding a family changes no earlier family's presets, because seeds depend only on
// the index and the constant. Counts sum to 296, plus INIT gives 297.
const Family kFamilies[] = {
    { "BAS", 40, 0x5BFC673D, bas },         { "SUB", 12, 0x3DB844C3, sub },     { "SYRA", 24, 0x321115F5, syra },
    { "LEAD", 28, 0x6BC0F005, lead },       { "STAB", 32, 0x896C2D93, stab },   { "PAD", 32, 0xDEC4C305, pad },
    { "PLOCK", 20, 0x6BF1C900, plock },     { "KLANG", 16, 0xAB5708CA, klang }, { "ATMO", 24, 0x1313C2A0, atmo },
    { "SEKVENS", 24, 0x15DE6661, sekvens }, { "PERK", 16, 0x359850EC, perk },   { "FX", 16, 0xA1EA5D47, effects },
    { "RÖST", 12, 0x0A1B4DDF, rost },
};
} // namespace

// 30 entries. build passes the literal 30 to makeName, so resizing this array needs that argument
// changed too.
const char* const kAdj[30] = {
    "Tung",   "Våt",  "Kall", "Rostig", "Svart", "Djup",  "Smord",   "Het",  "Grå",     "Blank",
    "Sliten", "Rå",   "Tät",  "Mörk",   "Ljus",  "Snabb", "Lång",    "Kort", "Bred",    "Smal",
    "Mjuk",   "Hård", "Sjuk", "Fet",    "Trött", "Vaken", "Nattlig", "Isig", "Ångande", "Dammig",
};

// 36 entries, matched by the literal 36 passed to makeName in build.
const char* const kNoun[36] = {
    "Kvarnel", "Kolv",  "Ventil",    "Smedja",     "Kedja", "Valsverk",  "Ånga",     "Vägg",   "Golv",
    "Hall",    "Rör",   "Nit",       "Bult",       "Lager", "Drivaxel",  "Remskiva", "Press",  "Svets",
    "Gnista",  "Spole", "Kondensor", "Kompressor", "Fläkt", "Kran",      "Dimma",    "Puls",   "Signal",
    "Kärna",   "Hamn",  "Kaj",       "Dykare",     "Skrov", "Propeller", "Fyr",      "Tunnel", "Schakt",
};

// Appends an entry and never replaces one. Setting an id twice leaves both pairs in values, in
// call order.
void PB::set (const juce::String& id, float value) { values.emplace_back (id, value); }

// Writes eleven values under "a_" for chamber 0 and "b_" for any other chamber. The arguments map
// in order to the suffixes tab, pos, niva, okt, semi, fin, uni, det, sprid, vrid and vridm.
// Integer choices are stored as floats.
void PB::osc (int chamber,
              int tab,
              float pos,
              float niva,
              int okt,
              int semi,
              float fin,
              int uniCount,
              float det,
              float sprid,
              int vrid,
              float vridm)
{
    const juce::String prefix = chamber == 0 ? "a_" : "b_";
    set (prefix + "tab", (float) tab);
    set (prefix + "pos", pos);
    set (prefix + "niva", niva);
    set (prefix + "okt", (float) okt);
    set (prefix + "semi", (float) semi);
    set (prefix + "fin", fin);
    set (prefix + "uni", (float) uniCount);
    set (prefix + "det", det);
    set (prefix + "sprid", sprid);
    set (prefix + "vrid", (float) vrid);
    set (prefix + "vridm", vridm);
}

// Filter 0 writes "f1_" ids and any other index writes "f2_". The arguments map to typ, frek, res,
// env and key.
void PB::filt (int filter, int typ, float frek, float res, float envelope, float key)
{
    const juce::String prefix = filter == 0 ? "f1_" : "f2_";
    set (prefix + "typ", (float) typ);
    set (prefix + "frek", frek);
    set (prefix + "res", res);
    set (prefix + "env", envelope);
    set (prefix + "key", key);
}

// The envelope's name is used directly as the prefix, so "amp" yields "amp_a", "amp_d", "amp_s"
// and "amp_r".
void PB::env (const char* envelope, float a, float d, float s, float r)
{
    const juce::String prefix (envelope);
    set (prefix + "_a", a);
    set (prefix + "_d", d);
    set (prefix + "_s", s);
    set (prefix + "_r", r);
}

// Each call takes the next slot index and writes its source, target and amount under ids built by
// mid. Once 16 slots are used (slotCount 0 to 15), further calls return without writing anything,
// so later routings or macros are dropped silently.
void PB::slot (int source, int target, float amount)
{
    // Because of this limit, macros compete with plain routings for the same 16 slots.
    if (slotCount > 15)
        return;
    set (mid (slotCount, "kalla"), (float) source);
    set (mid (slotCount, "mal"), (float) target);
    set (mid (slotCount, "mangd"), amount);
    ++slotCount;
}

// Stores the caption, or an empty name when caption is null, in macroNames[k]. It then spends one
// modulation slot with source 12 + k, so macro 0 uses source 12 and macro 7 uses 19, and sets
// "makro1" to "makro8" to 0. k must be within macroNames' size; build copies 8 of them.
void PB::macro (int k, const char* caption, int target, float amount)
{
    macroNames[k] = caption != nullptr ? u (caption) : juce::String();
    slot (12 + k, target, amount);
    set ("makro" + juce::String (k + 1), 0);
}

// LFO 0 writes "lfo1_" ids and any other index writes "lfo2_". The on flag is stored as 1.0 or
// 0.0.
void PB::lfo (int which, int form, float hast, int synk, bool om)
{
    const juce::String prefix = which == 0 ? "lfo1_" : "lfo2_";
    set (prefix + "form", (float) form);
    set (prefix + "hast", hast);
    set (prefix + "synk", (float) synk);
    set (prefix + "om", om ? 1.0f : 0.0f);
}

// Writes all 16 step values regardless of len, then the length, the step division and a drawn
// glide. Each step draws two values from uni: the first decides active or rest against density,
// and the second scales the level. With density 0.4, a = 0.3 and b = 0.5, base is 0.2 and v is
// 0.6; with a = 0.7, base is -1 and v is -0.6.
void PB::randomSteps (int len, float density, int takt)
{
    for (int k = 0; k < 16; ++k)
    {
        const float a = uni();
        const float b = uni();
        const float base = density > a ? 0.2f : -1.0f;
        const float scaled = b * 0.8f;
        float v = scaled + base;
        // Steps 1, 5, 9 and 13 (k = 0, 4, 8, 12) are raised to at least 0.4. A rest drawn there,
        // such as -0.6, becomes 0.4.
        if (k % 4 == 0)
            v = std::max (0.4f, v); // the downbeats always sound
        set ("steg_" + juce::String (k + 1), v);
    }
    set ("steg_len", (float) len);
    set ("steg_takt", (float) takt);
    // This draw comes after the 32 uni calls of the loop.
    set ("steg_glid", range (0, 0.25f));
}

// Six effect values. The delay time is a choice index stored as float, and the rest are mixes,
// feedback and reverb size.
void PB::fx (float ch, float dl, float rv, int dltid, float aterk, float storlek)
{
    set ("ch_mix", ch);
    set ("dl_mix", dl);
    set ("rv_mix", rv);
    set ("dl_tid", (float) dltid);
    set ("dl_aterk", aterk);
    set ("rv_storlek", storlek);
}

// Shared start of bas and sub. voicesLegato fills two of the four voice-mode places. The amp
// attack is fixed at 0.002, and decay, sustain and release are drawn.
void basBase (PB& pb)
{
    pb.set ("rostlage", (float) pb.pick ({ voicesPoly, voicesMono, voicesLegato, voicesLegato }));
    pb.set ("glid", pb.range (0, 0.12f));
    pb.set ("poly", 8);
    const float d = pb.range (0.3f, 1.2f);
    const float s = pb.range (0.6f, 1.0f);
    const float r = pb.range (0.05f, 0.18f);
    pb.env ("amp", 0.002f, d, s, r);
    pb.set ("master", -3);
}

// Picks one adjective and one noun from index i and m, both run through rg::lowbias32. The
// products wrap in 32-bit unsigned arithmetic, and the modulo keeps each pick below its count, so
// both counts must be positive. Adding index to the noun value means the noun index does not come
// only from the function's output.
juce::String makeName (
    const char* const* adjectives, int adjectiveCount, const char* const* nouns, int nounCount, int i, unsigned int m)
{
    const auto index = static_cast<uint32_t> (i);
    const uint32_t adjective = rg::lowbias32 (index * 7919u + m) % static_cast<uint32_t> (adjectiveCount);
    const uint32_t noun = (rg::lowbias32 (index * 104729u + m * 3u) + index) % static_cast<uint32_t> (nounCount);
    return u (adjectives[adjective]) + " " + u (nouns[noun]);
}

// Appends to catalogue without clearing it. The INIT preset comes first, then each family's
// presets in kFamilies order.
void build (std::vector<Preset>& catalogue)
{
    Preset clean;
    clean.category = "INIT";
    clean.name = "Ren Kvarnel";
    {
        // Seed 0 and no draws: the INIT preset is a fixed saw through filterLp24 at 0.75 with one
        // FILTER macro. Every other parameter is left out of its values.
        PB fixed (0);
        fixed.osc (0, tableSawBlade, 0, 0.8f, 0, 0, 0, 1, 0.25f, 0.6f, warpOff, 0);
        fixed.filt (0, filterLp24, 0.75f, 0.1f, 0, 0.5f);
        fixed.macro (0, "FILTER", dstF1Cutoff, 0.6f);
        clean.values = fixed.values;
        // Only the values and the eight macro names are taken from fixed. The category and name
        // were set above.
        for (int k = 0; k < 8; ++k)
            clean.macroNames[k] = fixed.macroNames[k];
    }
    catalogue.push_back (clean);

    unsigned int nameNumber = 1;
    for (const auto& family : kFamilies)
    {
        for (int i = 0; i < family.count; ++i)
        {
            // The index plus a fixed offset is passed through rg::lowbias32, mixed with the
            // family's constant, and passed through again. The same i therefore gives different
            // seeds in different families, and the same seed each time build runs.
            const uint32_t seed =
                rg::lowbias32 (rg::lowbias32 (static_cast<uint32_t> (i) + 0x632BE59Bu) ^ family.constant);
            PB pb (seed);
            family.recipe (pb);
            // nameNumber is the family's ordinal from 1, so index i gets different name inputs in
            // each family.
            pb.name = makeName (kAdj, 30, kNoun, 36, i, nameNumber);
            pb.category = u (family.category);
            // The cast keeps only the Preset part of pb, which is the values, macro names, name
            // and category filled above, for the catalogue entry.
            catalogue.push_back (static_cast<const Preset&> (pb));
        }
        // Incremented once per family, not once per preset.
        ++nameNumber;
    }
}
} // namespace tb::presetgen
