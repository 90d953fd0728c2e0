/*
 * Runs one voice's stereo filter of a selectable type. set picks the type, clears the state when
 * the type changes, and derives coefficients from the clamped cutoff and resonance, skipping the
 * work when both match the last call. process and tick choose the type once through withType and
 * hand off to loops built for that type at compile time. processGroup runs several voices' filters
 * side by side in vector lanes when they share a state-variable or comb type, and otherwise one
 * after another. prepare should run first, since it sizes the comb lines that set and the comb
 * loops index.
 */
#include "engine/Filter.h"

#include "engine/FilterKernels.h"
#include "engine/TableBank.h"

#include <algorithm>
#include <cmath>

namespace tb
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kMaxCutoffRatio = 0.45f; // of the sample rate
} // namespace

using namespace filterKernels;

void SvfSection::setCoefficients (float cutoff, float q, float sampleRate) noexcept
{
    // 0.45·fs keeps tan's argument at or below 0.45π, so g stays finite and positive; e.g. fs
    // 48000 and fc 1000 give tan(0.0654) ≈ 0.0655. Q from 0.3 to 30 gives damping from about 3.33
    // down to 0.033.
    const float fc = std::clamp (cutoff, 10.0f, kMaxCutoffRatio * sampleRate);
    setGainAndDamping (std::tan (kPi * fc / sampleRate), 1.0f / std::clamp (q, 0.3f, 30.0f));
}

void Filter::prepare (float rate)
{
    sampleRate = rate;
    // Cutoffs are clamped to at least 20 Hz, so −1 never matches and the next set must recompute.
    coefficientCutoff = -1.0f;
    // At 48000 Hz, needed is 2400 + 12 = 2412, which rounds up to 4096: mask 4095, and a buffer of
    // 4097 including the mirrored sample.
    const int needed = static_cast<int> (rate / 20.0f) + 12;
    int size = 1;
    while (size < needed)
        size <<= 1;
    for (auto& c : comb)
    {
        c.buffer.assign ((size_t) size + 1, 0.0f);
        c.mask = size - 1;
        c.writeIndex = 0;
    }
    clear();
}

void Filter::clear() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        stage1[ch].clear();
        stage2[ch].clear();
        for (auto& band : formantBand[ch])
            band.clear();
        std::fill (comb[ch].buffer.begin(), comb[ch].buffer.end(), 0.0f);
        combDamp[ch] = 0.0f;
        std::fill (std::begin (ladder[ch]), std::end (ladder[ch]), 0.0f);
    }
}

void Filter::set (int newType, float cutoff, float resonance) noexcept
{
    // Without clearing, the new type would start from another type's integrator, ladder or comb
    // state. Resetting the cache forces coefficients even if the cutoff is unchanged.
    if (newType != type)
    {
        type = newType;
        coefficientCutoff = -1.0f;
        clear();
    }
    // Off and unknown types compute nothing; process and tick then pass the signal through
    // unchanged.
    if (type < lp12 || type > formant)
        return;

    const float fc = std::clamp (cutoff, 20.0f, kMaxCutoffRatio * sampleRate);
    const float r = std::clamp (resonance, 0.0f, 1.0f);
    // A held note with steady controls asks for the same coefficients block after block.
    if (fc == coefficientCutoff && r == coefficientResonance)
        return;
    coefficientCutoff = fc;
    coefficientResonance = r;

    // Both channels share the coefficients: compute them once.
    auto setBoth = [this] (SvfSection (&sections)[2], float frequency, float q) {
        sections[0].setCoefficients (frequency, q, sampleRate);
        sections[1].copyCoefficients (sections[0]);
    };

    switch (type)
    {
        case lp12:
        case bandPass:
        case highPass:
        case notch:
            // Resonance maps to Q quadratically: r = 0 gives 0.5, r = 0.5 gives 5, and r = 1 gives
            // 18.5.
            setBoth (stage1, fc, 0.5f + 18.0f * r * r);
            break;
        case lp24:
            // The first stage keeps a fixed low Q, so only the second stage resonates, up to Q
            // 12.54.
            setBoth (stage1, fc, 0.54f);
            setBoth (stage2, fc, 0.54f + 12.0f * r * r);
            break;
        case ladderType:
        {
            const float g = std::tan (kPi * fc / sampleRate);
            // ladderG is the one-pole coefficient that ladderStep applies in each of its four
            // stages; k reaches 4.1 at full resonance.
            ladderG = g / (1.0f + g);
            ladderK = 4.1f * r;
            break;
        }
        case combType:
            // The delay is one period of the cutoff, e.g. 48000 / 480 = 100 samples. It is capped
            // at mask − 4 so the read and its neighbour stay inside the line; feedback runs from
            // 0.2 to 0.97.
            combDelay = std::clamp (sampleRate / fc, 2.0f, static_cast<float> (comb[0].mask - 4));
            combFeedback = 0.2f + 0.77f * r;
            break;
        case formant:
        {
            // This maps 20 Hz to 20 kHz logarithmically onto 0 to 1; e.g. fc 632 gives about 4.98
            // / 9.97 ≈ 0.5. Cutoffs above 20 kHz are clamped to 1.
            const float z = std::clamp (std::log2 (fc / 20.0f) / std::log2 (1000.0f), 0.0f, 1.0f);
            double formants[3];
            vowelFormants (z, formants);
            for (int j = 0; j < 3; ++j)
            {
                auto& left = formantBand[0][j];
                auto& right = formantBand[1][j];
                left.setCoefficients (static_cast<float> (formants[j]), 4.0f + 16.0f * r, sampleRate);
                right.copyCoefficients (left);
            }
            break;
        }
        default:
            break;
    }
}

template <int Type>
float Filter::tickAs (int channel, float x) noexcept
{
    if constexpr (isSvfType (Type))
    {
        svfInPlace<Type> ([this, channel] (size_t j) -> SvfSection& { return sectionOf<Type> (*this, channel, j); }, x);
        return x;
    }
    else if constexpr (Type == ladderType)
        return ladderStep (ladder[channel], x, ladderG, ladderK);
    else if constexpr (Type == combType)
    {
        auto& c = comb[channel];
        // combStep writes the new sample at the current index, so the index advances only
        // afterwards.
        const float y = combStep (c.buffer.data(), c.writeIndex, c.mask, combDelay, combFeedback, combDamp[channel], x);
        c.writeIndex = (c.writeIndex + 1) & c.mask;
        return y;
    }
    else
        return x;
}

template <int Type, int kLanes>
KVARNEL_AVX2_CLONES void
Filter::processSvf (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept
{
    // The two channels of a section run as two lanes of one vector, and the filters of other
    // voices (of the same type) in the other lanes: one vector operation where there were up to
    // eight scalar ones, and independent voices in one dependency chain. The same results. The
    // states live in locals meanwhile, so that they stay in registers.
    using Lanes = LanesOf<kLanes>;
    constexpr size_t voices = kLanes / 2;
    constexpr size_t sections = Type == lp24 ? 2 : Type == formant ? 3 : 1;
    // Pointers for voices past count stay null; load reads only filter 0's sections for those
    // spare lanes.
    SvfSection* leftSections[sections][voices] {};
    SvfSection* rightSections[sections][voices] {};
    for (int v = 0; v < count; ++v)
        for (size_t j = 0; j < sections; ++j)
        {
            leftSections[j][v] = &sectionOf<Type> (*filters[v], 0, j);
            rightSections[j][v] = &sectionOf<Type> (*filters[v], 1, j);
        }

    SvfLanes<kLanes> svf[sections];
    for (size_t j = 0; j < sections; ++j)
        svf[j].load (leftSections[j], rightSections[j], count);

    for (int i = 0; i < n; ++i)
    {
        // Lanes of missing voices are fed zero, and their results are dropped.
        Lanes x {};
        for (int v = 0; v < count; ++v)
        {
            x[2 * v] = left[v][i];
            x[2 * v + 1] = right[v][i];
        }
        Lanes y = x;
        filterInPlace<Type, kLanes> (svf, y);
        for (int v = 0; v < count; ++v)
        {
            left[v][i] = y[2 * v];
            right[v][i] = y[2 * v + 1];
        }
    }

    // Only the integrator states go back to the filters; their coefficients are left as they were.
    for (size_t j = 0; j < sections; ++j)
        svf[j].store (leftSections[j], rightSections[j], count);
}

template <int Type>
void Filter::processSvfGroup (
    Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept
{
#if KVARNEL_X86
    // With AVX2, one to four filters fit in one vector and five to eight in two. Otherwise,
    // filters run in chunks of four: one or two go in 4 lanes, three or four in 8. For example,
    // count 7 runs as chunks of 4 and 3, both with 8 lanes.
    if (useAvx2)
        return count <= 4 ? processSvfAvx2<Type, 1> (filters, count, left, right, n)
                          : processSvfAvx2<Type, 2> (filters, count, left, right, n);
#endif
    for (int first = 0; first < count; first += 4)
    {
        const int some = std::min (4, count - first);
        if (some <= 2)
            processSvf<Type, 4> (filters + first, some, left + first, right + first, n);
        else
            processSvf<Type, 8> (filters + first, some, left + first, right + first, n);
    }
}

void Filter::processGroup (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept
{
    // filters[0] is read unconditionally, so count must be at least 1.
    const int type = filters[0]->type;
    bool same = true;
    for (int v = 1; v < count; ++v)
        same = same && filters[v]->type == type;
    if (same && isSvfType (type))
        return withType (
            type,
            [&] (auto t) {
                // The if constexpr guard keeps ladder and comb from being instantiated as
                // state-variable types.
                if constexpr (isSvfType (decltype (t)::value))
                    processSvfGroup<decltype (t)::value> (filters, count, left, right, n);
            },
            [] {});
#if KVARNEL_X86
    // Ladders, mixed types, and combs without AVX2 fall through to one process call per filter.
    if (same && type == combType && useAvx2)
        return count <= 4 ? processCombsAvx2<1> (filters, count, left, right, n)
                          : processCombsAvx2<2> (filters, count, left, right, n);
#endif
    for (int v = 0; v < count; ++v)
        filters[v]->process (left[v], right[v], n);
}

template <int Type>
void Filter::processAs (float* left, float* right, int n) noexcept
{
    if constexpr (isSvfType (Type))
    {
        Filter* self = this;
        // A single filter runs in 4 lanes, its left and right channels sharing one vector.
        processSvf<Type, 4> (&self, 1, &left, &right, n);
    }
    else if constexpr (Type == ladderType)
    {
        float s[2][4];
        // The eight ladder states (two channels of four poles) are held in locals during the loop
        // and copied back after it.
        std::copy (&ladder[0][0], &ladder[0][0] + 8, &s[0][0]);
        const float g = ladderG, k = ladderK;
        for (int i = 0; i < n; ++i)
        {
            left[i] = ladderStep (s[0], left[i], g, k);
            right[i] = ladderStep (s[1], right[i], g, k);
        }
        std::copy (&s[0][0], &s[0][0] + 8, &ladder[0][0]);
    }
    else if constexpr (Type == combType)
    {
        // Both channels' lines move in step (same write index, delay and length).
        float* lineL = comb[0].buffer.data();
        float* lineR = comb[1].buffer.data();
        const int mask = comb[0].mask;
        int w = comb[0].writeIndex;
        float dampL = combDamp[0], dampR = combDamp[1];
        const float delay = combDelay, feedback = combFeedback;
        for (int i = 0; i < n; ++i)
        {
            left[i] = combStep (lineL, w, mask, delay, feedback, dampL, left[i]);
            right[i] = combStep (lineR, w, mask, delay, feedback, dampR, right[i]);
            w = (w + 1) & mask;
        }
        comb[0].writeIndex = comb[1].writeIndex = w;
        combDamp[0] = dampL;
        combDamp[1] = dampR;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = tickAs<Type> (0, left[i]);
            right[i] = tickAs<Type> (1, right[i]);
        }
    }
}

float Filter::tick (int channel, float x) noexcept
{
    // Off and unknown types return the input sample unchanged.
    return withType (type, [&] (auto t) { return tickAs<decltype (t)::value> (channel, x); }, [x] { return x; });
}

void Filter::process (float* left, float* right, int n) noexcept
{
    withType (type, [&] (auto t) { processAs<decltype (t)::value> (left, right, n); }, [] {});
}
} // namespace tb
