#!/usr/bin/env bash
# Another program pastes the copied output slowly, in pieces, while the user goes on: changes
# the input, converts, copies again and converts again. The reader must get exactly the bytes
# that were copied, and the program must stay up; the same for the primary selection, taken by
# selecting the whole output, then one Convert.
# Usage: clipboard_transfer.sh PROGRAM CLI READER
set -euo pipefail
program=$1
cli=$2
reader=$3

source "$(dirname "$0")/support/desktop.sh"
app=
on_exit='[ -z "$app" ] || kill "$app" 2>/dev/null || true'

# A text whose output (27 MB) is larger than one X request, so that it goes in pieces.
awk 'BEGIN { for (i = 0; i < 200000; i++) print "abcdefghij" }' >"$scratch/text"
sed 's/$/\r/' "$scratch/text" | "$cli" >"$scratch/expected"

"$program" &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1)
[ -n "$window" ] || fail "the window did not appear"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 0.3

# Waits for an xclip to end: one that serves one paste ends once the paste has its text.
ended() {
    for _ in $(seq 200); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    fail "$2"
}

# Presses the keys that copy the output to a selection until it holds the output (read whole,
# so that no transfer is left half done): keys pressed while the window is busy laying out a
# large text are now and then lost.
copy_output() {
    local selection=$1
    shift
    for attempt in $(seq 10); do
        xdotool key --delay 150 "$@"
        sleep 1
        xclip -o -selection "$selection" >"$scratch/poll" 2>/dev/null || true
        [ "$(head -c 1 "$scratch/poll")" = "{" ] && return 0
        echo "copying to the $selection selection, attempt $attempt: not yet"
    done
    fail "the output was not copied to the $selection selection"
}

xclip -quiet -selection clipboard -i -loops 1 <"$scratch/text" >/dev/null 2>&1 &
ended_paste=$!
xdotool key --delay 150 ctrl+v
ended "$ended_paste" "the input box did not ask for the pasted text"
# Laying out 200,000 lines takes a while, and keys pressed meanwhile may be lost: the input
# box is read back through its own keys until it holds the text.
for attempt in $(seq 20); do
    sleep 1
    xdotool key --delay 150 ctrl+a ctrl+c
    sleep 0.5
    xclip -o -selection clipboard 2>/dev/null | cmp -s - "$scratch/text" && break
    [ "$attempt" -lt 20 ] || fail "the input box does not hold the pasted text"
done
xdotool key --delay 150 ctrl+End alt+c
sleep 1

# What the reader got must be what was copied; the program must be there still.
check() {
    wait "$1" || fail "$2: the reader was cut off"
    cmp -s "$scratch/expected" "$scratch/got" || fail "$2: the reader got other bytes than were copied"
    kill -0 "$app" 2>/dev/null || fail "$2: the program ended"
    echo "$2: the reader got exactly the copied output"
}

# The clipboard: copy, and while the reader takes its pieces, edit, convert, copy and convert.
xdotool key --delay 150 Tab Tab
copy_output clipboard ctrl+a ctrl+c
"$reader" CLIPBOARD "$scratch/got" 4000 &
slow=$!
sleep 0.5
xdotool key --delay 150 shift+Tab shift+Tab ctrl+End
xdotool type --delay 20 'x'
xdotool key --delay 150 alt+c
sleep 0.5
xdotool key --delay 150 Tab Tab ctrl+a ctrl+c
sleep 1
xdotool key --delay 150 shift+Tab shift+Tab BackSpace
xdotool type --delay 20 'yz'
xdotool key --delay 150 alt+c
check "$slow" "clipboard"

# The primary selection: the text selected again (with the input as it was), then one Convert
# of a shorter text.
xdotool key --delay 150 BackSpace BackSpace alt+c
sleep 1
xdotool key --delay 150 Tab Tab
copy_output primary ctrl+a
"$reader" PRIMARY "$scratch/got" 4000 &
slow=$!
sleep 0.5
xdotool key --delay 150 shift+Tab shift+Tab ctrl+a
xdotool type --delay 20 'short'
xdotool key --delay 150 alt+c
check "$slow" "primary selection"
