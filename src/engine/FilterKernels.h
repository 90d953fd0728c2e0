#pragma once

// The filters' inner loops: the state-variable sections side by side in vector lanes, the
// AVX2 loops for many voices' filters at once, the comb and the ladder. Private to Filter.cpp.

#include "engine/Clones.h"
#include "engine/Filter.h"
#include "engine/PairLoads.h"
#include "engine/Saturation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tb::filterKernels
{
/** Float lanes side by side: left and right of one, two or four filters. */
template <int kLanes>
struct LaneVector;
template <>
struct LaneVector<4>
{
    using type = float __attribute__ ((vector_size (16)));
};
template <>
struct LaneVector<8>
{
    using type = float __attribute__ ((vector_size (32)));
};
template <int kLanes>
using LanesOf = typename LaneVector<kLanes>::type;

/** A state-variable section for the channels of up to kLanes / 2 filters at once: lanes 2v and
    2v + 1 hold filter v's left and right section (the left one's coefficients serve both). */
template <int kLanes>
struct SvfLanes
{
    using Lanes = LanesOf<kLanes>;
    Lanes ic1eq, ic2eq, k, a1, a2, a3; // set by load

    /** The sections of filters 0 … filters − 1 (at least one); spare lanes start silent with the
        first filter's coefficients. Written lane by lane into plain arrays and then taken up
        whole, which is cheaper than inserting into the vectors lane by lane. */
    void load (SvfSection* const* left, SvfSection* const* right, int filters) noexcept
    {
        alignas (32) float values[6][static_cast<size_t> (kLanes)];
        for (int v = 0; v < kLanes / 2; ++v)
        {
            const SvfSection& coefficients = *left[v < filters ? v : 0];
            for (int c = 0; c < 2; ++c)
            {
                const int lane = 2 * v + c;
                values[0][lane] = v < filters ? (c == 0 ? left : right)[v]->ic1eq : 0.0f;
                values[1][lane] = v < filters ? (c == 0 ? left : right)[v]->ic2eq : 0.0f;
                values[2][lane] = coefficients.k;
                values[3][lane] = coefficients.a1;
                values[4][lane] = coefficients.a2;
                values[5][lane] = coefficients.a3;
            }
        }
        std::memcpy (&ic1eq, values[0], sizeof (Lanes));
        std::memcpy (&ic2eq, values[1], sizeof (Lanes));
        std::memcpy (&k, values[2], sizeof (Lanes));
        std::memcpy (&a1, values[3], sizeof (Lanes));
        std::memcpy (&a2, values[4], sizeof (Lanes));
        std::memcpy (&a3, values[5], sizeof (Lanes));
    }

    void store (SvfSection* const* left, SvfSection* const* right, int filters) const noexcept
    {
        for (int v = 0; v < filters; ++v)
        {
            left[v]->ic1eq = ic1eq[2 * v];
            left[v]->ic2eq = ic2eq[2 * v];
            right[v]->ic1eq = ic1eq[2 * v + 1];
            right[v]->ic2eq = ic2eq[2 * v + 1];
        }
    }

    struct Outputs
    {
        Lanes low, band;
    };

    /** The same arithmetic as SvfSection::tick, lane by lane. */
    Outputs tick (const Lanes& x) noexcept
    {
        Outputs out;
        svfStep (x, ic1eq, ic2eq, a1, a2, a3, out.low, out.band);
        return out;
    }
};

/** A state-variable type's output in place of its input: the one formula of each type, for a
    single channel's sections (plain floats) and for lanes of many (vectors of them) alike.
    section (j) is the type's section j; each has tick (x), giving low and band, and its
    damping k. */
template <int Type, typename Sections, typename T>
void svfInPlace (Sections&& section, T& x) noexcept
{
    if constexpr (Type == Filter::lp12)
        x = section (0).tick (x).low;
    else if constexpr (Type == Filter::lp24)
        x = section (1).tick (section (0).tick (x).low).low;
    else if constexpr (Type == Filter::bandPass)
        x = 1.4f * section (0).tick (x).band;
    else if constexpr (Type == Filter::highPass)
    {
        const auto out = section (0).tick (x);
        x = x - section (0).k * out.band - out.low;
    }
    else if constexpr (Type == Filter::notch)
        x = x - section (0).k * section (0).tick (x).band;
    else
        x = 1.6f * (section (0).tick (x).band + 0.7f * section (1).tick (x).band + 0.45f * section (2).tick (x).band);
}

/** One sample through a type's sections: a vector of lanes becomes the filter's output. */
template <int Type, int kLanes>
void filterInPlace (SvfLanes<kLanes>* sections, LanesOf<kLanes>& x) noexcept
{
    svfInPlace<Type> ([sections] (size_t j) -> SvfLanes<kLanes>& { return sections[j]; }, x);
}

/** The comb's arithmetic for one sample, on a float or on a vector of lanes alike: the delayed
    value between its neighbours now and next at fraction f, the damping, what is written back
    to the line (with the feedback) and the output. */
template <typename T>
void combArithmetic (const T& now, const T& next, const T& f, T& damp, const T& x, const T& feedback, T& written, T& out) noexcept
{
    const T d = now + (next - now) * f;
    damp += (d - damp) * 0.6f;
    written = x + damp * feedback;
    out = (d + x) * 0.6f;
}

/** Where a filter type keeps section j of channel c. */
template <int Type>
SvfSection& sectionOf (Filter& f, int channel, size_t j) noexcept
{
    if constexpr (Type == Filter::formant)
        return f.formantBand[channel][j];
    else
        return j == 0 ? f.stage1[channel] : f.stage2[channel];
}

/** Calls body with a filter type as a compile-time constant (std::integral_constant), or
    otherwise for off and anything unknown: the one place the running type picks its code. */
template <typename Body, typename Otherwise>
decltype (auto) withType (int type, Body&& body, Otherwise&& otherwise)
{
    switch (type)
    {
        case Filter::lp12:
            return body (std::integral_constant<int, Filter::lp12> {});
        case Filter::lp24:
            return body (std::integral_constant<int, Filter::lp24> {});
        case Filter::bandPass:
            return body (std::integral_constant<int, Filter::bandPass> {});
        case Filter::highPass:
            return body (std::integral_constant<int, Filter::highPass> {});
        case Filter::notch:
            return body (std::integral_constant<int, Filter::notch> {});
        case Filter::ladderType:
            return body (std::integral_constant<int, Filter::ladderType> {});
        case Filter::combType:
            return body (std::integral_constant<int, Filter::combType> {});
        case Filter::formant:
            return body (std::integral_constant<int, Filter::formant> {});
        default:
            return otherwise();
    }
}

#if KVARNEL_X86

/** Samples done … done + m − 1 (m ≤ 8) of eight rows as eight vectors, one per sample, lane k
    from row k; a missing row (null) reads silence, samples past m are zero. */
__attribute__ ((target ("avx2"), always_inline)) inline void
takeUpSamples (float* const* rows, int done, int m, __m256* lanes) noexcept
{
    for (int k = 0; k < 8; ++k)
    {
        if (rows[k] != nullptr && m == 8)
            lanes[k] = _mm256_loadu_ps (rows[k] + done);
        else
        {
            alignas (32) float part[8] {};
            if (rows[k] != nullptr)
                std::copy (rows[k] + done, rows[k] + done + m, part);
            lanes[k] = _mm256_load_ps (part);
        }
    }
    transpose8 (lanes);
}

/** The reverse of takeUpSamples: the vectors' m samples back into the rows that exist. */
__attribute__ ((target ("avx2"), always_inline)) inline void
giveBackSamples (__m256* lanes, int done, int m, float* const* rows) noexcept
{
    transpose8 (lanes);
    for (int k = 0; k < 8; ++k)
    {
        if (rows[k] == nullptr)
            continue;
        if (m == 8)
            _mm256_storeu_ps (rows[k] + done, lanes[k]);
        else
        {
            alignas (32) float part[8];
            _mm256_store_ps (part, lanes[k]);
            std::copy (part, part + m, rows[k] + done);
        }
    }
}

/** Up to eight state-variable filters of one type with AVX2: four to a vector (left and right
    side by side), and past four a second vector whose chains overlap the first's. Eight samples
    of every channel are transposed in registers into eight vectors of lanes and back, where the
    plain loop gathers and scatters lane by lane each sample. The same arithmetic per lane. */
template <int Type, int kVectors>
__attribute__ ((target ("avx2"))) void
processSvfAvx2 (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept
{
    using Lanes = LanesOf<8>;
    constexpr size_t sections = Type == Filter::lp24 ? 2 : Type == Filter::formant ? 3 : 1;
    constexpr auto vectors = static_cast<size_t> (kVectors);
    constexpr size_t voices = 4 * vectors;
    SvfSection* leftSections[sections][voices]; // set up to the count
    SvfSection* rightSections[sections][voices];
    for (int v = 0; v < count; ++v)
        for (size_t j = 0; j < sections; ++j)
        {
            leftSections[j][v] = &sectionOf<Type> (*filters[v], 0, j);
            rightSections[j][v] = &sectionOf<Type> (*filters[v], 1, j);
        }
    // A second vector is used only past four filters, so every vector holds at least one.
    SvfLanes<8> svf[vectors][sections];
    for (size_t g = 0; g < vectors; ++g)
        for (size_t j = 0; j < sections; ++j)
            svf[g][j].load (leftSections[j] + 4 * g, rightSections[j] + 4 * g, std::min (4, count - 4 * (int) g));

    // Row 2k of a vector is voice k's left channel, row 2k + 1 its right; voices past the
    // count read silence and are not written.
    float* rows[vectors][8] {};
    for (int v = 0; v < count; ++v)
    {
        rows[v / 4][2 * (v % 4)] = left[v];
        rows[v / 4][2 * (v % 4) + 1] = right[v];
    }

    for (int done = 0; done < n; done += 8)
    {
        const int m = std::min (8, n - done);
        __m256 lanes[vectors][8];
        for (size_t g = 0; g < vectors; ++g)
            takeUpSamples (rows[g], done, m, lanes[g]);
        for (int s = 0; s < m; ++s)
            for (size_t g = 0; g < vectors; ++g)
            {
                Lanes x = lanes[g][s];
                filterInPlace<Type, 8> (svf[g], x);
                lanes[g][s] = x;
            }
        for (size_t g = 0; g < vectors; ++g)
            giveBackSamples (lanes[g], done, m, rows[g]);
    }

    for (size_t g = 0; g < vectors; ++g)
        for (size_t j = 0; j < sections; ++j)
            svf[g][j].store (leftSections[j] + 4 * g, rightSections[j] + 4 * g, std::min (4, count - 4 * (int) g));
}

/** Up to eight combs with AVX2: both lines of four voices to a vector, and past four a second
    vector beside the first. The lanes read their lines by eight index pairs (the mirrored
    sample makes each pair one load) and write them lane by lane; the damping, feedback and
    output are the plain loop's arithmetic on vectors. */
template <int kVectors>
__attribute__ ((target ("avx2"))) void
processCombsAvx2 (Filter* const* filters, int count, float* const* left, float* const* right, int n) noexcept
{
    constexpr auto vectors = static_cast<size_t> (kVectors);
    // Lane 2k of a vector is voice k's left line, 2k + 1 its right. Lanes past the count follow
    // the first filter, reading only: their rows are null and nothing of them is written.
    float* lines[vectors][8];
    float* rows[vectors][8];
    alignas (32) int32_t write[vectors][8], masks[vectors][8];
    alignas (32) float delays[vectors][8], feedbacks[vectors][8], damps[vectors][8];
    for (size_t g = 0; g < vectors; ++g)
        for (int k = 0; k < 8; ++k)
        {
            const int v = 4 * static_cast<int> (g) + k / 2, channel = k % 2;
            const bool own = v < count;
            Filter& f = *filters[own ? v : 0];
            lines[g][k] = f.comb[channel].buffer.data();
            rows[g][k] = own ? (channel == 0 ? left : right)[v] : nullptr;
            write[g][k] = f.comb[0].writeIndex;
            masks[g][k] = f.comb[0].mask;
            delays[g][k] = f.combDelay;
            feedbacks[g][k] = f.combFeedback;
            damps[g][k] = f.combDamp[channel];
        }
    __m256i w[vectors], mask[vectors];
    __m256 delay[vectors], feedback[vectors], damp[vectors];
    for (size_t g = 0; g < vectors; ++g)
    {
        w[g] = _mm256_load_si256 (reinterpret_cast<const __m256i*> (write[g]));
        mask[g] = _mm256_load_si256 (reinterpret_cast<const __m256i*> (masks[g]));
        delay[g] = _mm256_load_ps (delays[g]);
        feedback[g] = _mm256_load_ps (feedbacks[g]);
        damp[g] = _mm256_load_ps (damps[g]);
    }
    const __m256i one = _mm256_set1_epi32 (1);

    for (int done = 0; done < n; done += 8)
    {
        const int m = std::min (8, n - done);
        __m256 signal[vectors][8];
        for (size_t g = 0; g < vectors; ++g)
            takeUpSamples (rows[g], done, m, signal[g]);
        for (int s = 0; s < m; ++s)
            for (size_t g = 0; g < vectors; ++g)
            {
                const __m256 x = signal[g][s];
                const __m256 position = _mm256_sub_ps (_mm256_cvtepi32_ps (w[g]), delay[g]);
                const __m256 floorPosition = _mm256_floor_ps (position);
                const __m256 f = _mm256_sub_ps (position, floorPosition);
                alignas (32) int32_t at[8];
                _mm256_store_si256 (reinterpret_cast<__m256i*> (at),
                                    _mm256_and_si256 (_mm256_cvttps_epi32 (floorPosition), mask[g]));
                const float* pairs[8];
                for (int k = 0; k < 8; ++k)
                    pairs[k] = lines[g][k] + at[k];
                __m256 now, next;
                loadPairs (pairs, now, next);
                __m256 writtenLanes, y;
                combArithmetic (now, next, f, damp[g], x, feedback[g], writtenLanes, y);
                alignas (32) float written[8];
                _mm256_store_ps (written, writtenLanes);
                _mm256_store_si256 (reinterpret_cast<__m256i*> (at), w[g]);
                for (int k = 0; k < 8; ++k)
                    if (rows[g][k] != nullptr)
                        Filter::Comb::writeAt (lines[g][k], at[k], masks[g][k], written[k]);
                w[g] = _mm256_and_si256 (_mm256_add_epi32 (w[g], one), mask[g]);
                signal[g][s] = y;
            }
        for (size_t g = 0; g < vectors; ++g)
            giveBackSamples (signal[g], done, m, rows[g]);
    }

    for (size_t g = 0; g < vectors; ++g)
    {
        _mm256_store_si256 (reinterpret_cast<__m256i*> (write[g]), w[g]);
        _mm256_store_ps (damps[g], damp[g]);
    }
    for (int v = 0; v < count; ++v)
    {
        Filter& f = *filters[v];
        const auto g = static_cast<size_t> (v / 4);
        const int k = 2 * (v % 4);
        f.comb[0].writeIndex = f.comb[1].writeIndex = write[g][k];
        f.combDamp[0] = damps[g][k];
        f.combDamp[1] = damps[g][k + 1];
    }
}
#endif

/** One sample of one comb line at write index w (left where it is): read between the two
    samples the delay falls between, then the shared arithmetic. */
inline float combStep (float* line, int w, int mask, float delay, float feedback, float& damp, float x) noexcept
{
    const float position = static_cast<float> (w) - delay;
    const float floorPosition = std::floor (position);
    const int i0 = static_cast<int> (floorPosition) & mask;
    const int i1 = (i0 + 1) & mask;
    const float f = position - floorPosition;
    float written, y;
    combArithmetic (line[i0], line[i1], f, damp, x, feedback, written, y);
    Filter::Comb::writeAt (line, w, mask, written);
    return y;
}

/** One sample of the four-pole ladder: saturated input with feedback k, four one-pole stages
    of coefficient g, output made up for the feedback's loss. */
inline float ladderStep (float* state, float x, float g, float k) noexcept
{
    float y = saturate (x - k * state[3]);
    for (int stage = 0; stage < 4; ++stage)
    {
        const float v = (y - state[stage]) * g;
        y = state[stage] + v;
        state[stage] = y + v;
    }
    return y * (1.0f + 0.35f * k);
}
} // namespace tb::filterKernels
