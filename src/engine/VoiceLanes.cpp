// The loops that run over many lanes at once: the phases of every chamber copy and hub, and
// the table reads. Each has a plain loop and, for processors with AVX2, one written with its
// intrinsics; both give the same bits, lane by lane and sample by sample.

#include "engine/VoiceLanes.h"

#include "engine/Clones.h"
#include "engine/PairLoads.h"

#include <algorithm>
#include <cmath>

namespace tb
{
namespace
{
constexpr int kControlBlock = Synth::kControlBlock;

/** Advances every lane's phase by n samples into its row. The lanes (the unison copies of
    every chamber of every voice) run side by side, eight at a time, so that their recurrences
    overlap instead of waiting one after the other; a group's spare lanes advance by zero into
    spare rows. */
void advancePhasesPlain (const ChamberLanes& lanes, int n) noexcept
{
    constexpr int kGroup = 8;
    for (int first = 0; first < lanes.count; first += kGroup)
    {
        const int count = std::min (kGroup, lanes.count - first);
        double phase[kGroup] {}, increment[kGroup] {};
        for (int k = 0; k < count; ++k)
        {
            phase[k] = lanes.phases[first + k];
            increment[k] = lanes.increments[first + k];
        }
        float (*rows)[kControlBlock] = lanes.rows + first;
        for (int s = 0; s < n; ++s)
            for (int k = 0; k < kGroup; ++k)
            {
                // The fractional part, also for an increment of a cycle or more; phases are
                // never negative, so truncation is floor.
                double q = phase[k] + increment[k];
                q -= std::trunc (q);
                phase[k] = q;
                rows[k][s] = static_cast<float> (q);
            }
        for (int k = 0; k < count; ++k)
            lanes.phases[first + k] = phase[k];
    }
}

#if KVARNEL_X86
/** One sample of four lanes: each phase moves on by its increment and keeps its fraction. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256d nextPhases (__m256d& phase,
                                                                           const __m256d& increment) noexcept
{
    const __m256d q = _mm256_add_pd (phase, increment);
    phase = _mm256_sub_pd (q, _mm256_round_pd (q, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    return phase;
}
#endif

/** Advances every voice's hub phase by n samples into its row. Phases are never negative, so
    taking the integer part away only once a phase reaches a cycle leaves the others as they are
    and is the same as always taking it away, as the vector version does. */
void advanceHubsPlain (const HubLanes& hubs, int n) noexcept
{
    for (int k = 0; k < hubs.count; ++k)
    {
        double h = hubs.phases[k];
        for (int s = 0; s < n; ++s)
        {
            h += hubs.increments[k];
            if (h >= 1.0)
                h -= std::floor (h);
            hubs.rows[k][s] = h;
        }
        hubs.phases[k] = h;
    }
}

#if KVARNEL_X86
/** Two samples of four hub lanes into their rows. */
__attribute__ ((target ("avx2"), always_inline)) inline void
twoHubSamples (__m256d& phase, const __m256d& increment, double* const* rows, int s) noexcept
{
    const __m256d now = nextPhases (phase, increment);
    const __m256d next = nextPhases (phase, increment);
    const __m256d even = _mm256_unpacklo_pd (now, next); // lanes 0 and 2 at both samples
    const __m256d odd = _mm256_unpackhi_pd (now, next);  // lanes 1 and 3
    _mm_storeu_pd (rows[0] + s, _mm256_castpd256_pd128 (even));
    _mm_storeu_pd (rows[1] + s, _mm256_castpd256_pd128 (odd));
    _mm_storeu_pd (rows[2] + s, _mm256_extractf128_pd (even, 1));
    _mm_storeu_pd (rows[3] + s, _mm256_extractf128_pd (odd, 1));
}

/** The chambers' and hubs' phases with AVX2: four lanes to a vector, kVectors vectors of
    chamber lanes side by side, and as many of the hubs beside the first group of them. Each
    sample's recurrence is a chain of three operations; independent chains keep the processor
    busy meanwhile, while spare lanes would only cost. Two samples of a vector's lanes are
    interleaved in registers so that each row takes them in one store, where the plain loops
    store sample by sample into rows apart. The same arithmetic, so the same phases. */
template <int kVectors>
__attribute__ ((target ("avx2"))) void advanceLanesAvx2 (const ChamberLanes& lanes, const HubLanes& hubs, int n) noexcept
{
    constexpr int kGroup = 4 * kVectors;
    const auto size = static_cast<size_t> (kGroup);

    alignas (32) double hubPhase[size] {}, hubIncrement[size] {};
    alignas (32) double spare[kControlBlock];
    double* hubOut[size];
    for (int k = 0; k < kGroup; ++k)
    {
        hubPhase[k] = k < hubs.count ? hubs.phases[k] : 0.0;
        hubIncrement[k] = k < hubs.count ? hubs.increments[k] : 0.0;
        hubOut[k] = k < hubs.count ? hubs.rows[k] : spare;
    }
    __m256d h[size / 4], hd[size / 4];
    for (int g = 0; g < kVectors; ++g)
    {
        h[g] = _mm256_load_pd (hubPhase + 4 * g);
        hd[g] = _mm256_load_pd (hubIncrement + 4 * g);
    }

    // The first group always runs, for the hubs, even without chamber lanes (its spare rows exist).
    for (int first = 0; first == 0 || first < lanes.count; first += kGroup)
    {
        const bool withHubs = first == 0;
        const int count = std::clamp (lanes.count - first, 0, kGroup);
        alignas (32) double phase[size] {}, increment[size] {};
        std::copy (lanes.phases + first, lanes.phases + first + count, phase);
        std::copy (lanes.increments + first, lanes.increments + first + count, increment);
        __m256d p[size / 4], d[size / 4];
        for (int g = 0; g < kVectors; ++g)
        {
            p[g] = _mm256_load_pd (phase + 4 * g);
            d[g] = _mm256_load_pd (increment + 4 * g);
        }
        float (*rows)[kControlBlock] = lanes.rows + first;

        int s = 0;
        for (; s + 2 <= n; s += 2)
        {
            for (int g = 0; g < kVectors; ++g)
            {
                const __m128 now = _mm256_cvtpd_ps (nextPhases (p[g], d[g]));
                const __m128 next = _mm256_cvtpd_ps (nextPhases (p[g], d[g]));
                const __m128 low = _mm_unpacklo_ps (now, next);  // lanes 0 and 1
                const __m128 high = _mm_unpackhi_ps (now, next); // lanes 2 and 3
                float (*four)[kControlBlock] = rows + 4 * g;
                _mm_storel_pi (reinterpret_cast<__m64*> (&four[0][s]), low);
                _mm_storeh_pi (reinterpret_cast<__m64*> (&four[1][s]), low);
                _mm_storel_pi (reinterpret_cast<__m64*> (&four[2][s]), high);
                _mm_storeh_pi (reinterpret_cast<__m64*> (&four[3][s]), high);
            }
            if (withHubs)
                for (int g = 0; g < kVectors; ++g)
                    twoHubSamples (h[g], hd[g], hubOut + 4 * g, s);
        }
        for (; s < n; ++s)
        {
            for (int g = 0; g < kVectors; ++g)
            {
                alignas (16) float values[4];
                _mm_store_ps (values, _mm256_cvtpd_ps (nextPhases (p[g], d[g])));
                for (int k = 0; k < 4; ++k)
                    rows[4 * g + k][s] = values[k];
            }
            if (withHubs)
                for (int g = 0; g < kVectors; ++g)
                {
                    alignas (32) double values[4];
                    _mm256_store_pd (values, nextPhases (h[g], hd[g]));
                    for (int k = 0; k < 4; ++k)
                        hubOut[4 * g + k][s] = values[k];
                }
        }

        for (int g = 0; g < kVectors; ++g)
            _mm256_store_pd (phase + 4 * g, p[g]);
        std::copy (phase, phase + count, lanes.phases + first);
    }

    for (int g = 0; g < kVectors; ++g)
        _mm256_store_pd (hubPhase + 4 * g, h[g]);
    std::copy (hubPhase, hubPhase + hubs.count, hubs.phases);
}
#endif

/** The table reads as plain loops: the one part of a chamber that does not vectorise by itself. */
KVARNEL_AVX2_CLONES void
readFramesPlain (const FrameRead& frames, const int* index, const float* fraction, float* read, int n) noexcept
{
    const float* f0 = frames.frame0;
    const float* f1 = frames.frame1;
    const float t = frames.weight;
    const int mask = frames.length - 1;
    if (t == 0.0f)
    {
        // On a frame exactly (as at position 0 or 1): the next frame has weight zero.
        for (int s = 0; s < n; ++s)
        {
            const int i0 = index[s];
            const int i1 = (i0 + 1) & mask;
            read[s] = f0[i0] + (f0[i1] - f0[i0]) * fraction[s];
        }
    }
    else
    {
        for (int s = 0; s < n; ++s)
        {
            const int i0 = index[s];
            const int i1 = (i0 + 1) & mask;
            const float u = fraction[s];
            const float a = f0[i0] + (f0[i1] - f0[i0]) * u;
            const float b = f1[i0] + (f1[i1] - f1[i0]) * u;
            read[s] = a + (b - a) * t;
        }
    }
}

#if KVARNEL_X86
/** Eight samples of a level and the eight after them. At the cycle's last index the second
    value of a pair lies past the level (the bank keeps one readable sample past its end) and is
    replaced by the cycle's first. */
__attribute__ ((target ("avx2"), always_inline)) inline void
readLevel (const float* level, const int* index, __m256i wrapped, __m256& now, __m256& next) noexcept
{
    const float* at[8];
    for (int k = 0; k < 8; ++k)
        at[k] = level + index[k];
    loadPairs (at, now, next);
    next = _mm256_blendv_ps (next, _mm256_set1_ps (level[0]), _mm256_castsi256_ps (wrapped));
}

/** readFramesPlain with AVX2, eight samples at a time; the same arithmetic. */
__attribute__ ((target ("avx2"))) void
readFramesAvx2 (const FrameRead& frames, const int* index, const float* fraction, float* read, int n) noexcept
{
    const float* f0 = frames.frame0;
    const float* f1 = frames.frame1;
    const float t = frames.weight;
    const int mask = frames.length - 1;
    const __m256i last = _mm256_set1_epi32 (mask);
    const __m256 weight = _mm256_set1_ps (t);
    int s = 0;
    for (; s + 8 <= n; s += 8)
    {
        const __m256i wrapped =
            _mm256_cmpeq_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (index + s)), last);
        const __m256 u = _mm256_loadu_ps (fraction + s);
        __m256 now, next;
        readLevel (f0, index + s, wrapped, now, next);
        __m256 a = _mm256_add_ps (now, _mm256_mul_ps (_mm256_sub_ps (next, now), u));
        if (t != 0.0f)
        {
            readLevel (f1, index + s, wrapped, now, next);
            const __m256 b = _mm256_add_ps (now, _mm256_mul_ps (_mm256_sub_ps (next, now), u));
            a = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), weight));
        }
        _mm256_storeu_ps (read + s, a);
    }
    if (s < n)
        readFramesPlain (frames, index + s, fraction + s, read + s, n - s);
}
#endif

/** The fine read's kernel: eight points, a polynomial of degree five between each two, smooth
    in value and slope, and a sum of one at every place. Its coefficients, lowest power first,
    are least squares: the images of content below an eighth of the sample rate as small as
    they can be (126 dB down at worst), with the content itself kept within 0.001 dB. Piece k
    weighs the samples k + u and k + 1 − u places away, for u in [0, 1). */
constexpr float kFineKernel[4][6] = {
    { 0.98373304f, 0.0f, -3.1237239f, 5.2504148f, -5.2176730f, 2.1197819f },
    { 0.012532784f, -0.76798598f, 1.8556926f, -2.9923662f, 3.2347274f, -1.3480396f },
    { -0.0054390242f, 0.16501210f, -0.47990863f, 1.0156813f, -1.1985869f, 0.50428090f },
    { 0.0010397206f, -0.020704440f, 0.072530600f, -0.17263951f, 0.20530637f, -0.085532745f },
};
constexpr int kFinePoints = 8;

inline float finePiece (int k, float u) noexcept
{
    const float* c = kFineKernel[k];
    return c[0] + u * (c[1] + u * (c[2] + u * (c[3] + u * (c[4] + u * c[5]))));
}

/** The eight weights of a block's places, tap by tap: samples 3 before the place's index to 4
    after it. */
KVARNEL_AVX2_CLONES void fineWeights (const float* fraction, float (*weights)[kControlBlock], int n) noexcept
{
    for (int s = 0; s < n; ++s)
    {
        const float u = fraction[s];
        const float v = 1.0f - u;
        weights[0][s] = finePiece (3, u);
        weights[1][s] = finePiece (2, u);
        weights[2][s] = finePiece (1, u);
        weights[3][s] = finePiece (0, u);
        weights[4][s] = finePiece (0, v);
        weights[5][s] = finePiece (1, v);
        weights[6][s] = finePiece (2, v);
        weights[7][s] = finePiece (3, v);
    }
}

/** The fine read as plain loops, tap after tap. */
void readFramesFinePlain (const FrameRead& frames,
                          const int* index,
                          const float (*weights)[kControlBlock],
                          float* read,
                          int n) noexcept
{
    const float* f0 = frames.frame0;
    const float* f1 = frames.frame1;
    const float t = frames.weight;
    for (int s = 0; s < n; ++s)
    {
        const float* a = f0 + index[s] - kFinePadBefore;
        const float* b = f1 + index[s] - kFinePadBefore;
        float sum = 0.0f;
        for (int j = 0; j < kFinePoints; ++j)
            sum += weights[j][s] * (a[j] + (b[j] - a[j]) * t);
        read[s] = sum;
    }
}

#if KVARNEL_X86

/** readFramesFinePlain with AVX2: each place's eight samples in one load, eight places turned
    into eight taps, each tap's weights applied to all of them at once. The same arithmetic in
    the same order, so the same reads. */
__attribute__ ((target ("avx2"))) void readFramesFineAvx2 (const FrameRead& frames,
                                                           const int* index,
                                                           const float (*weights)[kControlBlock],
                                                           float* read,
                                                           int n) noexcept
{
    const float* f0 = frames.frame0 - kFinePadBefore;
    const float* f1 = frames.frame1 - kFinePadBefore;
    const float t = frames.weight;
    const __m256 weight = _mm256_set1_ps (t);
    int s = 0;
    for (; s + 8 <= n; s += 8)
    {
        __m256 rows[8];
        for (int k = 0; k < 8; ++k)
        {
            const __m256 a = _mm256_loadu_ps (f0 + index[s + k]);
            const __m256 b = _mm256_loadu_ps (f1 + index[s + k]);
            rows[k] = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (b, a), weight));
        }
        transpose8 (rows);
        __m256 sum = _mm256_setzero_ps();
        for (int j = 0; j < kFinePoints; ++j)
            sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_loadu_ps (weights[j] + s), rows[j]));
        _mm256_storeu_ps (read + s, sum);
    }
    if (s < n)
    {
        float rest[kFinePoints][kControlBlock];
        for (int j = 0; j < kFinePoints; ++j)
            std::copy (weights[j] + s, weights[j] + n, rest[j]);
        readFramesFinePlain (frames, index + s, rest, read + s, n - s);
    }
}
#endif
} // namespace

void readFramesFine (const FrameRead& frames, const int* index, const float* fraction, float* read, int n) noexcept
{
    float weights[kFinePoints][kControlBlock];
    fineWeights (fraction, weights, n);
#if KVARNEL_X86
    if (useAvx2)
        return readFramesFineAvx2 (frames, index, weights, read, n);
#endif
    readFramesFinePlain (frames, index, weights, read, n);
}

void advanceLanes (const ChamberLanes& lanes, const HubLanes& hubs, int n) noexcept
{
#if KVARNEL_X86
    if (useAvx2)
    {
        // As many vectors as the hubs or the chamber lanes fill, up to four.
        switch ((std::max (std::min (lanes.count, 16), hubs.count) + 3) / 4)
        {
            case 0:
            case 1:
                return advanceLanesAvx2<1> (lanes, hubs, n);
            case 2:
                return advanceLanesAvx2<2> (lanes, hubs, n);
            case 3:
                return advanceLanesAvx2<3> (lanes, hubs, n);
            default:
                return advanceLanesAvx2<4> (lanes, hubs, n);
        }
    }
#endif
    advancePhasesPlain (lanes, n);
    advanceHubsPlain (hubs, n);
}

void readFrames (const FrameRead& frames, const int* index, const float* fraction, float* read, int n) noexcept
{
#if KVARNEL_X86
    if (useAvx2)
        return readFramesAvx2 (frames, index, fraction, read, n);
#endif
    readFramesPlain (frames, index, fraction, read, n);
}
} // namespace tb
