#include "engine/Envelope.h"

#include <algorithm>
#include <cmath>

namespace tb
{
Env::Steps Env::steps (const EnvP& p, int n) const noexcept
{
    const float dt = static_cast<float> (n) / sampleRate;
    return { dt / std::max (p.a, 0.0005f),
             std::exp (-dt / std::max (0.35f * p.d, 0.001f)),
             std::exp (-dt / std::max (0.3f * p.r, 0.001f)) };
}

float Env::tick (const EnvP& p, int n) noexcept { return step (p, steps (p, n)); }

float Env::step (const EnvP& p, const Steps& k) noexcept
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
} // namespace tb
