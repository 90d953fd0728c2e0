#pragma once

#include "engine/Choices.h"

#include <cstdint>
#include <vector>

namespace tb
{
/** One sample of the linear trapezoidal state-variable filter, for a float or for a vector of
    floats (channels side by side): updates the two integrator states, gives low and band. */
template <typename T>
void svfStep (const T& x, T& ic1eq, T& ic2eq, const T& a1, const T& a2, const T& a3, T& low, T& band) noexcept
{
    const T diff = x - ic2eq;
    band = a1 * ic1eq + a2 * diff;
    low = ic2eq + a2 * ic1eq + a3 * diff;
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;
}

/** A linear trapezoidal (topology-preserving) state-variable section. */
struct SvfSection
{
    float ic1eq = 0, ic2eq = 0; // integrator states
    float g = 0, k = 0, a1 = 0, a2 = 0, a3 = 0;

    /** fc is kept within 10 Hz … 0.45·fs and Q within 0.3 … 30. */
    void setCoefficients (float cutoff, float q, float sampleRate) noexcept;

    /** The coefficients from g = tan(π·fc/fs) and k = 1/Q; the state is left alone. */
    void setGainAndDamping (float gain, float damping) noexcept
    {
        g = gain;
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    void copyCoefficients (const SvfSection& other) noexcept
    {
        g = other.g;
        k = other.k;
        a1 = other.a1;
        a2 = other.a2;
        a3 = other.a3;
    }

    struct Outputs
    {
        float low, band;
    };

    Outputs tick (float x) noexcept
    {
        Outputs out;
        svfStep (x, ic1eq, ic2eq, a1, a2, a3, out.low, out.band);
        return out;
    }

    void clear() noexcept { ic1eq = ic2eq = 0.0f; }
};

/** One stereo filter of a voice with eight characters. Coefficients are set once per control
    block; tick runs per sample and channel. */
class Filter
{
public:
    // The filter's short names for the types of the choice list.
    static constexpr FilterType off = filterOff, lp12 = filterLp12, lp24 = filterLp24, bandPass = filterBandPass,
                                highPass = filterHighPass, notch = filterNotch, ladderType = filterLadder,
                                combType = filterComb, formant = filterFormant;

    /** Sizes the comb buffers for one period of 20 Hz and clears all state. */
    void prepare (float sampleRate);

    /** Selects the type (clearing the state when it changes) and computes the coefficients. */
    void set (int newType, float cutoff, float resonance) noexcept;

    float tick (int channel, float x) noexcept;

    /** tick over a block of both channels in place, with the type chosen once. */
    void process (float* left, float* right, int n) noexcept;

    /** process for up to eight filters (of eight voices) at once; the same results as one after
        the other. */
    static void
    processGroup (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept;
    static constexpr int kMaxGroup = 8;

    /** Silence: integrators, ladder, comb contents and damping to zero. */
    void clear() noexcept;

    /** A delay line of a power of two samples, and one more that mirrors the first, so that
        any sample can be read with the one after it in one load. */
    struct Comb
    {
        std::vector<float> buffer;
        int32_t writeIndex = 0;
        int32_t mask = 0;

        void write (float value) noexcept { writeAt (buffer.data(), writeIndex, mask, value); }

        static void writeAt (float* line, int32_t index, int32_t mask, float value) noexcept
        {
            line[index] = value;
            if (index == 0)
                line[mask + 1] = value;
        }
    };

    SvfSection stage1[2], stage2[2];
    SvfSection formantBand[2][3];
    Comb comb[2];
    float combDamp[2] {};
    float combDelay = 2.0f;
    float combFeedback = 0.0f;
    float ladder[2][4] {};
    float ladderG = 0.0f;
    float ladderK = 0.0f;
    int32_t type = off;
    float sampleRate = 96000.0f;
    float coefficientCutoff = -1.0f; // what the coefficients were last computed for
    float coefficientResonance = -1.0f;

private:
    static constexpr bool isSvfType (int t) noexcept
    {
        return t == lp12 || t == lp24 || t == bandPass || t == highPass || t == notch || t == formant;
    }

    template <int Type, int kLanes>
    static void processSvf (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept;
    template <int Type>
    static void
    processSvfGroup (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept;

    template <int Type>
    float tickAs (int channel, float x) noexcept;

    template <int Type>
    void processAs (float* left, float* right, int n) noexcept;
};
} // namespace tb
