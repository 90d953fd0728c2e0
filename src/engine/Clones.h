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
