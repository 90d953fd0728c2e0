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

float Env::tick (const EnvP& p, int n) noexcept
{
    // Only the factor the current state needs: this runs once per control block per envelope.
    const float dt = static_cast<float> (n) / sampleRate;
    Steps k { 0.0f, 1.0f, 1.0f };
    if (state == attack)
        k.attackRate = dt / std::max (p.a, 0.0005f);
    else if (state == decay)
        k.decayFactor = std::exp (-dt / std::max (0.35f * p.d, 0.001f));
    else if (state == release)
        k.releaseFactor = std::exp (-dt / std::max (0.3f * p.r, 0.001f));
    return step (p, k);
}
} // namespace tb
