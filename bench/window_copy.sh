#!/usr/bin/env bash
# How long another program takes to read the whole output from the window's clipboard, seen
# from outside on a real X server: 16 MiB of text pasted and converted, Ctrl+A and Ctrl+C in
# the output box, then `xclip -o` reads all of it (about 232 MB). The floor: the same read from
# xclip holding the same bytes. Five rounds, the window and xclip taking the clipboard in turn;
# the fastest of each is compared. Also how much the window's resident memory grows while it
# serves the read. Usage: window_copy.sh PROGRAM FILTER
set -euo pipefail
program=$(realpath "$1")
filter=$(realpath "$2")

source "$(dirname "$0")/../tests/support/desktop.sh"
# Text as users paste it: words, line breaks and two-byte letters.
# (yes ends on the closed pipe; that is its way of stopping, not a failure.)
{ yes 'the quick brown fox jumps over the lazy dog, gr'$'\xc3\xb6\xc3\x9f''e und '$'\xc3\xa4''nderung' || true; } |
    head -c $((16 * 1024 * 1024)) >"$scratch/text"
# What the window converts: its line breaks are CR LF.
sed 's/$/\r/' "$scratch/text" | head -c -1 | "$filter" >"$scratch/expected"

"$program" &
app=$!
on_exit='kill $app 2>/dev/null || true'
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1)
wait_until 30 "the window was not placed" framed "$window"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# The paste has settled once the window's resident size stops changing for half a second.
settled() {
    local now
    sleep 0.5
    now=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
    [ "$now" = "${last_resident:-}" ] && return 0
    last_resident=$now
    return 1
}
xclip -i -selection clipboard <"$scratch/text" >/dev/null 2>&1
xdotool key ctrl+v
last_resident=
wait_until 300 "the paste did not settle" settled
# The press; the keys and clicks after it come to the window once it is done.
xdotool key alt+c

# The window owns the clipboard when it offers TEXT there, which xclip does not.
window_owns() {
    xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx TEXT
}
floor_owns() {
    local targets
    targets=$(xclip -o -selection clipboard -t TARGETS 2>/dev/null) || return 1
    grep -qx UTF8_STRING <<<"$targets" && ! grep -qx TEXT <<<"$targets"
}
# A click into the output box, then its keys.
take_back() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool mousemove --window "$window" 50 120 click 1
    xdotool key ctrl+a ctrl+c
}
start_floor() {
    xclip -quiet -i -selection clipboard <"$scratch/expected" >/dev/null 2>&1 &
    owner=$!
}
stop_floor() { kill "$owner" 2>/dev/null || true; }
read_whole() { read_limit=300 read_selection clipboard; }
source "$(dirname "$0")/copy_rounds.sh"
measure_copy xclip "$scratch/expected"
