#!/usr/bin/env bash
# Creates the Wine prefix the Windows tests run in (WINEPREFIX, inside the
# build tree), once: the first start of Wine builds a whole Windows directory
# tree and registry, which takes a while.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must be set}"
ready="$WINEPREFIX/.morvelle-prefix-ready"
if [ -f "$ready" ]; then
    echo "Wine prefix $WINEPREFIX is ready"
    exit 0
fi
wineboot --init
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot did not create $WINEPREFIX"; exit 1; }
touch "$ready"
echo "Wine prefix $WINEPREFIX created"
