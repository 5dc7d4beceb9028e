#!/usr/bin/env bash
# Cross-builds the Windows deliverables (Morvelle.vst3, Morvelle.exe) and the
# Windows test programs with mingw-w64; CTest in the build tree runs the tests
# under Wine (build-and-test.sh does both).
# Usage: build.sh [build-dir]   (default: build-windows)
# MORVELLE_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${1:-$top/build-windows}")"
jobs="${MORVELLE_JOBS:-$(nproc)}"

# With ccache, paths inside the checkout are hashed relative to it, so
# another clone (a CI run) reuses the cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"

"$top/scripts/install-packages.sh"
MORVELLE_JOBS="$jobs" "$top/scripts/windows/build-deps.sh" "$build/deps"

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S "$top" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$top/plugin/windows/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DMORVELLE_BUILD_TESTS=ON \
    -DMORVELLE_BUILD_BENCHMARKS=OFF \
    "${launcher[@]}"
# The default target is the two deliverables and the test programs.
cmake --build "$build" -j "$jobs"
