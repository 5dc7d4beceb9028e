#!/usr/bin/env bash
# Starts the standalone program the way a user does, on a virtual display with no sound
# card, checks what its window shows, opens the details panel, closes the window with its
# close button and checks that the program ends and leaves its settings file.
#
# usage: run_standalone_under_xvfb.sh <path to the Morvelle program> <artefact directory>
set -euo pipefail

program="$1"
artefacts="$2"

source "$(dirname "${BASH_SOURCE[0]}")/virtual_display.sh"

mkdir -p "$artefacts"
home="$scratch"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

editorWidth=440
closedHeight=540
openHeight=940

HOME="$home" "$program" >"$artefacts/standalone-output.txt" 2>&1 &
pid=$!

geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    winX=$X winY=$Y winW=$WIDTH winH=$HEIGHT
}

screenshot() {
    import -window root "$1"
}

pixel() { # image x y -> RRGGBB
    convert "$1" -format "%[hex:p{$2,$3}]" info:
}

# The window frame around the editor: equal borders left, right and bottom; the title bar
# and the adapter's notification bar above it. The editor is 440 wide.
editorOrigin() { # editor height
    geometry
    border=$(((winW - editorWidth) / 2))
    top=$((winH - $1 - border))
    ((border >= 0 && top >= 0)) || fail "window ${winW}x${winH} cannot hold a ${editorWidth}x$1 editor"
    originX=$((winX + border))
    originY=$((winY + top))
}

expectPixel() { # image editor-x editor-y RRGGBB what
    local got
    got="$(pixel "$1" $((originX + $2)) $((originY + $3)))"
    [[ "${got^^}" == "$4" ]] || fail "$5 at editor ($2, $3): expected #$4, got #$got"
    echo "ok: $5 at editor ($2, $3) is #$4"
}

background=16140F
outline=342F26

# The window may show before its first paint: wait for its size, then for the editor's
# background.
waitForWindow 60 $editorWidth $closedHeight || fail "$windowProblem"
editorOrigin $closedHeight
closed="$artefacts/standalone-screen-closed.png"
for _ in $(seq 1 75); do
    screenshot "$closed"
    [[ "$(pixel "$closed" $((originX + 5)) $((originY + 5)))" == "$background" ]] && break
    sleep 0.2
done
convert "$closed" -crop "${winW}x${winH}+${winX}+${winY}" +repage "$artefacts/standalone-window-closed.png"
echo "window ${winW}x${winH} at ${winX},${winY}; editor at ${originX},${originY}"

expectPixel "$closed" 5 5 $background "background in the top-left margin"
expectPixel "$closed" 434 534 $background "background in the bottom-right margin"
expectPixel "$closed" 220 191 $background "background between the sections"
expectPixel "$closed" 16 128 $outline "Equalizer frame"
expectPixel "$closed" 60 340 $outline "meter box, left"
expectPixel "$closed" 154 332 $outline "meter box, middle"
expectPixel "$closed" 300 324 $outline "meter box, right"

# A click on the details button opens the panel; the window follows the editor's height.
closedWindowH=$winH
xdotool mousemove --window "$window" $((originX - winX + 220)) $((originY - winY + 503)) click 1
for _ in $(seq 1 50); do
    geometry
    ((winH == closedWindowH + openHeight - closedHeight)) && break
    sleep 0.2
done
((winH == closedWindowH + openHeight - closedHeight)) \
    || fail "after the details click the window is ${winH} high, expected $((closedWindowH + openHeight - closedHeight))"

editorOrigin $openHeight
open="$artefacts/standalone-screen-open.png"
for _ in $(seq 1 25); do
    screenshot "$open"
    [[ "$(pixel "$open" $((originX + 16)) $((originY + 556)))" == "$outline" ]] && break
    sleep 0.2
done
convert "$open" -crop "${winW}x${winH}+${winX}+${winY}" +repage "$artefacts/standalone-window-open.png"

expectPixel "$open" 5 5 $background "background with the panel open"
expectPixel "$open" 154 332 $outline "meter box with the panel open"
expectPixel "$open" 16 556 $outline "IN frame of the details panel"
expectPixel "$open" 5 600 $background "background beside the details panel"

# Close as a user does: the close button at the right end of the 26-pixel title bar.
xdotool mousemove --window "$window" $((winW - 18)) 14 click 1
for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program still runs 30 s after its close button was clicked"

status=0
wait "$pid" || status=$?
pid=""
((status == 0)) || fail "the program ended with status $status"
echo "ok: the program ended with status 0"

settings="$home/.config/Morvelle.settings"
[[ -f "$settings" ]] || fail "no settings file at \$HOME/.config/Morvelle.settings"
grep -q "<PROPERTIES>" "$settings" || fail "the settings file is not the framework's properties file"
grep -q 'name="filterState"' "$settings" || fail "the settings file holds no plug-in state"
cp "$settings" "$artefacts/standalone-Morvelle.settings"
echo "ok: settings written to \$HOME/.config/Morvelle.settings"
