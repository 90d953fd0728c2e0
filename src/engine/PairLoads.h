#pragma once

// Loads and shuffles of floats with AVX2 that several of the lanes' loops share.

#include "engine/Clones.h"

#if KVARNEL_X86
namespace tb
{
/** Two pairs of adjacent samples, one load each: first's pair low, second's high. */
__attribute__ ((target ("avx2"), always_inline)) inline __m128 twoPairs (const float* first, const float* second) noexcept
{
    return _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (first)),
                         reinterpret_cast<const __m64*> (second));
}

/** Eight pairs of adjacent samples, each read in one load from its own address and then
    unzipped: now[k] = at[k][0] and next[k] = at[k][1]. */
__attribute__ ((target ("avx2"), always_inline)) inline void
loadPairs (const float* const* at, __m256& now, __m256& next) noexcept
{
    const __m256 a = _mm256_set_m128 (twoPairs (at[4], at[5]), twoPairs (at[0], at[1])); // pairs 0, 1 | 4, 5
    const __m256 b = _mm256_set_m128 (twoPairs (at[6], at[7]), twoPairs (at[2], at[3])); // pairs 2, 3 | 6, 7
    now = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    next = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
}

/** Eight rows of eight floats transposed in registers: afterwards r[k] holds every row's k-th. */
__attribute__ ((target ("avx2"), always_inline)) inline void transpose8 (__m256* r) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}
} // namespace tb
#endif
