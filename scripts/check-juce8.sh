#!/usr/bin/env bash
# Builds the system and its tests against a JUCE 8 installed elsewhere and runs CTest.
#   bash scripts/check-juce8.sh <prefix>/lib/cmake/JUCE-8.0.4 [build directory]
# The framework is never fetched here: install its 8.0.4 release yourself (see README).
# MORVELLE_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
juce_dir="${1:?usage: check-juce8.sh <JUCE_DIR> [build directory]}"
build="${2:-$top/build-juce8}"
jobs="${MORVELLE_JOBS:-$(nproc)}"

"$top/scripts/install-packages.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELLE_BUILD_TESTS=ON \
    -DJUCE_DIR="$juce_dir"
cmake --build "$build" -j "$jobs"

cd "$build"
ctest --output-on-failure
