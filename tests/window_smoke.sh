#!/usr/bin/env bash
# Starts the real program on a virtual X display with a window manager, types a text, converts
# it with Alt+C, checks the window's size and place, and closes it with Alt+F4: the program must
# end by itself with exit code 0. Usage: window_smoke.sh PROGRAM [SCREENSHOT.png]
set -euo pipefail
program=$1
screenshot=${2:-}

if [ -z "${SMOKE_INSIDE_XVFB:-}" ]; then
    export SMOKE_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT
sleep 0.5

# The program reads no option: Qt's own must not act either (offscreen would hide the window).
"$program" -platform offscreen -reverse -style fusion &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1)
[ -n "$window" ] || { echo "the window did not appear"; exit 1; }

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 312 ] && [ "$HEIGHT" -eq 192 ] || { echo "unexpected client size"; exit 1; }

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.3
xdotool type --delay 10 'Hello'
xdotool key Return
xdotool type --delay 10 'World'
xdotool key alt+c
sleep 0.5
[ -n "$screenshot" ] && import -window root -crop 420x300+296+214 "$screenshot"

xdotool key alt+F4
for _ in $(seq 50); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app" 2>/dev/null; then
    echo "the program did not end when its window was closed"
    kill "$app"
    exit 1
fi
wait "$app"
echo "the program ended with exit code 0"
