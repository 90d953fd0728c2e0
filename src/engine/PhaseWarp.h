#pragma once

#include "engine/Choices.h"

#include <cmath>

namespace tb
{
/** x − floor(x) without a branch or a library call, so that loops using it vectorise. */
inline float wrapUnit (float x) noexcept
{
    const float f = x - static_cast<float> (static_cast<int> (x));
    return f + (f < 0.0f ? 1.0f : 0.0f);
}


/** The five phase-warp shapes of a chamber at one warp amount (0 … 1), for the voices and for
    the editor's picture of them. */
struct PhaseWarp
{
    explicit PhaseWarp (float warpAmount) noexcept
        : amount (warpAmount),
          bendKnee (0.5f - 0.48f * warpAmount),
          syncRatio (1.0f + 7.0f * warpAmount),
          quantSteps (std::exp2 (10.0f - 9.0f * warpAmount))
    {}

    /** The warped phase of x (0 … 1) in mode Mode. */
    template <int Mode>
    float apply (float x) const noexcept
    {
        if constexpr (Mode == warpBend)
            return x < bendKnee ? x * 0.5f / bendKnee : 0.5f + (x - bendKnee) * 0.5f / (1.0f - bendKnee);
        else if constexpr (Mode == warpMirror)
        {
            const float m = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
            return x + (0.999f * m - x) * amount;
        }
        else if constexpr (Mode == warpSync)
            return wrapUnit (x * syncRatio);
        else if constexpr (Mode == warpQuantise)
            return std::floor (x * quantSteps) / quantSteps;
        else
            return x;
    }

    /** The same with the mode chosen at run time; any other mode leaves the phase alone. */
    float apply (int mode, float x) const noexcept
    {
        switch (mode)
        {
            case warpBend:
                return apply<warpBend> (x);
            case warpMirror:
                return apply<warpMirror> (x);
            case warpSync:
                return apply<warpSync> (x);
            case warpQuantise:
                return apply<warpQuantise> (x);
            default:
                return x;
        }
    }

    float amount, bendKnee, syncRatio, quantSteps;
};
} // namespace tb
