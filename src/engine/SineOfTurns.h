#pragma once

namespace tb
{
/** sin(2π·h) for h in [0, 1): the Taylor series to x¹³ on a quarter wave, accurate to about
    1e-10, far below float precision and several times cheaper than the library sine. */
inline float sineOfTurns (double h) noexcept
{
    double t = h - 0.5; // sin(2πh) = −sin(2πt), t in [−0.5, 0.5)
    if (t > 0.25)
        t = 0.5 - t;
    else if (t < -0.25)
        t = -0.5 - t;
    const double x = 6.283185307179586 * t; // |x| ≤ π/2
    const double x2 = x * x;

    // 1/3!, 1/5!, … with alternating signs, highest power first.
    constexpr double coefficients[] = {
        1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0, -1.0 / 5040.0, 1.0 / 120.0, -1.0 / 6.0, 1.0
    };
    double series = 0.0;
    for (double c : coefficients)
        series = series * x2 + c;
    return static_cast<float> (-x * series);
}
} // namespace tb
