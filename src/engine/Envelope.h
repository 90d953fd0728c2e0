#pragma once

#include "engine/Params.h"

#include <cmath>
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
    float step (const EnvP& p, const Steps& k) noexcept
    {
        switch (state)
        {
            case attack:
                // Slows slightly towards the top: from 0 it reaches 1 after 12.5·ln(1.08) attack times.
                level += (1.08f - 0.08f * level) * k.attackRate;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    state = decay;
                }
                break;
            case decay:
                level = p.s + (level - p.s) * k.decayFactor;
                if (std::abs (level - p.s) < 0.0005f)
                {
                    level = p.s;
                    state = p.loop ? release : sustain;
                }
                break;
            case sustain:
                level = p.s;
                break;
            case release:
                level *= k.releaseFactor;
                if (level < 0.0001f)
                {
                    level = 0.0f;
                    state = p.loop ? attack : idle;
                }
                break;
            default:
                level = 0.0f;
                break;
        }
        return level;
    }

    /** n steps into levels: the same as step n times, with the decay (the longest stretch of
        a held note) in a loop of its own, free of the state switch. */
    void fill (const EnvP& p, const Steps& k, float* levels, int n) noexcept
    {
        for (int s = 0; s < n;)
        {
            if (state != decay)
            {
                levels[s++] = step (p, k);
                continue;
            }
            float l = level;
            for (; s < n; ++s)
            {
                l = p.s + (l - p.s) * k.decayFactor;
                if (std::abs (l - p.s) < 0.0005f)
                {
                    l = p.s;
                    state = p.loop ? release : sustain;
                    levels[s++] = l;
                    break;
                }
                levels[s] = l;
            }
            level = l;
        }
    }

    /** Into release, unless already idle. */
    void enterRelease() noexcept
    {
        if (state != idle)
            state = release;
    }
};
} // namespace tb
