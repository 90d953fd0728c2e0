#include "engine/Drive.h"

#include "engine/Choices.h"
#include "engine/Clones.h"
#include "engine/Saturation.h"

#include <cmath>

namespace tb
{
namespace
{
/** The drive stages; d is the amount, pre and post the gains around the shaper. */
struct DriveSettings
{
    float amount, preGain, postGain, steps;

    explicit DriveSettings (int type, float d) noexcept
        : amount (d),
          preGain (type == driveTube   ? 1.0f + 9.0f * d
                   : type == driveFold ? 1.0f + 6.0f * d
                               : 1.0f + 2.0f * d),
          postGain (1.0f / std::sqrt (1.0f + 9.0f * d)),
          steps (type == driveCrush ? std::exp2 (12.0f - 9.0f * d) : 0.0f) // only the crusher has steps
    {}
};

template <int Type>
float drive (float x, const DriveSettings& k) noexcept
{
    if constexpr (Type == driveTube)
        return 1.3f * saturate (x * k.preGain + 0.15f * k.amount) * k.postGain;
    else if constexpr (Type == driveFold) // at most four reflections at ±1
    {
        float v = x * k.preGain;
        for (int i = 0; i < 4 && (v > 1.0f || v < -1.0f); ++i)
            v = (v > 1.0f ? 2.0f : -2.0f) - v;
        return 0.8f * v;
    }
    else if constexpr (Type == driveCrush)
        return std::round (saturate (x * k.preGain) * k.steps) / k.steps;
    else if constexpr (Type == driveRectify)
        return x + (2.0f * std::abs (x) - 0.5f - x) * k.amount;
    else
        return x;
}

/** One channel at a time, so that the loop vectorises (the shapers are branch-free but for the
    folder). */
template <int Type>
KVARNEL_AVX2_CLONES void
driveBlock (float* __restrict left, float* __restrict right, int n, const DriveSettings& k) noexcept
{
    for (int s = 0; s < n; ++s)
        left[s] = drive<Type> (left[s], k);
    for (int s = 0; s < n; ++s)
        right[s] = drive<Type> (right[s], k);
}
} // namespace

void driveBlock (int type, float* left, float* right, int n, float amount) noexcept
{
    const DriveSettings k (type, amount);
    switch (type)
    {
        case driveTube:
            return driveBlock<driveTube> (left, right, n, k);
        case driveFold:
            return driveBlock<driveFold> (left, right, n, k);
        case driveCrush:
            return driveBlock<driveCrush> (left, right, n, k);
        case driveRectify:
            return driveBlock<driveRectify> (left, right, n, k);
        default:
            return;
    }
}

float driveSample (int type, float x, float amount) noexcept
{
    float right = x;
    driveBlock (type, &x, &right, 1, amount);
    return x;
}
} // namespace tb
