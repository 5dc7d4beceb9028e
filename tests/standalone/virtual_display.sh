# Sourced by the scripts that start the standalone program: runs the calling script again
# on a virtual display, then gives it a scratch folder ($scratch) and a slot for the
# program's process ($pid), both cleaned up when the script exits.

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
