#!/usr/bin/env bash
# Starts the real program on a virtual X display with a window manager, checks the window's
# size and place by the window's rule, types a text, pastes nothing into it in every way a user
# can, converts it with Alt+C, selects two lines of the output with the keys and reads them from
# the primary selection, selects a line and a word with triple and double clicks, copies the
# whole output through the output box's keys and compares it with what the filter gives for the
# same codes, and closes the window with Alt+F4: the program must end by itself with exit
# code 0.
# Usage: window_smoke.sh PROGRAM CLI [SCREENSHOT.png]
set -euo pipefail
program=$1
cli=$2
screenshot=${3:-}

source "$(dirname "$0")/support/desktop.sh"

# The program reads no option: Qt's own must not act either (offscreen would hide the window).
"$program" -platform offscreen -reverse -style fusion &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1) || true
[ -n "$window" ] || fail "the window did not appear"
wait_until 30 "the window manager did not frame the window" framed "$window"

# The client area's place on the screen as the X server has it (xdotool's own position adds
# the frame's offset once more under a reparenting window manager).
info=$(xwininfo -id "$window")
X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 312 ] && [ "$HEIGHT" -eq 192 ] || fail "unexpected client size"
# The outer window, frame included, centred on the 1024 x 768 screen with the remainders
# dropped: the frame's extents as the window manager states them.
extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ' ')
IFS=, read -r left right top bottom <<<"$extents"
[ -n "$bottom" ] || fail "the window manager gave no frame extents"
outer_w=$((WIDTH + left + right))
outer_h=$((HEIGHT + top + bottom))
want_x=$(((1024 - outer_w) / 2 + left))
want_y=$(((768 - outer_h) / 2 + top))
echo "frame $extents: outer ${outer_w}x$outer_h, client expected at $want_x,$want_y"
[ "$X" -eq "$want_x" ] && [ "$Y" -eq "$want_y" ] || fail "the window is not centred by the rule"

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool type --delay 10 'Hello'
xdotool key Return
xdotool type --delay 10 'World'
# A paste that brings nothing changes nothing: the new display's clipboard and primary
# selection are empty, and then the clipboard's owner exits before the paste.
xdotool key ctrl+v shift+Insert
xdotool mousemove $((X + 150)) $((Y + 45)) click 2
printf 'gone' >"$scratch/gone"
xclip -quiet -selection clipboard -i "$scratch/gone" >/dev/null 2>&1 &
owner=$!
wait_until 30 "xclip did not take the clipboard" selection_is clipboard "$scratch/gone"
kill "$owner"
wait "$owner" || true
xdotool key ctrl+v
shot() { import -window root -crop 420x300+296+214 "$1"; }
[ -z "$screenshot" ] || shot "$scratch/before.png"
xdotool key alt+c
if [ -n "$screenshot" ]; then
    # Taken once the output is painted: the picture differs from the one before the press.
    painted() {
        shot "$screenshot"
        ! compare -metric AE "$scratch/before.png" "$screenshot" null: 2>/dev/null
    }
    wait_until 30 "the output was not painted" painted
fi

# Into the output box (Tab, Tab from the input box): a selection made with the keys reaches the
# primary selection. Had a paste of nothing ended the program, nothing would come.
printf '{\n0<.\n' >"$scratch/two-lines"
mark primary
xdotool key Tab Tab ctrl+Home shift+Down shift+Down
wait_until 60 "the primary selection is not the two lines" \
    selection_is primary "$scratch/two-lines"
# A triple click on the second line, "0<.", selects it with its break, and a double click on
# the fourth, far enough away to count afresh, its "1"; both reach the primary selection. (Rows
# are 13 pixels high from 102 down, at this window's size.)
printf '0<.\n' >"$scratch/line"
xdotool mousemove $((X + 14)) $((Y + 121)) click --repeat 3 --delay 60 1
wait_until 30 "a triple click did not select the line" selection_is primary "$scratch/line"
printf '1' >"$scratch/word"
xdotool mousemove $((X + 14)) $((Y + 147)) click --repeat 2 --delay 60 1
wait_until 30 "a double click did not select the word" selection_is primary "$scratch/word"
# A paste there changes nothing; then all of it onto the clipboard. The box's line break
# reaches the conversion as CR LF.
printf 'Hello\r\nWorld' | "$cli" >"$scratch/expected"
mark clipboard
xdotool key ctrl+v shift+Insert ctrl+a ctrl+c
wait_until 60 "the copied output is not the filter's output" \
    selection_is clipboard "$scratch/expected"
kill -0 "$app" 2>/dev/null || fail "the program ended"
echo "the copied output equals the filter's ($(wc -l <"$scratch/expected") lines)"

xdotool key alt+F4
on_exit='kill "$app" 2>/dev/null || true'
wait_until 30 "the program did not end when its window was closed" ended "$app"
on_exit=
wait "$app"
echo "the program ended with exit code 0"
