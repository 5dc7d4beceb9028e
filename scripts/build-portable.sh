#!/usr/bin/env bash
# Configures and builds the unit tests with the standard C++ code paths forced on
# GCC/Clang (the ones other compilers, such as a JUCE 8 Windows build's, take);
# test-all.sh then runs them, golden outputs included. Only the unit-test program
# is built; the
# framework's modules are compiled with the same flags as in build-tests, so
# with ccache they come from that build's objects.
# Usage: build-portable.sh [build-dir]   (default: build-portable)
# MORVELLE_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$top/build-portable}")"
jobs="${MORVELLE_JOBS:-$(nproc)}"

# With ccache, paths inside the checkout are hashed relative to it, so
# another clone (a CI run) reuses the cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DMORVELLE_BUILD_TESTS=ON \
    -DMORVELLE_BUILD_BENCHMARKS=OFF \
    -DMORVELLE_PORTABLE_SIMD=ON \
    "${launcher[@]}"
cmake --build "$build" --target MorvelleTests -j "$jobs"
