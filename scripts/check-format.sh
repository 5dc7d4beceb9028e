#!/usr/bin/env bash
# Checks that the project's own C++ files follow .clang-format; changes nothing.
# Exits non-zero and names the places when a file is not formatted.
# To format a file instead: clang-format -i <file>
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

mapfile -t files < <(find processor editor plugin tests bench -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

if [ "${#files[@]}" -eq 0 ]; then
    echo "check-format: no source files found under $top" >&2
    exit 1
fi

clang-format --version
clang-format --style=file --dry-run -Werror "${files[@]}"
echo "check-format: ${#files[@]} files formatted"
