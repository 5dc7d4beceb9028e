#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the test suite): the processor
# called directly (MorvelleBench) and the built VST3 bundle through the
# framework's VST3 hosting (MorvelleHostedBench), on the same core in turn,
# then prints both chain figures side by side. Extra arguments go to Google
# Benchmark, e.g. --benchmark_filter=processChain
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-bench"
core="${MORVELLE_BENCH_CORE:-0}"

"$top/scripts/install-packages.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELLE_BUILD_TESTS=OFF -DMORVELLE_BUILD_BENCHMARKS=ON
cmake --build "$build" --target MorvelleBench MorvelleHostedBench

out="$build/bench/results"
mkdir -p "$out"
# One core: the figures are per core.
taskset -c "$core" "$build/bench/MorvelleBench" --benchmark_min_time=0.5 \
    --benchmark_out="$out/direct.json" --benchmark_out_format=json "$@"
taskset -c "$core" "$build/bench/MorvelleHostedBench_artefacts/Release/MorvelleHostedBench" --benchmark_min_time=0.5 \
    --benchmark_out="$out/hosted.json" --benchmark_out_format=json "$@"

bash "$top/scripts/compare-chain-benchmarks.sh" "$out/direct.json" "$out/hosted.json"
