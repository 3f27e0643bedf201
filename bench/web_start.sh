#!/usr/bin/env bash
# Runs the page's start benchmark (web_start.py) on a virtual X display with a window manager,
# where WebKitGTK needs one.
# Usage: web_start.sh PAGE_DIR
set -euo pipefail
source "$(dirname "$0")/../tests/support/desktop.sh"
export HOME=$scratch # the browsers' own settings and caches, thrown away after
/usr/bin/python3 "$(dirname "$0")/web_start.py" "$@"
