#!/usr/bin/env bash
# The Wayland side of window_copy.sh, on a headless sway: 16 MiB of text pasted and
# converted, Ctrl+A and Ctrl+C in the output box, then `wl-paste` reads the whole output. The
# floor: `wl-paste` from `wl-copy` holding the same bytes. Five rounds, the window and wl-copy
# taking the clipboard in turn; the fastest of each is compared. Also how much the window's
# resident memory grows while it serves the read.
# Usage: wayland_copy.sh PROGRAM FILTER (as root, run as the user nobody: see tests/support/sway.sh)
set -euo pipefail
program=$(realpath "$1")
filter=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/../tests/support/sway.sh"

{ yes 'the quick brown fox jumps over the lazy dog, gr'$'\xc3\xb6\xc3\x9f''e und '$'\xc3\xa4''nderung' || true; } |
    head -c $((16 * 1024 * 1024)) >"$run/text"
sed 's/$/\r/' "$run/text" | head -c -1 | "$filter" >"$run/expected"

keys() { wtype -s 300 "$@"; }
"$program" &
app=$!
focused() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(n):
    return (n.get("name") == "Text to DuRvAnIk" and n.get("focused")) or \
        any(walk(c) for c in n.get("nodes", []) + n.get("floating_nodes", []))
sys.exit(0 if walk(json.load(sys.stdin)) else 1)'
}
wait_until 60 "the window did not appear with the focus" focused

# The paste: the input box holds the text once a copy of it from there is the text.
holds() { timeout 60 wl-paste --no-newline 2>/dev/null | cmp -s - "$1"; }
wl-copy <"$run/text"
wait_until 60 "the text did not reach the clipboard" holds "$run/text"
keys -M ctrl a -m ctrl -M ctrl v -m ctrl
copy_keys() { keys -M ctrl a -m ctrl -M ctrl c -m ctrl; }
printf 'nothing yet' | wl-copy
again 10 copy_keys holds "$run/text" || fail "the input box did not take the text"
keys -M alt c -m alt -k Tab -k Tab

# Each copy replaces a marker of a type of its own; the window offers the UTF-8 type first,
# wl-copy plain text.
first_type() { wl-paste --list-types 2>/dev/null | head -n 1; }
window_owns() { [ "$(first_type)" = 'text/plain;charset=utf-8' ]; }
wl_copy_owns() { [ "$(first_type)" = text/plain ]; }
take_back() {
    printf 'nothing yet' | wl-copy --type application/x-marker
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
}
start_floor() { wl-copy <"$run/expected"; }
floor_owns() { wl_copy_owns; }
stop_floor() { :; } # the next copy ends it
read_whole() { timeout 300 wl-paste --no-newline; }
source "$(dirname "$(realpath "$0")")/copy_rounds.sh"
measure_copy wl-copy "$run/expected"
