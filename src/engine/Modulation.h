#pragma once

#include <cstdint>

namespace tb
{
/** The patch bay's sources, in the order of the "m…_kalla" choices. */
enum ModSource : int32_t
{
    srcOff,
    srcEnv2,
    srcEnv3,
    srcLfo1,
    srcLfo2,
    srcStepSequencer,
    srcVelocity,
    srcKeyTracking,
    srcModWheel,
    srcPressure,
    srcNoteRandom,
    srcAmpEnv,
    srcMacro1, // … srcMacro1 + 7: MAKRO 1 … MAKRO 8
};

/** The patch bay's destinations, in the order of the "m…_mal" choices; projects keep these
    numbers, so a new one only ever goes at the end. */
enum ModDestination : int32_t
{
    dstOff,
    dstAPosition,
    dstAPitch,
    dstALevel,
    dstAWarp,
    dstBPosition,
    dstBPitch,
    dstBLevel,
    dstBWarp,
    dstHubDepth,
    dstHubRatio,
    dstBToA,
    dstNoise,
    dstF1Cutoff,
    dstF1Resonance,
    dstF2Cutoff,
    dstF2Resonance,
    dstDrive,
    dstPan,
    dstGain,
    dstLfo1Rate,
    dstLfo2Rate,
    dstUnisonDetune,
    dstPitch,
    dstChorus,
    dstDelay,
    dstReverb,
};

inline constexpr int kNumMacros = 8;
inline constexpr int kNumModSources = srcMacro1 + kNumMacros;
inline constexpr int kNumModDestinations = dstReverb + 1;
inline constexpr int kNumModSlots = 16;

/** The destinations the effects apply: their three mixes. Every other destination acts on the
    voices. */
constexpr bool isEffectDestination (int32_t destination) noexcept
{
    return destination == dstChorus || destination == dstDelay || destination == dstReverb;
}

/** Whether a source has one value for every voice: only these reach the effect mixes. The
    LFOs are global unless they restart with each note. */
constexpr bool isGlobalSource (int source, bool lfo1PerVoice, bool lfo2PerVoice) noexcept
{
    return source == srcStepSequencer || source == srcModWheel || source == srcPressure
           || (source >= srcMacro1 && source < kNumModSources) || (source == srcLfo1 && ! lfo1PerVoice)
           || (source == srcLfo2 && ! lfo2PerVoice);
}

/** Display name of modulation source 0 … 19 (UTF-8); the slot choice lists use these. */
const char* srcName (int index);

/** Display name of modulation destination 0 … 26 (UTF-8). A slot's destination index is the
    engine's destination number, so this table and the engine must never be reordered apart. */
const char* dstName (int index);
} // namespace tb
