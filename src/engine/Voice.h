#pragma once

#include "engine/Envelope.h"
#include "engine/Filter.h"
#include "engine/Lfo.h"
#include "engine/Modulation.h"

#include <cstdint>

namespace tb
{
inline constexpr int kMaxUnison = 7;

/** One voice's state. Plain data: the synth keeps 16 of them and allocates nothing per note. */
struct Voice
{
    int32_t note = -1;
    int32_t channel = 0;     // 0 … 15; always 0 while MPE is off
    float velocity = 0.0f;
    float noteRandom = 0.0f; // [-1, 1), drawn at every non-legato start
    bool held = false;       // the key is down
    bool sustained = false;  // the key went up while the pedal was down
    int64_t order = 0;       // start stamp; smaller = started earlier
    float pitch = 60.0f;     // semitones, glides toward targetPitch
    float targetPitch = 60.0f;

    Env ampEnv, modEnv2, modEnv3;

    VoiceLfo lfo1 { 0.0f, 0.0f, 0.0f, 1 };
    VoiceLfo lfo2 { 0.0f, 0.0f, 0.0f, 2 };

    double phaseA[kMaxUnison] {};
    double phaseB[kMaxUnison] {};
    double hubPhase = 0.0;

    Filter filter1, filter2;

    float noiseLp = 0.0f;
    float noiseLpCoef = 0.0f;
    float noiseFloorLp = 0.0f;
    float noiseFloorCoef = 0.0f;
    uint32_t noiseRng = 0x4BB6649Du;
    float previousB = 0.0f;
    float mod[kNumModDestinations] {};
    /** Started since its last control update: it takes up its controls at once rather than at
        the next control block. */
    bool startedSinceUpdate = false;

    /** The voice is in use while its amplifier envelope is not idle. */
    bool isSounding() const noexcept { return ampEnv.state != Env::idle; }

    /** Every envelope that is not idle goes to release. */
    void release() noexcept
    {
        ampEnv.enterRelease();
        modEnv2.enterRelease();
        modEnv3.enterRelease();
    }

    /** Silent at once, without release. */
    void silence() noexcept
    {
        for (auto* env : { &ampEnv, &modEnv2, &modEnv3 })
        {
            env->state = Env::idle;
            env->level = 0.0f;
        }
        held = false;
        note = -1;
    }
};
} // namespace tb
