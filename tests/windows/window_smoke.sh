#!/usr/bin/env bash
# Starts the Windows program under Wine on a virtual X display with a window manager and uses
# it as a person would: checks the window's size and place, types a text with a letter outside
# ASCII, converts it with Alt+C, checks the focus stayed, copies the whole output through the
# output box's keys and reads it back from the clipboard, presses Escape, and closes the window
# with Alt+F4: the program must end with exit code 0.
# Usage: window_smoke.sh PROGRAM.exe CLI.exe [SCREENSHOT.png]
# CLI.exe, the filter of the same build, gives the expected output for the same codes.
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
screenshot=${3:-}

if [ -z "${SMOKE_INSIDE_XVFB:-}" ]; then
    export SMOKE_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

scratch=$(mktemp -d)
# The caller's prefix if it has one (its server then stays), else one of its own.
own_prefix=
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$scratch/prefix
    own_prefix=1
fi
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
openbox >/dev/null 2>&1 &
wm=$!
cleanup() {
    kill "$wm" 2>/dev/null || true
    [ -z "$own_prefix" ] || wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# Wine reads the keyboard map when it starts: "ä" goes on an ordinary key first.
xmodmap -e 'keycode 48 = adiaeresis Adiaeresis'
wineboot -i >/dev/null 2>&1 || true
sleep 0.5

fail() {
    echo "$*"
    exit 1
}

wine "$program" &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1)
[ -n "$window" ] || fail "the window did not appear"
sleep 1

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 312 ] && [ "$HEIGHT" -eq 192 ] || fail "unexpected client size"
# Centred on the 1024 x 768 screen, give or take the frame the window manager draws.
centre_x=$((X + WIDTH / 2))
centre_y=$((Y + HEIGHT / 2))
[ "${centre_x#-}" -ge 482 ] && [ "$centre_x" -le 542 ] && [ "$centre_y" -ge 344 ] &&
    [ "$centre_y" -le 424 ] || fail "the window is not centred"

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.5
# Type the text, and read it back through the input box's Ctrl+A and Ctrl+C: the X server
# sometimes drops the first key of a freshly mapped keysym, so the typing is tried again
# (after Ctrl+A, Backspace) until the box holds what was typed.
printf 'AB\n\344' | iconv -f latin1 -t utf-8 >"$scratch/typed"
for attempt in 1 2 3; do
    xdotool type --delay 20 'AB'
    xdotool key Return
    xdotool key adiaeresis # on keycode 48, mapped above
    sleep 0.3
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    xclip -o -selection clipboard 2>/dev/null | tr -d '\r' >"$scratch/input" || true
    cmp -s "$scratch/typed" "$scratch/input" && break
    echo "typing attempt $attempt gave: $(od -c "$scratch/input" | head -2)"
    [ "$attempt" -lt 3 ] || fail "the input box does not hold what was typed"
    xdotool key ctrl+a BackSpace
done
xdotool key ctrl+End # the selection goes; the caret stays in the box

xdotool key alt+c
sleep 0.5
# The focus stayed in the input box: what is typed now goes there, not to the output.
xdotool type --delay 20 'x'
xdotool key BackSpace
# To the output box (Tab, Tab), select everything and copy it.
xdotool key Tab Tab ctrl+a ctrl+c
sleep 0.5
xclip -o -selection clipboard >"$scratch/copied" || fail "nothing was copied"
# The codes of the input in code page 1252: A B CR LF ä.
printf 'AB\r\n\344' | wine "$cli" >"$scratch/expected"
# The clipboard's text has CR LF line breaks; the X clipboard may carry them as they are or as
# line feeds alone.
tr -d '\r' <"$scratch/copied" >"$scratch/copied.lf"
cmp "$scratch/expected" "$scratch/copied.lf" || {
    diff "$scratch/expected" "$scratch/copied.lf" | head -20
    fail "the copied output differs from the conversion of A B CR LF ä"
}
echo "copied output: $(wc -l <"$scratch/copied.lf") lines, as expected"

xdotool key Escape
sleep 0.3
kill -0 "$app" 2>/dev/null || fail "Escape ended the program"
[ -n "$screenshot" ] && import -window root -crop 480x320+272+224 "$screenshot"

xdotool key alt+F4
for _ in $(seq 100); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$app" || fail "the program ended with exit code $?"
echo "the program ended with exit code 0"
