#pragma once

/** The one switch between the GCC/Clang language extensions (vector types,
    per-function instruction sets, CPU builtins, always_inline, __restrict) and
    the standard C++ that every other compiler builds. Building with
    MORVELLE_PORTABLE_SIMD=1 takes the standard path on GCC/Clang too, so that
    path is compiled and tested here. */
#ifndef MORVELLE_PORTABLE_SIMD
#define MORVELLE_PORTABLE_SIMD 0
#endif

#if defined(__GNUC__) && ! MORVELLE_PORTABLE_SIMD
#define MORVELLE_GNU_EXTENSIONS 1
#define MORVELLE_ALWAYS_INLINE [[gnu::always_inline]] inline
#define MORVELLE_RESTRICT __restrict
#else
#define MORVELLE_GNU_EXTENSIONS 0
#define MORVELLE_ALWAYS_INLINE inline
#define MORVELLE_RESTRICT
#endif
