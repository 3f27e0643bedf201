#!/usr/bin/env bash
# Starts the Windows program under Wine on a virtual X display with a window manager and uses
# it as a person would: checks the window's size and place, types a text with a letter outside
# ASCII, presses Escape in every control, pastes nothing into the input box, tabs out of the
# input box and back and types on, converts with Alt+C, checks the focus stayed, types C in the
# output box, copies the whole output through the output box's keys and reads it back from the
# clipboard, reads both boxes as a screen reader in another process does, scrolls the output
# box away from its caret and back, turns the wheel by a touchpad's small deltas from another
# program, outlives another program's WM_SETTEXT of megabytes, and closes the window with
# Alt+F4: the program must end with exit code 0. Started again with the wheel set to a page a
# notch, a notch scrolls a page.
# Usage: window_smoke.sh PROGRAM.exe CLI.exe PROBE.exe CLIPBOARD_PROBE.exe WINDOW_PROBE.exe
#        [SCREENSHOT.png]
# CLI.exe, the filter of the same build, gives the expected output for the same codes; PROBE.exe
# prints what AccessibleObjectFromWindow answers for a control; CLIPBOARD_PROBE.exe whether the
# Windows clipboard holds text; WINDOW_PROBE.exe reads the window's frame as Windows has it
# and turns the output box's wheel.
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")
probe=$(realpath "$3")
clipboard_probe=$(realpath "$4")
window_probe=$(realpath "$5")
screenshot=${6:-}

source "$(dirname "$0")/../support/desktop.sh"
# The caller's prefix if it has one (its server then stays), else one of its own.
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$scratch/prefix
    on_exit='wineserver -k 2>/dev/null || true'
fi
export WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
# Wine reads the keyboard map when it starts: "ä" goes on an ordinary key first.
xmodmap -e 'keycode 48 = adiaeresis Adiaeresis'
wineboot -i >/dev/null 2>&1 || true

wine "$program" &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1) || true
[ -n "$window" ] || fail "the window did not appear"
wait_until 60 "the window manager did not frame the window" framed "$window"

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window at $X,$Y size ${WIDTH}x$HEIGHT"
[ "$WIDTH" -eq 312 ] && [ "$HEIGHT" -eq 192 ] || fail "unexpected client size"
# As Windows has it (the window manager draws a frame of its own around it): the outer window
# centred on the screen with the remainders dropped, no maximise box and no sizing frame.
read -r fx fy fw fh _ sw sh maximise sizing <<<"$(wine "$window_probe" frame | tr -d '\r')"
echo "frame at $fx,$fy size ${fw}x$fh on ${sw}x$sh, $maximise, $sizing"
[ "$fx" -eq $(((sw - fw) / 2)) ] && [ "$fy" -eq $(((sh - fh) / 2)) ] ||
    fail "the window is not centred by the rule"
[ "$maximise" = maximise=0 ] || fail "the window has a maximise box"
[ "$sizing" = sizing=0 ] || fail "the window has a sizing frame"
# A drag on the frame's corner, as a person resizes a window, leaves the size as it is.
xdotool mousemove "$((X + WIDTH + 1))" "$((Y + HEIGHT + 1))" mousedown 1 \
    mousemove "$((X + WIDTH + 60))" "$((Y + HEIGHT + 60))" mouseup 1
resized() {
    local w h
    read -r _ _ w h _ <<<"$(wine "$window_probe" frame | tr -d '\r')"
    [ "$w" -ne "$fw" ] || [ "$h" -ne "$fh" ]
}
! wait_for 5 resized || fail "a drag on the frame's corner changed the window's size"
info=$(xwininfo -id "$window")
[ "$(sed -n 's/^ *Width: *//p' <<<"$info")x$(sed -n 's/^ *Height: *//p' <<<"$info")" = 312x192 ] ||
    fail "a drag on the frame's corner changed the client size"

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# press_copy: Ctrl+A and Ctrl+C in the control with the focus. Pressed again (again, from
# wait.sh) where the copy does not reach the X clipboard: Wine takes another X program's copy
# (the marker, say) into the Windows clipboard a moment after it is made, and a copy the
# program makes in that moment is overwritten by it.
press_copy() {
    xdotool key ctrl+a ctrl+c
}
# copy_input ATTEMPTS CONDITION...: the input box's text copied by press_copy, with the line
# breaks as line feeds; the selection goes again after. Returns 1 where no copy came (an empty
# box copies nothing).
copy_input() {
    again "$1" press_copy "${@:2}" || return 1
    read_selection clipboard | tr -d '\r' >"$scratch/input" || true
    xdotool key ctrl+End
}
# input_is FILE WHAT: the input box holds FILE's text, or the test fails with WHAT.
input_is() {
    mark clipboard
    copy_input 6 ended "$marker_owner" || fail "$2: the input box's text was not copied"
    cmp -s "$1" "$scratch/input" || {
        od -c "$scratch/input" | head -3
        fail "$2"
    }
}

# Type the text, and read it back through the input box's Ctrl+A and Ctrl+C: the X server
# sometimes drops the first key of a freshly mapped keysym, so the typing is tried again
# (after Ctrl+A, Backspace) until the box holds what was typed.
printf 'AB\n\344' | iconv -f latin1 -t utf-8 >"$scratch/typed"
for attempt in 1 2 3; do
    mark clipboard
    xdotool type --delay 20 'AB'
    xdotool key Return
    xdotool key adiaeresis # on keycode 48, mapped above
    if copy_input 2 ended "$marker_owner"; then
        cmp -s "$scratch/typed" "$scratch/input" && break
        echo "typing attempt $attempt gave: $(od -c "$scratch/input" | head -2)"
    else
        echo "typing attempt $attempt: the input box copied nothing"
        xdotool key ctrl+End
    fi
    [ "$attempt" -lt 3 ] || fail "the input box does not hold what was typed"
    xdotool key ctrl+a BackSpace
done

# Escape in the input box changes nothing and keeps the window.
xdotool key Escape
input_is "$scratch/typed" "Escape in the input box changed its text"
# A paste that brings nothing changes nothing: with only an image on the clipboard (the copy
# after the pastes takes the clipboard from its owner, so they were done while it was there),
# and once the clipboard's owner has exited (the copy is then the first text there).
# Only an image on the clipboard, for X and for Windows: Wine takes an X program's copy into
# the Windows clipboard a moment after it is made, and a paste before then would take the text
# there before.
image_only() {
    timeout 20 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png &&
        [ "$(wine "$clipboard_probe" | tr -d '\r')" = "no text" ]
}
clipboard_has_text() {
    read_selection clipboard >/dev/null
}
printf '\211PNG\r\n' >"$scratch/image"
xclip -quiet -selection clipboard -t image/png -i "$scratch/image" >/dev/null 2>&1 &
owner=$!
wait_until 60 "the clipboard does not hold the image alone" image_only
xdotool key ctrl+v shift+Insert
copy_input 6 ended "$owner" || fail "the input box's text was not copied after the pastes"
cmp -s "$scratch/typed" "$scratch/input" || fail "a paste of only an image changed the input box"
xclip -quiet -selection clipboard -t image/png -i "$scratch/image" >/dev/null 2>&1 &
owner=$!
wait_until 60 "the clipboard does not hold the image alone" image_only
kill "$owner"
wait "$owner" || true
xdotool key ctrl+v shift+Insert
copy_input 6 clipboard_has_text || fail "the input box's text was not copied after the pastes"
cmp -s "$scratch/typed" "$scratch/input" || fail "a paste from a gone owner changed the input box"
# Out of the input box and back in by Tab: what is typed then is added, not put in place of all.
xdotool key Tab Tab Tab
xdotool type --delay 20 'z'
cat "$scratch/typed" - <<<'z' | head -c -1 >"$scratch/typed-z"
input_is "$scratch/typed-z" "typing after tabbing back into the input box did not add to its text"
xdotool key BackSpace
input_is "$scratch/typed" "Backspace did not take the typed letter back"

xdotool key alt+c
# The focus stayed in the input box: what is typed now goes there, not to the output.
xdotool type --delay 20 'x'
cat "$scratch/typed" - <<<'x' | head -c -1 >"$scratch/typed-x"
input_is "$scratch/typed-x" "the focus left the input box on Alt+C"
xdotool key BackSpace
# Escape on the button changes nothing; the copy below shows the program still there.
xdotool key Tab Escape
# To the output box: typing C there neither converts nor moves the focus, so Ctrl+A and Ctrl+C
# then select and copy the whole output.
mark clipboard
xdotool key Tab
xdotool type --delay 20 'cC'
again 6 press_copy ended "$marker_owner" || fail "nothing was copied from the output box"
read_selection clipboard >"$scratch/copied" || fail "the copied output could not be read"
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

# A screen reader in another process: the output box is a read-only text whose value is the
# output with CR LF line breaks; the input box has its name.
wine "$probe" 'Text to DuRvAnIk' SourceView >"$scratch/output-object" ||
    fail "no accessible object for the output box"
head -n 3 "$scratch/output-object"
grep -qx 'role=42' "$scratch/output-object" || fail "the output box's role is not text"
grep -qx 'readonly=1 focusable=1 focused=1' "$scratch/output-object" ||
    fail "the output box is not read-only, focusable and focused"
grep -qx 'name=Generated source' "$scratch/output-object" || fail "the output box's name"
{ printf 'value='; sed 's/$/\r/' "$scratch/expected"; } >"$scratch/expected-value"
tail -n +4 "$scratch/output-object" | cmp - "$scratch/expected-value" ||
    fail "the output box's accessible value differs from the output"
wine "$probe" 'Text to DuRvAnIk' Edit | grep -qx 'name=Input text' || fail "the input box's name"
echo "a screen reader reads both boxes"

# The caret at the top of the output box blinks; scrolled away from it and back with the wheel,
# it blinks again (the system counts every HideCaret, so a box that hid it on each step would
# stay without one).
info=$(xwininfo -id "$window")
cx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
cy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
caret_blinks() {
    local changed=0 i
    for i in 1 2 3 4 5 6; do
        import -window root -crop "40x24+$((cx + 8))+$((cy + 96))" "$scratch/caret$i.png"
        sleep 0.17
    done
    for i in 2 3 4 5 6; do
        compare -metric AE "$scratch/caret1.png" "$scratch/caret$i.png" null: 2>/dev/null ||
            changed=$((changed + 1))
    done
    [ "$changed" -gt 0 ]
}
# The output box's lines as shown, to see a scroll done.
view() {
    import -window root -crop "280x60+$((cx + 8))+$((cy + 96))" "$scratch/view$1.png"
}
scrolled() {
    view now
    ! compare -metric AE "$scratch/view$1.png" "$scratch/viewnow.png" null: 2>/dev/null
}
xdotool key ctrl+Home
wait_until 30 "no caret blinks at the top of the output box" caret_blinks
xdotool mousemove "$((cx + 100))" "$((cy + 140))"
view top
for _ in 1 2 3 4 5; do xdotool click 5; done
wait_until 30 "the wheel did not scroll the output box" scrolled top
! caret_blinks || fail "the output box still shows its caret when scrolled away from it"
# Two notches back up bring the three lines this output scrolls back into view: few enough
# calls to show the caret that a box which hid it on every step stays without one.
view bottom
xdotool click 4
wait_until 30 "the wheel did not scroll the output box back" scrolled bottom
xdotool click 4
wait_until 30 "the output box's caret did not come back after scrolling back to it" caret_blinks
echo "the output box's caret comes back after scrolling away and back"

# Escape in the output box changes nothing and keeps the window: the Tab after it reaches the
# input box, as a screen reader in another process sees.
xdotool key Escape
[ -n "$screenshot" ] && import -window root -crop 480x320+272+224 "$screenshot"
xdotool key Tab
input_focused() {
    wine "$probe" 'Text to DuRvAnIk' Edit 2>/dev/null | tr -d '\r' | grep -q ' focused=1$'
}
wait_until 60 "the window did not take Tab after Escape in the output box" input_focused

# The wheel as a touchpad turns it, from another program, over an output of 40 lines: three
# deltas of 40, and twelve of 10, scroll as far as one of 120, three lines; two of 40, two.
xdotool type --delay 20 'abcdefghijklmnopqrstuvwxyz0123456789'
xdotool key alt+c
# turned VIEW DELTA...: from the top, the wheel turned by each DELTA shows what VIEW showed.
turned() {
    wine "$window_probe" wheel 2400 # far past the top: the rest of a turn back is dropped
    wine "$window_probe" wheel "${@:2}"
    view now
    compare -metric AE "$scratch/view$1.png" "$scratch/viewnow.png" null: 2>/dev/null
}
wine "$window_probe" wheel 2400
view top
wine "$window_probe" wheel -40 -40
view two
wine "$window_probe" wheel 2400 -120
view notch
! compare -metric AE "$scratch/viewtop.png" "$scratch/viewnotch.png" null: 2>/dev/null ||
    fail "a notch of the wheel did not scroll the output box"
! turned notch -40 -40 || fail "two deltas of 40 scrolled as far as one of 120"
wait_until 30 "three deltas of 40 did not scroll as far as one of 120" turned notch -40 -40 -40
wait_until 30 "twelve deltas of 10 did not scroll as far as one of 120" turned notch \
    -10 -10 -10 -10 -10 -10 -10 -10 -10 -10 -10 -10
wait_until 30 "two deltas of 40 did not scroll as far as each other" turned two -20 -20 -20 -20
echo "the wheel adds a touchpad's small deltas up into lines"

# A text of megabytes that another program sets with one WM_SETTEXT, which Wine cannot
# bring over (from about 2 MiB of UTF-16): the message may be lost, but the window stays and
# still answers a screen reader.
python3 -c "import sys; sys.stdout.write(('x' * 40 + '\r\n') * 60000)" >"$scratch/large.txt"
wine "$window_probe" settext "Z:${scratch//\//\\}\\large.txt" || true
wait_until 60 "the window went after another program's WM_SETTEXT of megabytes" input_focused
echo "the window stays after another program's WM_SETTEXT of megabytes"

xdotool key alt+F4
wait_until 60 "the program did not end when its window was closed" ended "$app"
wait "$app" || fail "the program ended with exit code $?"
echo "the program ended with exit code 0"

# With the wheel set to a page a notch (programs read the setting when they start), a notch
# scrolls as far as a click below the scroll box.
wine "$window_probe" lines page
on_exit="wine '$window_probe' lines 3; ${on_exit:-}"
wine "$program" &
app=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1) || true
[ -n "$window" ] || fail "the window did not appear again"
wait_until 60 "the window manager did not frame the window again" framed "$window"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool type --delay 20 'abcdefghijklmnopqrstuvwxyz0123456789'
xdotool key alt+c
info=$(xwininfo -id "$window")
cx=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
cy=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
wine "$window_probe" wheel 2400
view top
wine "$window_probe" wheel pagedown
view page
! compare -metric AE "$scratch/viewtop.png" "$scratch/viewpage.png" null: 2>/dev/null ||
    fail "a click below the scroll box did not scroll the output box"
wait_until 30 "a notch did not scroll a page" turned page -120
wait_until 30 "two half notches did not scroll a page" turned page -60 -60
echo "the wheel set to a page a notch scrolls a page"
wine "$window_probe" lines 3
xdotool key alt+F4
wait_until 60 "the program did not end when its window was closed again" ended "$app"
