#!/usr/bin/env bash
# Runs one of the benchmarks that drive a real window or page (web_bench.py, web_start.py,
# window_press.py, idle.py) on a virtual X display with a window manager, where WebKitGTK and
# the desktop windows need one and a paste comes from the X clipboard.
# Usage: on_desktop.sh SCRIPT [ARGUMENTS]
set -euo pipefail
source "$(dirname "$0")/../tests/support/desktop.sh"
export HOME=$scratch # the browsers' own settings and caches, thrown away after
script=$1
shift
/usr/bin/python3 "$(dirname "$0")/$script" "$@"
