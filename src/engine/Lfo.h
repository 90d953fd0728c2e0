#pragma once

#include <cstdint>

namespace tb
{
/** A global LFO: one oscillator for all voices, locked to the host's musical position when synced. */
struct GlobalLfo
{
    float phase = 0.0f;
    float previousPhase = 0.0f; // of the previous call, to detect a cycle start
    float value = 0.0f;         // current random value
    float previousValue = 0.0f; // previous random value, for the smooth random shape
    uint32_t rng = 0;

    /** Advances over one call of n host samples and returns the value for the whole call. */
    float advance (int shape, float freeRate, int sync, double ppq, int n, double hostRate) noexcept;
};

/** A voice's own LFO, restarted at every note and advanced per control block. */
struct VoiceLfo
{
    float phase = 0.0f;
    float value = 0.0f;
    float previous = 0.0f;
    uint32_t rng = 0;

    /** Advances over n internal samples at fs; rateMultiplier comes from the patch bay. */
    float advance (int shape, float freeRate, int sync, double bpm, float rateMultiplier, int n, double fs) noexcept;
};

/** A random value in [−1, 1) from a hash state, which it advances. */
float lfoDraw (uint32_t& state) noexcept;

/** The value of shape 0 … 6 at phase p, with the current and previous random values. */
float lfoShape (int shape, float p, float current, float previous) noexcept;
} // namespace tb
