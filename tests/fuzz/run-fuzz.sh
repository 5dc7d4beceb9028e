#!/usr/bin/env bash
# Open-ended fuzzing for developers: builds the state fuzzer (build-fuzzer.sh) and runs
# it from the seeds for as long as asked, with a random seed each time. Exits non-zero
# when the fuzzer finds a crash, a broken check or a slow input; the input that caused
# it is left in the build directory (crash-*, timeout-*, slow-unit-*). Whatever it
# finds becomes a seed: fix the fault, then copy the input into tests/fuzz/seeds, so
# that the whole-suite run replays it from then on.
#   tests/fuzz/run-fuzz.sh [seconds]        default 60
# Environment: MORVELLE_FUZZ_BUILD_DIR (default build-fuzz), MORVELLE_FUZZ_JOBS (default 4).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${MORVELLE_FUZZ_BUILD_DIR:-$top/build-fuzz}")"
seconds="${1:-60}"

MORVELLE_JOBS="${MORVELLE_FUZZ_JOBS:-4}" "$top/tests/fuzz/build-fuzzer.sh" "$build"

# The corpus grows in the build directory; the committed seeds stay as they are.
# Leak checking is off (the component lives until exit); a small quarantine keeps the
# sanitizer from slowing each run down tenfold.
corpus="$build/fuzz-corpus"
mkdir -p "$corpus"
cd "$build"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=16}" \
    "$build/tests/fuzz/MorvelleStateFuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -dict="$top/tests/fuzz/xml.dict" -max_len=8192 -print_final_stats=1 "$corpus" "$top/tests/fuzz/seeds"
