#!/usr/bin/env bash
# Configures and builds the Linux test tree: both deliverables and the test programs.
# Usage: build-tests.sh [build-dir]   (default: build-tests)
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$top/build-tests}")"
jobs="${MORVELLE_JOBS:-$(nproc)}"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELLE_BUILD_TESTS=ON \
    "${launcher[@]}"
cmake --build "$build" -j "$jobs"
