#pragma once

#include <algorithm>

namespace tb
{
/** The soft saturation used by the ladder filter, the drive and the delay's tape path:
    v·(27 + v²)/(27 + 9v²) on v limited to ±4.5, a rational tanh-like curve. */
inline float saturate (float v) noexcept
{
    v = std::clamp (v, -4.5f, 4.5f);
    return v * (27.0f + v * v) / (27.0f + 9.0f * v * v);
}
} // namespace tb
