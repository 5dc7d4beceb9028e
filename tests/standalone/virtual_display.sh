# Sourced by the scripts that start the standalone program: runs the calling script again
# on a virtual display, then gives it a scratch folder ($scratch) and a slot for the
# program's process ($pid), both cleaned up when the script exits, and a wait for the
# program's window.

if [[ -z "${MORVELLE_ON_VIRTUAL_DISPLAY:-}" ]]; then
    export MORVELLE_ON_VIRTUAL_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

scratch="$(mktemp -d)"
pid=""

cleanup() {
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# waitForWindow <seconds> <min width> <min height>: sets $window to the program's window
# (title Morvelle, the program's process in $pid) once it is at least that size: it maps
# small first and is then sized to its editor. A search walks every window on the display
# and dies when one vanishes under it, as the program's short-lived ones do while it
# starts; that is a search to try again, not a missing window. Returns 1 with the reason
# in $windowProblem when the program ends first or the time runs out.
waitForWindow() {
    local deadline=$((SECONDS + $1)) geometry
    window="" windowProblem=""
    while ((SECONDS <= deadline)); do
        if ! kill -0 "$pid" 2>/dev/null; then
            windowProblem="the program ended before its window opened"
            [[ -z "$window" ]] || windowProblem="the program ended before its window was sized"
            return 1
        fi
        [[ -n "$window" ]] || window="$(xdotool search --name '^Morvelle$' 2>/dev/null | head -n1 || true)"
        if [[ -n "$window" ]]; then
            if geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"; then
                eval "$geometry"
                ((WIDTH >= $2 && HEIGHT >= $3)) && return 0
            else
                window=""
            fi
        fi
        sleep 0.2
    done
    if [[ -z "$window" ]]; then
        windowProblem="no window named Morvelle within $1 s"
    else
        windowProblem="the window is ${WIDTH}x${HEIGHT} after $1 s, not yet $2x$3 or larger"
    fi
    return 1
}
