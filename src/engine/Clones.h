#pragma once

/** Marks a hot loop to be built twice, with AVX2 and without, the one to run picked when the
    program loads (GCC; clang does not clone templates). Not under ThreadSanitizer: the pick
    happens before the sanitizer is up, and its instrumented code crashes there. */
#if defined(__GNUC__) && ! defined(__clang__) && (defined(__x86_64__) || defined(__i386__))                            \
    && ! defined(__SANITIZE_THREAD__)
#define KVARNEL_AVX2_CLONES __attribute__ ((target_clones ("avx2", "default")))
#else
#define KVARNEL_AVX2_CLONES
#endif

#if defined(__x86_64__) || defined(__i386__)
#define KVARNEL_X86 1
#include <immintrin.h>

namespace tb
{
/** Whether the loops written with AVX2's intrinsics run: found once, when the program loads, by
    whether the processor has AVX2, so that the audio thread only reads it. Tests turn it off to
    compare those loops with the plain ones. */
inline bool useAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace tb
#else
#define KVARNEL_X86 0
#endif
