#!/usr/bin/env bash
# Starts the Windows standalone program under Wine on a virtual X display,
# checks that its window comes up with the editor drawn in it, saves a
# screenshot, closes the window the way a user does and checks that the
# program then quits by itself and keeps its settings where Windows programs
# keep them. Given a settings file, it starts with that one instead of none; with
# "set-aside" as well, the program must have moved it aside as unreadable.
# Usage: run_windows_standalone_under_wine.sh <Morvelle.exe> <output-dir> [<settings file> [set-aside]]
# WINEPREFIX must name an initialised Wine prefix.
set -euo pipefail

if [ "${1:-}" != "--inside-display" ]; then
    exe="$(realpath "$1")"
    out="$(mkdir -p "$2" && cd "$2" && pwd)"
    start="${3:+$(realpath "$3")}"
    : "${WINEPREFIX:?WINEPREFIX must be set}"
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside-display "$exe" "$out" "$start" "${4:-}"
fi

exe="$2"
out="$3"
start="$4"
setAside="$5"
export WINEDEBUG="${WINEDEBUG:--all}"
settings="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Morvelle/Morvelle.settings"
rm -f "$settings" "$settings.unreadable" "$out"/windows-standalone*.png
if [ -n "$start" ]; then
    mkdir -p "$(dirname "$settings")"
    cp "$start" "$settings"
fi

fail() {
    echo "FAIL: $*"
    [ -n "${program:-}" ] && kill "$program" 2>/dev/null
    exit 1
}

wine "$exe" > "$out/windows-standalone.log" 2>&1 &
program=$!

# The adapter's window carries the product name as its title.
window=""
for _ in $(seq 1 120); do
    kill -0 "$program" 2>/dev/null || fail "Morvelle.exe quit before showing a window (see $out/windows-standalone.log)"
    window="$(xdotool search --onlyvisible --name '^Morvelle$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || fail "no visible window titled Morvelle within 60 s"

# The editor fills most of the window with controls and text: a blank or
# single-colour window (nothing painted, or a crashed renderer) has only a
# handful of colours, antialiased text and controls have many. The window shows
# before it is sized and painted, so wait for that; once drawn it stays drawn.
WIDTH=0 HEIGHT=0 colours=0
deadline=$((SECONDS + 60))
while ((SECONDS <= deadline)); do
    kill -0 "$program" 2>/dev/null || fail "Morvelle.exe quit after showing its window"
    if geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
        eval "$geometry"
        if [ "$WIDTH" -ge 200 ] && [ "$HEIGHT" -ge 150 ] &&
            import -window "$window" "$out/windows-standalone-window.png" 2>/dev/null; then
            colours="$(convert "$out/windows-standalone-window.png" -format %k info:)"
            [ "$colours" -ge 32 ] && break
        fi
    fi
    sleep 0.5
done
echo "window $window at ${X:-?},${Y:-?}, ${WIDTH}x${HEIGHT}; it shows $colours distinct colours"
[ "$WIDTH" -ge 200 ] && [ "$HEIGHT" -ge 150 ] || fail "the window is only ${WIDTH}x${HEIGHT} after 60 s"
[ "$colours" -ge 32 ] || fail "the window shows only $colours colours after 60 s: the editor was not drawn"
kill -0 "$program" 2>/dev/null || fail "Morvelle.exe quit after showing its window"
import -window root "$out/windows-standalone.png"

# Close it with the close button at the right end of the adapter's title bar,
# as a user does. (Wine's taskkill posts WM_CLOSE to every top-level window of
# the process, the framework's hidden message window included, which can leave
# the program running without its message loop.)
xdotool mousemove --window "$window" $((WIDTH - 19)) 14 click 1
for _ in $(seq 1 120); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.5
done
if kill -0 "$program" 2>/dev/null; then
    import -window root "$out/windows-standalone-after-close.png" || true
    fail "Morvelle.exe did not quit within 60 s of its close button being clicked"
fi
status=0
wait "$program" || status=$?
[ "$status" -eq 0 ] || fail "Morvelle.exe quit with status $status"

# The standalone adapter keeps its settings in the user's application-data
# folder, in a folder named after the product.
[ -s "$settings" ] || fail "no settings file at $settings after quitting"
grep -q 'filterState' "$settings" || fail "the settings file holds no plug-in state"
if [ "$setAside" = "set-aside" ]; then
    cmp -s "$start" "$settings.unreadable" || fail "the unreadable settings file was not set aside as $settings.unreadable"
    echo "the unreadable settings file was set aside"
fi

echo "screenshot: $out/windows-standalone.png"
echo "the Windows standalone program started, drew its editor and quit normally"
