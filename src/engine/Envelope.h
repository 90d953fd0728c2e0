#pragma once

#include "ParamCache.h"

#include <cstdint>

namespace tb
{
/** Running state of one envelope. */
struct Env
{
    enum State : uint32_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustain = 3,
        release = 4
    };

    uint32_t state = idle;
    float level = 0.0f;
    float sampleRate = 96000.0f; // the rate the envelope is advanced at

    /** Advances n samples in one step and returns the new level. The attack starts from the
        current level; decay and release are exponential. With loop the envelope cycles attack,
        decay, release without resting at sustain. */
    float tick (const EnvP& p, int n) noexcept;

    /** The per-step factors of tick for a fixed step length, so that a per-sample loop needs
        no transcendental function. */
    struct Steps
    {
        float attackRate;    // dt / attack time
        float decayFactor;   // exp(−dt / (0.35·decay))
        float releaseFactor; // exp(−dt / (0.3·release))
    };

    Steps steps (const EnvP& p, int n) const noexcept;

    /** One step with precomputed factors: the same result as tick with the same n. */
    float step (const EnvP& p, const Steps& k) noexcept;

    /** Into release, unless already idle. */
    void enterRelease() noexcept
    {
        if (state != idle)
            state = release;
    }
};
} // namespace tb
