#!/usr/bin/env bash
# Installs the packages, builds everything and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-tests"

"$top/scripts/install-packages.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELLE_BUILD_TESTS=ON \
    -DMORVELLE_TEST_FUZZ=ON -DMORVELLE_TEST_WINDOWS=ON
cmake --build "$build"

cd "$build"
ctest --output-on-failure
