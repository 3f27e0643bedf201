#!/usr/bin/env bash
# Starts the real program on a headless Wayland compositor (sway) and uses it as a person
# would, with real keys from a virtual keyboard (wtype) and the compositor's clipboard and
# primary selection (wl-clipboard): checks the window's size, types a text into the box that
# has the focus at start, converts it with Alt+C from the input box, from the output box and
# with C on the button, tabs through the three controls both ways, presses Escape and C where
# they must do nothing, compares every copied output with what the filter gives for the same
# codes, reads two lines selected with the keys from the primary selection, converts a 1 MiB
# paste and copies it back exactly, serves a second reader of the clipboard and of the primary
# selection while a first has stopped reading, says in its failure box that a paste from a
# program that stopped before sending brought nothing, and closes the window: the program must end
# with exit code 0. The compositor places the window; on Wayland no client can see where.
# Usage: wayland_smoke.sh PROGRAM CLI (as root, run as the user nobody: see support/sway.sh)
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
source "$(dirname "$(realpath "$0")")/support/sway.sh"

# The window as the compositor has it: "width height floating focused", or nothing.
window() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating=False):
    if node.get("name") == "Text to DuRvAnIk" and node.get("pid"):
        g = node["geometry"]
        print(g["width"], g["height"], "floating" if floating else "tiled",
              "focused" if node.get("focused") else "unfocused")
        return True
    return any(walk(c, False) for c in node.get("nodes", [])) or \
        any(walk(c, True) for c in node.get("floating_nodes", []))
walk(json.load(sys.stdin))'
}
# The program's windows (its failure box is the second).
windows() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def count(node):
    own = node.get("name") == "Text to DuRvAnIk" and bool(node.get("pid"))
    return own + sum(count(c) for c in node.get("nodes", []) + node.get("floating_nodes", []))
print(count(json.load(sys.stdin)))'
}
box_up() { [ "$(windows)" -ge 2 ]; }
box_gone() { [ "$(windows)" -eq 1 ]; }
# Keys through a new virtual keyboard each time, which loses its first key unless it waits.
keys() { wtype -s 300 "$@"; }
press() {
    local args=() key
    for key in "$@"; do args+=(-k "$key"); done
    keys "${args[@]}"
}
# What a selection holds, read as a pasting program does; a read that asks a source just as
# it is replaced gets no answer, and is given up to be asked again.
selection_is() {
    timeout 60 wl-paste "$@" --no-newline 2>/dev/null | cmp -s - "$run/want"
}
# mark [--primary]: a marker on the clipboard or the primary selection, once it is there, so
# that what is read there afterwards came after it; its source $marker_owner ends once another
# program takes the selection.
mark() {
    printf 'nothing new yet' >"$run/want"
    wl-copy --foreground "$@" <"$run/want" >/dev/null 2>&1 &
    marker_owner=$!
    wait_until 30 "the selection did not take the marker" selection_is "$@"
}
# copy_box: the whole text of the box with the focus copied through its own keys into
# $run/copied, once the window has taken the clipboard. On a busy machine the keys
# of a new virtual keyboard now and then give no copy (Qt warns of an unexpected keyboard leave)
# and the clipboard stays as it was: the keys are pressed again.
press_copy() {
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
}
copy_box() {
    mark
    again 6 press_copy ended "$marker_owner" || fail "nothing was copied"
    timeout 60 wl-paste --no-newline >"$run/copied" || fail "the copied output could not be read"
}
expect_output_of() {
    printf '%b' "$1" | "$cli" >"$run/expected"
    cmp "$run/expected" "$run/copied" || fail "the copied output is not the conversion of $1"
}

"$program" &
app=$!
# Shown, and with the keyboard's focus, before the first key.
shown() {
    shape=$(window)
    [ "${shape##* }" = focused ]
}
wait_until 60 "the window did not appear with the focus" shown
echo "window: $shape"
[ "$shape" = "312 192 floating focused" ] || fail "the window is not 312 x 192 and floating"

# The focus is in the input box at start; Enter there starts a line; Alt+C converts.
keys Hello
press Return
keys World
keys -M alt c -m alt
# Tab twice: the output box, where Escape and C change nothing.
press Tab Tab Escape
keys cC
copy_box
expect_output_of 'Hello\r\nWorld'
echo "typed, converted with Alt+C from the input box, copied from the output box"

# Two lines selected with the keys reach the primary selection.
mark --primary
keys -M ctrl -k Home -m ctrl -M shift -k Down -k Down -m shift
printf '{\n0<.\n' >"$run/want"
wait_until 60 "the primary selection is not the first two lines" selection_is --primary

# Tab from the output box goes back to the input box; Alt+C from the output box converts.
press Tab
keys '!'
press Tab Tab
keys -M alt c -m alt
copy_box
expect_output_of 'Hello\r\nWorld!'
# Shift+Tab goes the other way: output, button, input; C on the button converts.
press Tab Tab Tab # input, button, output
keys -M shift -k Tab -k Tab -m shift
keys '?'
press Tab Escape
keys c
press Tab
copy_box
expect_output_of 'Hello\r\nWorld!?'
echo "Tab and Shift+Tab cycle the controls; Alt+C from the output box and C on the button convert"

# A paste of 1 MiB, converted and copied back whole.
{ yes 'the quick brown fox jumps over the lazy dog, gr'$'\xc3\xb6\xc3\x9f''e und '$'\xc3\xa4''nderung' || true; } |
    head -c $((1024 * 1024)) >"$run/1MiB"
# The box's line breaks reach the conversion as CR LF.
python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().replace(b"\n", b"\r\n"))' \
    "$run/1MiB" | "$cli" >"$run/expected"
# The compositor now and then hands the new selection to the window late (Qt then warns of an
# unexpected keyboard leave), and the paste takes what the window itself copied last: the
# input box is read back through its own keys, and the paste tried again until it holds the
# 1 MiB.
press Tab # the input box
for attempt in 1 2 3 4 5; do
    wl-copy <"$run/1MiB"
    cp "$run/1MiB" "$run/want"
    wait_until 60 "the 1 MiB text did not reach the clipboard" selection_is
    keys -M ctrl a -m ctrl -M ctrl v -m ctrl
    copy_box
    cmp -s "$run/1MiB" "$run/copied" && break
    echo "paste attempt $attempt took another text than the 1 MiB"
done
cmp -s "$run/1MiB" "$run/copied" || fail "the input box did not take the 1 MiB paste"
keys -M alt c -m alt
press Tab Tab
copy_box
cmp "$run/expected" "$run/copied" || fail "the 1 MiB paste's output was not copied exactly"
echo "a 1 MiB paste converted and copied back exactly ($(wc -c <"$run/copied") bytes)"

# Readers that stop: wl-paste into a pipe that nobody reads, holding the copy of the clipboard,
# then of the primary selection. The window's own thread never writes into a pipe, a second
# reader gets the whole output at once, and the window goes on taking keys, converting and
# copying.
# In a pipe write, whatever the kernel names it (pipe_write, anon_pipe_write).
in_pipe_write() {
    case $(cat "/proc/$1/wchan" 2>/dev/null) in
    *pipe_write*) return 0 ;;
    esac
    return 1
}
main_thread_free() {
    ! in_pipe_write "$app/task/$app" || fail "the window's own thread is writing into a reader's pipe"
}
# wl-paste hands the pipe to a cat of its own, which is the one that stops.
stuck_reader() {
    local p
    for p in $stuck $(pgrep -P "$stuck"); do
        in_pipe_write "$p" && return 0
    done
    return 1
}
reader_pid() {
    stuck=$(pgrep -n -x wl-paste || true)
    [ -n "$stuck" ]
}
stall() { # "" or --primary
    wl-paste $1 | sleep 600 &
    stalled=$!
    stuck=
    wait_until 30 "the stalled reader did not start" reader_pid
    wait_until 60 "the stalled reader did not take a first part of the copy" stuck_reader
    main_thread_free
    local t0=$SECONDS
    timeout 20 wl-paste $1 --no-newline >"$run/second" &
    second=$!
    while ! ended "$second"; do
        main_thread_free
        sleep 0.2
    done
    wait "$second" || fail "a second reader got no answer while the first was stalled"
    cmp -s "$run/expected" "$run/second" ||
        fail "a second reader did not get the whole output while the first was stalled"
    stalled_readers+=("$stuck" $(pgrep -P "$stuck") "$stalled")
    local name=clipboard
    [ -z "$1" ] || name="primary selection"
    echo "with a stalled reader of the $name," \
        "a second got the whole output in under $((SECONDS - t0 + 1)) s"
}
stalled_readers=()
stall ""
mark --primary
keys -M ctrl a -m ctrl
cp "$run/expected" "$run/want"
wait_until 60 "the whole output did not reach the primary selection" selection_is --primary
stall --primary
press Tab # the input box
keys -M alt c -m alt
press Tab Tab
copy_box
main_thread_free
cmp "$run/expected" "$run/copied" || fail "the output was not copied again with readers stalled"
kill "${stalled_readers[@]}" 2>/dev/null || true
echo "with both readers stalled, the window converted and copied again"

# An empty text pasted changes nothing and brings up no box, which would take the keys of the
# copy after it.
press Tab # the input box
: >"$run/want"
wl-copy <"$run/want"
wait_until 60 "the empty text did not reach the clipboard" selection_is
keys -M ctrl v -m ctrl
copy_box
cmp -s "$run/1MiB" "$run/copied" || fail "a paste of an empty text changed the input box"
echo "a paste of an empty text changes nothing"

# A program that stops before it sends the text it offers: the paste brings nothing, the
# failure box says so, and once it is closed with Enter the input box is as it was.
printf 'never sent' >"$run/want"
wl-copy --foreground <"$run/want" >/dev/null 2>&1 &
stopped=$!
wait_until 60 "the text to be held back did not reach the clipboard" selection_is
kill -STOP "$stopped"
keys -M ctrl v -m ctrl
wait_until 120 "a paste from a program that stopped brought up no box" box_up
kill -CONT "$stopped"
kill "$stopped"
press Return
wait_until 60 "the box did not close" box_gone
copy_box
cmp -s "$run/1MiB" "$run/copied" || fail "a paste that brought nothing changed the input box"
echo "a paste from a program that stopped says so in a box, and changes nothing"

swaymsg '[title="^Text to DuRvAnIk$"] kill' >/dev/null
wait_until 30 "the program did not end when its window was closed" ended "$app"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
echo "the program ended with exit code 0"
