#!/usr/bin/env bash
# Runs the engine checks for one engine on a virtual X display with a window manager.
# Usage: engines_test.sh ENGINE PAGE [unittest arguments]
set -euo pipefail
source "$(dirname "$0")/../support/desktop.sh"
export HOME=$scratch # the browsers' own settings and caches, thrown away after
/usr/bin/python3 "$(dirname "$0")/engines_test.py" "$@"
