#pragma once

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
} // namespace tb
#endif
