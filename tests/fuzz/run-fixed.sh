#!/usr/bin/env bash
# The whole-suite fuzz step, the same on every run: replays every committed seed, then
# runs a fixed number of mutations from a fixed random seed. What it adds to the corpus
# goes to a fresh directory, so the next run starts from the same inputs.
# Usage: run-fixed.sh <fuzzer> <seeds dir> <work dir> <seed> <runs> <timeout seconds>
set -euo pipefail
fuzzer="$(realpath "$1")" seeds="$(realpath "$2")" work="$(realpath -m "$3")" seed="$4" runs="$5" timeout="$6"
dict="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/xml.dict"

rm -rf "$work"
mkdir -p "$work/corpus"
cd "$work"
# -timeout is per input: far above what any input takes under the sanitizer, so that
# only a real stall fails, however busy the machine. The dictionary holds XML markup
# tokens; the fuzz target skips inputs over 8192 bytes, so mutations stay within them.
ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=16" \
    "$fuzzer" -seed="$seed" -runs="$runs" -timeout="$timeout" -rss_limit_mb=4096 \
    -dict="$dict" -max_len=8192 -print_final_stats=1 "$work/corpus" "$seeds"
