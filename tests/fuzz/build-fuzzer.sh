#!/usr/bin/env bash
# Configures a clang build of its own for the state fuzzer and builds the fuzzer, the
# only thing that tree needs. Its CTest test replays the seeds and runs a fixed number
# of mutations from a fixed seed (tests/fuzz/CMakeLists.txt).
# Usage: build-fuzzer.sh [build-dir]   (default: build-fuzz)
# MORVELLE_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${1:-$top/build-fuzz}")"
jobs="${MORVELLE_JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVELLE_FUZZ=ON -DMORVELLE_BUILD_TESTS=OFF -DMORVELLE_BUILD_BENCHMARKS=OFF -DMORVELLE_LTO=OFF \
    "${launcher[@]}"
cmake --build "$build" --target MorvelleStateFuzzer -j "$jobs"
