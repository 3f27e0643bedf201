#!/usr/bin/env bash
# Another program pastes the copied output slowly, in pieces, while the user goes on: changes
# the input, converts, copies again and converts again. The reader must get exactly the bytes
# that were copied, and the program must stay up; the same for the primary selection, taken by
# selecting the whole output, then one Convert. Done for a text whose output (27 MB) comes in
# 26 pieces, and for one of 16 MiB, whose output (218 MB) comes in about 220; the reader waits
# before each of the first ten. Then the 16 MiB output is read slowly while the window takes
# two pastes of 64 MiB, and a clipboard manager takes the output when the window closes.
# Usage: clipboard_transfer.sh PROGRAM CLI READER
set -euo pipefail
program=$1
cli=$2
reader=$3

source "$(dirname "$0")/support/desktop.sh"
app=
on_exit='[ -z "$app" ] || kill "$app" 2>/dev/null || true'
# A read of a large output takes seconds on a busy machine.
read_limit=120

"$program" &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1) || true
[ -n "$window" ] || fail "the window did not appear"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

keys() { xdotool key --delay 100 "$@"; }

# paste_text FILE: the input box's whole text replaced by FILE through a real paste, and read
# back through the box's own keys. The focus is in the input box.
paste_text() {
    # Two requests: the check that xclip holds the clipboard, then the window's paste.
    xclip -quiet -selection clipboard -i -loops 2 "$1" >/dev/null 2>&1 &
    local owner=$!
    wait_until 60 "xclip did not take the clipboard" selection_is clipboard "$1"
    keys ctrl+a ctrl+v
    wait_until 120 "the input box did not ask for the pasted text" ended "$owner"
    mark clipboard
    keys ctrl+a ctrl+c
    wait_until 300 "the input box's text was not copied" ended "$marker_owner"
    wait_until 120 "the input box does not hold the pasted text" selection_is clipboard "$1"
    keys ctrl+End
}

# start_reader SELECTION DELAY_MS [SLOW_PIECES]: a slow reader asks for SELECTION, which the
# window owns, and waits DELAY_MS before each of its first SLOW_PIECES pieces (ten unless
# given).
start_reader() {
    "$reader" "$1" "$scratch/got" "$2" "${3:-10}" >"$scratch/reader.out" &
    slow=$!
    started() {
        grep -qx receiving "$scratch/reader.out" || { ended "$slow" && fail "the reader failed"; }
    }
    wait_until 120 "the window did not answer the reader" started
}

# What the reader got must be what was copied; the program must be there still.
check() {
    wait "$slow" || fail "$1: the reader was cut off"
    cmp -s "$scratch/expected" "$scratch/got" || fail "$1: the reader got other bytes than were copied"
    kill -0 "$app" 2>/dev/null || fail "$1: the program ended"
    echo "$1: the reader got exactly the copied output ($(wc -c <"$scratch/got") bytes)"
}

# transfer TEXT DELAY_MS: both selections read from TEXT's output, DELAY_MS before each piece.
# The focus is in the input box before and after.
transfer() {
    local text=$1 delay=$2
    sed 's/$/\r/' "$text" | "$cli" >"$scratch/expected"
    echo "pasting $(wc -c <"$text") bytes of text into the input box"
    paste_text "$text"
    echo "pasted; converting, and copying the output"
    keys alt+c

    # The clipboard: copy, and while the reader takes its pieces, edit, convert, copy and
    # convert.
    mark clipboard
    keys Tab Tab ctrl+a ctrl+c
    wait_until 120 "the output was not copied to the clipboard" ended "$marker_owner"
    start_reader CLIPBOARD "$delay"
    keys shift+Tab shift+Tab ctrl+End
    xdotool type --delay 20 'x'
    keys alt+c Tab Tab ctrl+a ctrl+c shift+Tab shift+Tab BackSpace
    xdotool type --delay 20 'yz'
    keys alt+c
    check "clipboard"

    # The primary selection: the text as it was converted again and its output selected, then
    # one Convert of another text. (Not a replacement of the whole text: taking 16 MiB out of
    # the input box keeps a busy machine's window away from the reader for longer than the
    # owner waits for it, and the transfer is cut off.)
    mark primary
    keys BackSpace BackSpace alt+c Tab Tab ctrl+a
    wait_until 120 "the output was not put on the primary selection" ended "$marker_owner"
    start_reader PRIMARY "$delay"
    keys shift+Tab shift+Tab ctrl+End
    xdotool type --delay 20 'z'
    keys alt+c
    check "primary selection"
    keys BackSpace
}

# Two seconds a piece is slow: a reader on a busy or remote machine.
awk 'BEGIN { for (i = 0; i < 200000; i++) print "abcdefghij" }' >"$scratch/text"
transfer "$scratch/text" 2000
# 16 MiB in lines of 64 bytes, with a letter of two bytes in each.
awk 'BEGIN { for (i = 0; i < 262144; i++) print "the quick brown fox jumps over the lazy dog, gr\303\266sse: 012345678" }' \
    >"$scratch/text"
[ "$(wc -c <"$scratch/text")" -eq $((16 * 1024 * 1024)) ] || fail "the large text is not 16 MiB"
transfer "$scratch/text" 2000

# The 16 MiB text's output read at two seconds a piece for its first 40 pieces (of about 220),
# while the window's own thread is busy for long stretches: it takes two pastes of 64 MiB into
# the input box. The input box holds the 16 MiB text again.
keys alt+c
mark clipboard
keys Tab Tab ctrl+a ctrl+c
wait_until 120 "the output was not copied to the clipboard" ended "$marker_owner"
start_reader CLIPBOARD 2000 40
keys shift+Tab shift+Tab
cat "$scratch/text" "$scratch/text" "$scratch/text" "$scratch/text" >"$scratch/big"
for _ in 1 2; do
    xclip -quiet -selection clipboard -i -loops 1 "$scratch/big" >/dev/null 2>&1 &
    big_owner=$!
    keys ctrl+a ctrl+v
    wait_until 300 "the input box did not ask for the 64 MiB text" ended "$big_owner"
    echo "the window took a paste of 64 MiB while the reader went on"
done
check "clipboard, while the window pasted 64 MiB twice"

# A clipboard manager takes the output when the window closes, and the program ends with
# status 0.
mark clipboard
keys Tab Tab ctrl+a ctrl+c
wait_until 300 "the output was not copied to the clipboard" ended "$marker_owner"
"$reader" --manager "$scratch/saved" >"$scratch/manager.out" &
manager=$!
managing() { grep -qx managing "$scratch/manager.out"; }
wait_until 60 "the clipboard manager did not start" managing
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
keys alt+F4
wait_until 300 "the program did not end when its window was closed" ended "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
wait "$manager" || fail "the clipboard manager did not get the clipboard"
cmp -s "$scratch/expected" "$scratch/saved" || fail "the clipboard manager got other bytes"
echo "the clipboard manager took the output at exit ($(wc -c <"$scratch/saved") bytes)"
