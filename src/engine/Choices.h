#pragma once

#include <cstddef>
#include <cstdint>

namespace tb
{
/** One entry of a choice parameter's list: what the user reads (Swedish, UTF-8) and, for the
    tempo lists, the length it stands for in beats (quarter notes). */
struct Choice
{
    const char* label;
    double beats = 0.0;
};

/** The length of choice index of a tempo list, the index kept inside the list. */
template <size_t N>
constexpr double beatsOf (const Choice (&list)[N], int32_t index) noexcept
{
    return list[index < 0 ? 0 : index >= static_cast<int32_t> (N) ? N - 1 : static_cast<size_t> (index)].beats;
}

/** The 24 computed wavetables ("a_tab", "b_tab"). */
enum Wavetable : int32_t
{
    tableKvarnel,
    tableSawBlade,
    tablePulse,
    tableSineFold,
    tableFormant,
    tableOrgan,
    tableRattle,
    tableSync,
    tableFm2,
    tableFm3,
    tableReed,
    tableGlass,
    tableNoiseComb,
    tableStairs,
    tableSpectrum,
    tableVoice,
    tableSteel,
    tableOctave,
    tableWaveFold,
    tableHalfSine,
    tableChaos,
    tableTrianglePulse,
    tableAcid,
    tableCloud,
};
inline constexpr Choice kWavetables[] = {
    { "KVARNEL" }, { "SÅGBLAD" }, { "PULS" }, { "SINUSVIK" }, { "FORMANT" }, { "ORGEL" },
    { "SKRAMMEL" }, { "SYNK" }, { "FM 2" }, { "FM 3" }, { "VASS" }, { "GLAS" },
    { "BRUSKAM" }, { "TRAPPA" }, { "SPEKTRUM" }, { "RÖST" }, { "STÅL" }, { "OKTAV" },
    { "VÅGVIK" }, { "HALVSINUS" }, { "KAOS" }, { "TRIANGELPULS" }, { "SYRA" }, { "MOLN" },
};

/** Phase-warp modes of a chamber ("a_vrid", "b_vrid"). */
enum Warp : int32_t
{
    warpOff,
    warpBend,
    warpMirror,
    warpSync,
    warpQuantise,
};
inline constexpr Choice kWarpModes[] = { { "AV" }, { "BÖJ" }, { "SPEGEL" }, { "SYNK" }, { "KVANT" } };

/** Filter types ("f1_typ", "f2_typ"). */
enum FilterType : int32_t
{
    filterOff,
    filterLp12,
    filterLp24,
    filterBandPass,
    filterHighPass,
    filterNotch,
    filterLadder,
    filterComb,
    filterFormant,
};
inline constexpr Choice kFilterTypes[] = { { "AV" },    { "LP 12" }, { "LP 24" }, { "BP" },     { "HP" },
                                           { "NOTCH" }, { "STEGE" }, { "KAM" },   { "FORMANT" } };

/** How the two filters are connected ("rutt"). */
enum FilterRouting : int32_t
{
    routeSerial,
    routeParallel,
};
inline constexpr Choice kFilterRoutings[] = { { "SERIE" }, { "PARALLELL" } };

/** Drive shapers ("driv_typ"). */
enum DriveType : int32_t
{
    driveOff,
    driveTube,
    driveFold,
    driveCrush,
    driveRectify,
};
inline constexpr Choice kDriveTypes[] = { { "AV" }, { "RÖR" }, { "VIK" }, { "KROSS" }, { "LIKRIKT" } };

/** LFO shapes ("lfo1_form", "lfo2_form"). */
enum LfoShape : int32_t
{
    shapeSine,
    shapeTriangle,
    shapeSawUp,
    shapeSawDown,
    shapeSquare,
    shapeSampleHold,
    shapeSmoothRandom,
};
inline constexpr Choice kLfoShapes[] = { { "SINUS" },   { "TRIANGEL" }, { "SÅG UPP" },   { "SÅG NED" },
                                         { "FYRKANT" }, { "S&H" },      { "MJUK SLUMP" } };

/** LFO tempo sync ("lfo1_synk", "lfo2_synk"): free, or one cycle per so many beats. */
enum LfoSync : int32_t
{
    syncFree,
    sync32nd,
    sync16thTriplet,
    sync16th,
    sync8thTriplet,
    sync8th,
    syncQuarterTriplet,
    syncQuarter,
    syncDottedQuarter,
    syncHalf,
    syncDottedHalf,
    syncOneBar,
    syncTwoBars,
    syncFourBars,
    syncEightBars,
};
inline constexpr Choice kLfoSyncs[] = {
    { "FRI", 0.0 },        { "1/32", 1.0 / 8.0 }, { "1/16T", 1.0 / 6.0 },   { "1/16", 1.0 / 4.0 },
    { "1/8T", 1.0 / 3.0 }, { "1/8", 1.0 / 2.0 },  { "1/4T", 2.0 / 3.0 },    { "1/4", 1.0 },
    { "1/4.", 1.5 },       { "1/2", 2.0 },        { "1/2.", 3.0 },          { "1 TAKT", 4.0 },
    { "2 TAKTER", 8.0 },   { "4 TAKTER", 16.0 },  { "8 TAKTER", 32.0 },
};

/** Step-sequencer rates ("steg_takt"). */
enum StepRate : int32_t
{
    step32nd,
    step16thTriplet,
    step16th,
    step8thTriplet,
    step8th,
    stepQuarter,
};
inline constexpr Choice kStepRates[] = { { "1/32", 0.125 },     { "1/16T", 0.1666667 }, { "1/16", 0.25 },
                                         { "1/8T", 0.3333333 }, { "1/8", 0.5 },         { "1/4", 1.0 } };

/** Delay times ("dl_tid"); the triplets are these seven-digit decimals, not exact thirds. */
enum DelayTime : int32_t
{
    delay16th,
    delay8th,
    delayDotted8th,
    delayQuarter,
    delayDottedQuarter,
    delay8thTriplet,
    delayQuarterTriplet,
};
inline constexpr Choice kDelayTimes[] = { { "1/16", 0.25 }, { "1/8", 0.5 },        { "1/8.", 0.75 },      { "1/4", 1.0 },
                                          { "1/4.", 1.5 },  { "1/8T", 0.3333333 }, { "1/4T", 0.6666667 } };

/** Voice modes ("rostlage"). */
enum VoiceMode : int32_t
{
    voicesPoly,
    voicesMono,
    voicesLegato,
};
inline constexpr Choice kVoiceModes[] = { { "POLY" }, { "MONO" }, { "LEGATO" } };
} // namespace tb
