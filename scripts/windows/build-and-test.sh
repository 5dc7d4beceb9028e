#!/usr/bin/env bash
# Cross-builds the Windows deliverables (Morvelle.vst3, Morvelle.exe) and the
# Windows test programs with mingw-w64 (build.sh), and runs the tests under Wine.
# Usage: build-and-test.sh [build-dir]   (default: build-windows)
# MORVELLE_JOBS sets the number of parallel compile jobs (default: all cores).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath -m "${1:-$top/build-windows}")"

"$top/scripts/windows/build.sh" "$build"

cd "$build"
ctest --output-on-failure --timeout 1200
echo "Windows deliverables: $build/plugin/Morvelle_artefacts/Release/VST3/Morvelle.vst3 and $build/plugin/Morvelle_artefacts/Release/Standalone/Morvelle.exe"
