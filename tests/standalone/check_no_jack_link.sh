#!/usr/bin/env bash
# The deliverables must not need libjack to load: the framework opens it at run time.
# usage: check_no_jack_link.sh <binary>...
set -euo pipefail
for binary in "$@"; do
    needed="$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
    [[ -n "$needed" ]] || { echo "FAIL: no NEEDED entries read from $binary" >&2; exit 1; }
    if grep -qi jack <<<"$needed"; then
        echo "FAIL: $binary links $(grep -i jack <<<"$needed")" >&2
        exit 1
    fi
    echo "ok: $(basename "$binary") needs $(tr '\n' ' ' <<<"$needed")"
done
