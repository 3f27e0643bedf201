#!/usr/bin/env bash
# Runs storm.py on a virtual X display with a window manager, the browsers' and Wine's settings
# in a scratch home of their own.
# Usage: storm.sh [storm.py's arguments]
set -euo pipefail
source "$(dirname "$0")/support/desktop.sh"
[ -n "${WINEPREFIX:-}" ] || export HOME=$scratch
/usr/bin/python3 "$(dirname "$0")/storm.py" "$@"
