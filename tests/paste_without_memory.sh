#!/usr/bin/env bash
# Another program offers 16 MiB of text, and the window has too little memory left to take it:
# every paste says so in the memory box (five in a row), where the toolkit hands over nothing;
# the window goes on. With memory back, the paste comes whole. A clipboard with an empty text
# still changes nothing and shows nothing.
# Usage: paste_without_memory.sh PROGRAM
set -euo pipefail
program=$1

source "$(dirname "$0")/support/desktop.sh"
app=
owner=
on_exit='kill $app $owner 2>/dev/null || true'

"$program" 2>"$scratch/err" &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1) || true
[ -n "$window" ] || fail "the window did not appear"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

windows() { xdotool search --onlyvisible --name '^Text to DuRvAnIk$' 2>/dev/null | wc -l; }
box_up() { [ "$(windows)" -ge 2 ]; }
box_gone() { [ "$(windows)" -eq 1 ]; }
# offer FILE [LOOPS]: xclip offers FILE on the clipboard, for LOOPS requests (the check here
# is one) or for good.
offer() {
    [ -z "$owner" ] || kill "$owner" 2>/dev/null || true
    xclip -quiet -selection clipboard ${2:+-loops "$2"} -i "$1" >/dev/null 2>&1 &
    owner=$!
    wait_until 60 "xclip did not take the clipboard" selection_is clipboard "$1"
}
# paste_once FILE: FILE pasted with Ctrl+V; returns once the window has taken it.
paste_once() {
    offer "$1" 2
    xdotool key ctrl+v
    wait_until 120 "the window did not ask for the pasted text" ended "$owner"
}

awk 'BEGIN { for (i = 0; i < 262144; i++) print "the quick brown fox jumps over the lazy dog, 0123456789" }' \
    >"$scratch/text"
offer "$scratch/text"
# Room for 16 MiB more than the window holds: not for the text, which takes far more.
held=$(awk '/VmSize/ { print $2 }' "/proc/$app/status")
prlimit --pid "$app" --as=$(((held + 16 * 1024) * 1024)):
for paste in 1 2 3 4 5; do
    xdotool key ctrl+v
    wait_until 120 "paste $paste under the limit showed no box" box_up
    kill -0 "$app" 2>/dev/null || fail "the program ended"
    xdotool key Return
    wait_until 60 "the box of paste $paste did not close" box_gone
done
echo "five pastes under the limit: five boxes"

prlimit --pid "$app" --as=unlimited:
paste_once "$scratch/text"
# copied: the input box's whole text, copied with its keys, is FILE.
copied() {
    mark clipboard
    xdotool key ctrl+a ctrl+c
    wait_until 300 "the input box's text was not copied" ended "$marker_owner"
    wait_until 120 "$2" selection_is clipboard "$1"
}
copied "$scratch/text" "with memory back, the paste did not come whole"
echo "with memory back, the paste comes whole"

# An empty text changes nothing, and no box takes the keys of the copy after it.
: >"$scratch/empty"
paste_once "$scratch/empty"
copied "$scratch/text" "after an empty paste, the input box did not copy its text"
box_gone || fail "an empty paste showed a box"
echo "a paste of an empty text shows nothing"
