#!/usr/bin/env bash
# Installs the packages, builds both deliverables, installs the VST3 bundle
# into ~/.vst3 and starts the standalone program.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$top/build-release"

"$top/scripts/install-packages.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVELLE_BUILD_TESTS=OFF
cmake --build "$build" --target Morvelle_VST3 Morvelle_Standalone

artefacts="$build/plugin/Morvelle_artefacts/Release"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morvelle.vst3"
cp -r "$artefacts/VST3/Morvelle.vst3" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Morvelle.vst3"

if [ -z "${DISPLAY:-}" ]; then
    echo "Morvelle needs a display to start: no X server is set in DISPLAY (try: xvfb-run -a $0)." >&2
    exit 2
fi

exec "$artefacts/Standalone/Morvelle"
