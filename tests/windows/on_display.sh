#!/usr/bin/env bash
# Runs a Windows program under Wine on a virtual X display with a window manager, as on a
# user's desktop: its windows are shown, activated and given the focus for real.
# Usage: on_display.sh PROGRAM.exe [ARGUMENT...]
set -euo pipefail
source "$(dirname "$0")/../support/desktop.sh"
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=${WINEDEBUG:--all}
wine "$@"
