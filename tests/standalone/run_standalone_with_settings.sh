#!/usr/bin/env bash
# Starts the standalone program once per crafted settings file (MorvelleCraftedSettings),
# on a virtual display with no sound card: each time it must open its window, keep
# running, close normally and leave a settings file it can read. A settings file whose own
# XML it cannot read safely is set aside as Morvelle.settings.unreadable.
#
# usage: run_standalone_with_settings.sh <Morvelle program> <MorvelleCraftedSettings> <artefact directory>
set -euo pipefail

program="$1"
generator="$2"
artefacts="$3"

source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"

mkdir -p "$artefacts"
work="$scratch"

failures=0
fail() {
    echo "FAIL ($case): $*" >&2
    failures=$((failures + 1))
}

"$generator" "$work/crafted"

for crafted in "$work"/crafted/*.settings; do
    case="$(basename "$crafted" .settings)"
    failuresBefore=$failures
    home="$work/home-$case"
    mkdir -p "$home/.config"
    cp "$crafted" "$home/.config/Morvelle.settings"

    HOME="$home" "$program" >"$artefacts/standalone-$case-output.txt" 2>&1 &
    pid=$!

    # The close button is where it is once the window has been sized to its editor.
    if ! waitForWindow 60 440 540; then
        fail "$windowProblem"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=""
        continue
    fi
    sleep 1
    if ! kill -0 "$pid" 2>/dev/null; then
        fail "the program ended after opening its window"
        wait "$pid" 2>/dev/null || true
        pid=""
        continue
    fi

    # Close as a user does: the close button at the right end of the title bar.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" $((WIDTH - 18)) 14 click 1
    for _ in $(seq 1 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "the program still runs 30 s after its close button was clicked"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        pid=""
        continue
    fi
    status=0
    wait "$pid" || status=$?
    pid=""
    ((status == 0)) || fail "the program ended with status $status"

    settings="$home/.config/Morvelle.settings"
    grep -q 'name="filterState"' "$settings" 2>/dev/null || fail "no settings file with the plug-in's state afterwards"
    if [[ "$case" == xml-* ]]; then
        cmp -s "$crafted" "$home/.config/Morvelle.settings.unreadable" \
            || fail "the unreadable settings file was not set aside as Morvelle.settings.unreadable"
    fi
    ((failures == failuresBefore)) && echo "ok: $case"
done

((failures == 0)) || exit 1
