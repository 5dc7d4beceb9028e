#!/usr/bin/env bash
# Installs the packages, then builds each test tree and runs its tests through CTest.
# A build that fails stops the script at once with the compiler's message; failing
# tests of one tree do not keep the other trees from running, but make the exit
# status non-zero. MORVELLE_JOBS sets the number of parallel compile jobs.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

"$top/scripts/install-packages.sh"

# With ccache, paths inside the checkout are hashed relative to it, so another clone
# (a CI run) reuses the cached objects.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$top}"

summary=()
failed=0
passed_total=0
failed_total=0

# tree <name> <build dir> <tests> <build command...>: the command gets the build dir
# as its last argument and configures and builds the tree; then CTest runs the tests
# whose names match the regular expression <tests>.
tree() {
    local name="$1" build="$2" tests="$3"
    shift 3
    echo "=== $name: build ($build)"
    "$@" "$build"
    echo "=== $name: tests"
    local status=0 log="$build/ctest-summary.txt"
    (cd "$build" && ctest --output-on-failure -R "$tests") | tee "$log" || status=$?
    summary+=("$name: $(grep -E 'tests passed|No tests were found' "$log" | tail -1 || true)")
    local counts
    counts=$(sed -nE 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$log" | tail -1)
    if [ -n "$counts" ]; then
        set -- $counts
        failed_total=$((failed_total + $1))
        passed_total=$((passed_total + $2 - $1))
    fi
    if ((status != 0)); then
        failed=1
    fi
}

echo "=== format"
if bash "$top/scripts/check-format.sh"; then
    summary+=("format: clean")
else
    summary+=("format: files not formatted (clang-format -i them)")
    failed=1
fi

tree linux "$top/build-tests" . "$top/scripts/build-tests.sh"
# The unit tests again on the standard C++ paths that other compilers take.
tree portable "$top/build-portable" '^unit$' "$top/scripts/build-portable.sh"
tree fuzz "$top/build-fuzz" . "$top/tests/fuzz/build-fuzzer.sh"
tree windows "$top/build-windows" . "$top/scripts/windows/build.sh"

echo "=== summary"
printf '%s\n' "${summary[@]}"
echo "all trees: $passed_total passed, $failed_total failed"
exit "$failed"
