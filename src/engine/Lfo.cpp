/*
 * Computes the LFO values for the global oscillator and for each voice's own oscillator. Both keep
 * a phase in [0, 1) and draw a fresh random value whenever a cycle wraps. They pass the phase and
 * the current and previous random values through lfoShape. When synced, the global LFO takes its
 * phase straight from the host's position, while a voice LFO accumulates its rate from tempo.
 */
#include "engine/Lfo.h"

#include "engine/Params.h"
#include "engine/Choices.h"
#include "engine/Random.h"

#include <cmath>

namespace tb
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
} // namespace

float lfoDraw (uint32_t& state) noexcept
{
    // The added constant matters because lowbias32 maps zero to zero, so a zero state would
    // otherwise never move.
    state = rg::lowbias32 (state + 0x9E37u);
    // The top 24 bits give [0, 1), which is stretched to [−1, 1); for example, 8388608 after the
    // shift gives 0.
    return 2.0f * static_cast<float> (state >> 8) * (1.0f / 16777216.0f) - 1.0f;
}

float lfoShape (int shape, float p, float current, float previous) noexcept
{
    switch (shape)
    {
        case shapeSine:
            return static_cast<float> (std::sin (kTwoPi * p));
        case shapeTriangle:
            return 1.0f - 4.0f * std::abs (p - 0.5f);
        case shapeSawUp:
            return 2.0f * p - 1.0f;
        case shapeSawDown:
            return 1.0f - 2.0f * p;
        case shapeSquare:
            return p < 0.5f ? 1.0f : -1.0f;
        case shapeSampleHold:
            return current;
        case shapeSmoothRandom:
            // A raised-cosine blend runs from previous at p = 0 to current at p = 1, so p = 0.5
            // lands halfway.
            return previous + (current - previous) * static_cast<float> (0.5 - 0.5 * std::cos (kPi * p));
        default:
            return 0.0f;
    }
}

float GlobalLfo::advance (int shape, float freeRate, int sync, double ppq, int n, double hostRate) noexcept
{
    if (sync == syncFree)
    {
        const double q = static_cast<double> (phase) + static_cast<double> (freeRate) * n / hostRate;
        phase = static_cast<float> (q - std::floor (q));
    }
    else
    {
        // With ppq 5.5 and a two-beat sync, this is 2.75 cycles, so the phase is 0.75.
        const double cycles = ppq / syncBeats (sync);
        phase = static_cast<float> (cycles - std::floor (cycles));
    }
    if (phase >= 1.0f) // float rounding of a value just below 1
        phase = 0.0f;

    // Any backward phase step, including a jump back in host position, draws a new value.
    if (phase < previousPhase)
    {
        previousValue = value;
        value = lfoDraw (rng);
    }
    previousPhase = phase;
    return lfoShape (shape, phase, value, previousValue);
}

float VoiceLfo::advance (
    int shape, float freeRate, int sync, double bpm, float rateMultiplier, int n, double fs) noexcept
{
    const double rate = sync == syncFree ? static_cast<double> (freeRate) : (bpm / 60.0) / syncBeats (sync);
    const double q = static_cast<double> (phase) + static_cast<double> (rateMultiplier) * rate * n / fs;
    phase = static_cast<float> (q - std::floor (q));
    if (phase >= 1.0f)
        phase = 0.0f;

    // Only one value is drawn per call, even when a call spans several cycles.
    if (q >= 1.0)
    {
        previous = value;
        value = lfoDraw (rng);
    }
    return lfoShape (shape, phase, value, previous);
}
} // namespace tb
