#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual X display with a window manager, as on a
# user's desktop: its windows are shown, activated and given the focus for real.
# Usage: on_display.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
if [ -z "${ON_DISPLAY_INSIDE_XVFB:-}" ]; then
    export ON_DISPLAY_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
openbox >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
sleep 0.5
wine "$@"
