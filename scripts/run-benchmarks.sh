#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test suite). Extra arguments
# go to Google Benchmark, e.g. --benchmark_filter=processChain
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-bench"

"$top/scripts/install-packages.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELLE_BUILD_TESTS=OFF -DMORVELLE_BUILD_BENCHMARKS=ON
cmake --build "$build" --target MorvelleBench
# One core: the figures are per core.
exec taskset -c 0 "$build/bench/MorvelleBench" --benchmark_min_time=0.5 "$@"
