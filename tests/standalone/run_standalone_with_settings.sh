#!/usr/bin/env bash
# Starts the standalone program once per crafted settings file (MorvelleCraftedSettings),
# on a virtual display with no sound card: each time it must open its window in time, keep
# running, close normally and leave its settings where the case's name says
# (CraftedSettings.cpp): read and kept, set aside as Morvelle.settings.unreadable, or,
# when that name is taken, left alone while the run keeps its settings in the temp folder.
#
# usage: run_standalone_with_settings.sh <Morvelle program> <MorvelleCraftedSettings> <artefact directory>
set -euo pipefail

program="$1"
generator="$2"
artefacts="$3"

source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"

mkdir -p "$artefacts"
work="$scratch"

# Far above the few seconds a start or a quit takes: these only stop a hung program.
windowLimit=60
quitLimit=60

# The window maps small and is then sized to its content (the 440x540 editor and the
# frame around it): waitForWindow waits for that, which lasts until the window is closed.
editorWidth=440
editorHeight=540

failures=0
fail() {
    echo "FAIL ($case): $*" >&2
    failures=$((failures + 1))
}

running() { kill -0 "$pid" 2>/dev/null; }

stop() {
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}

hasPluginState() { grep -q 'name="filterState"' "$1" 2>/dev/null; }

microseconds() { echo "${EPOCHREALTIME/./}"; }

"$generator" "$work/crafted"

for crafted in "$work"/crafted/*.settings; do
    case="$(basename "$crafted" .settings)"
    failuresBefore=$failures
    home="$work/home-$case"
    settings="$home/.config/Morvelle.settings"
    aside="$settings.unreadable"
    mkdir -p "$home/.config" "$home/tmp"
    cp "$crafted" "$settings"
    if [[ "$case" == unmovable-* ]]; then
        mkdir "$aside"
        echo "an earlier unreadable file's place" >"$aside/in-the-way"
    fi

    started=$(microseconds)
    HOME="$home" TMPDIR="$home/tmp" "$program" >"$artefacts/standalone-$case-output.txt" 2>&1 &
    pid=$!

    # The close button is where it is once the window has been sized to its editor.
    if ! waitForWindow "$windowLimit" "$editorWidth" "$editorHeight"; then
        fail "$windowProblem"
        stop
        continue
    fi
    shownAfter=$((($(microseconds) - started) / 10000))
    printf '%s: window after %d.%02d s\n' "$case" $((shownAfter / 100)) $((shownAfter % 100))

    sleep 1
    if ! running; then
        fail "the program ended after opening its window"
        stop
        continue
    fi

    # Close as a user does: the close button at the right end of the title bar.
    xdotool mousemove --window "$window" $((WIDTH - 18)) 14 click 1
    deadline=$((SECONDS + quitLimit))
    while running && ((SECONDS < deadline)); do
        sleep 0.2
    done
    if running; then
        fail "the program still runs $quitLimit s after its close button was clicked"
        stop
        continue
    fi
    status=0
    wait "$pid" || status=$?
    pid=""
    ((status == 0)) || fail "the program ended with status $status"

    case "$case" in
        xml-* | binary-*)
            cmp -s "$crafted" "$aside" || fail "the unreadable settings file was not set aside as Morvelle.settings.unreadable"
            hasPluginState "$settings" || fail "no fresh settings file with the plug-in's state afterwards"
            ;;
        unmovable-*)
            cmp -s "$crafted" "$settings" || fail "the settings file that could not be set aside was changed"
            [[ "$(ls -A "$aside")" == in-the-way ]] || fail "the folder named Morvelle.settings.unreadable was changed"
            fresh=("$home"/tmp/*.settings)
            ((${#fresh[@]} == 1)) && hasPluginState "${fresh[0]}" \
                || fail "the run did not keep its settings in one fresh file in the temp folder"
            ;;
        *)
            [[ ! -e "$aside" ]] || fail "the settings file was set aside"
            hasPluginState "$settings" || fail "no settings file with the plug-in's state afterwards"
            # The program saves its state with all the parameters, which no crafted one holds.
            cmp -s "$crafted" "$settings" && fail "the settings file was not written again on quit"
            kept="${crafted%.settings}.kept"
            if [[ -f "$kept" ]]; then
                shown="$artefacts/standalone-$case-kept.txt"
                "$generator" --show "$settings" >"$shown"
                lost="$(grep -Fxv -f "$shown" "$kept" | cut -d = -f 1 | paste -s -d , || true)"
                [[ -z "$lost" ]] || fail "the settings file no longer holds these as they were: $lost (see $shown)"
            fi
            ;;
    esac
    ((failures == failuresBefore)) && echo "ok: $case"
done

((failures == 0)) || exit 1
