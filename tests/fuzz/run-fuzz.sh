#!/usr/bin/env bash
# Builds the state fuzzer with clang in its own build directory and runs it from the
# seeds for a bounded time. Exits non-zero when the fuzzer finds a crash or a broken
# check; the input that caused it is left in the build directory (crash-*).
#   tests/fuzz/run-fuzz.sh [seconds]        default 60
# Environment: MORVELLE_FUZZ_BUILD_DIR (default build-fuzz), MORVELLE_FUZZ_JOBS (default 4).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${MORVELLE_FUZZ_BUILD_DIR:-$top/build-fuzz}"
seconds="${1:-60}"
launcher=()
command -v ccache > /dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVELLE_FUZZ=ON -DMORVELLE_BUILD_TESTS=OFF -DMORVELLE_BUILD_BENCHMARKS=OFF -DMORVELLE_LTO=OFF \
    "${launcher[@]}"
cmake --build "$build" --target MorvelleStateFuzzer -j "${MORVELLE_FUZZ_JOBS:-4}"

# The corpus grows in the build directory; the committed seeds stay as they are.
# Leak checking is off (the component lives until exit); a small quarantine keeps the
# sanitizer from slowing each run down tenfold.
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
cd "$build"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=16}" \
    "$build/tests/fuzz/MorvelleStateFuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 "$corpus" "$top/tests/fuzz/seeds"
