#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual display of its own.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24" wine "$@"
