#!/usr/bin/env bash
# The page in Chromium on a virtual X display with a window manager, as a user meets it:
# real keys from xdotool and the real clipboard through xclip, which a headless browser has
# neither of. Types two lines, converts with Alt+C, tabs to the output box, copies it with
# Ctrl+A and Ctrl+C and compares the clipboard with the filter's output for the same codes;
# Escape and typing in the output box change nothing.
# Usage: page_smoke.sh PAGE CLI
set -euo pipefail
page=$1
cli=$2

source "$(dirname "$0")/../support/desktop.sh"

chromium --no-sandbox --no-first-run --no-default-browser-check --password-store=basic \
    --disable-gpu --user-data-dir="$scratch/profile" --window-size=600,400 \
    --app="file://$page" >/dev/null 2>&1 &
browser=$!
on_exit='kill $browser 2>/dev/null || true; wait $browser 2>/dev/null || true'
# The browser shows windows of its own on the way; the page's is the one that stays.
window=
page_window() {
    local candidate
    for candidate in $(xdotool search --onlyvisible --name '^Text to DuRvAnIk$' 2>/dev/null); do
        if xdotool windowactivate --sync "$candidate" 2>/dev/null; then
            window=$candidate
        fi
    done
    [ -n "$window" ]
}
wait_until 120 "the page's window did not appear" page_window
# The page is ready once it has put the focus into its input box: a letter typed there is
# what its Ctrl+A and Ctrl+C then copy. Until then the keys reach no box.
printf 'q' >"$scratch/probe"
page_ready() {
    mark clipboard
    xdotool type --delay 50 "q"
    xdotool key ctrl+a ctrl+c
    wait_for 5 selection_is clipboard "$scratch/probe"
}
wait_until 120 "the page did not take keys in its input box" page_ready

# What is typed now takes the place of the selected probe.
xdotool type --delay 50 "Hi"
xdotool key Return
xdotool type --delay 50 "yo"
xdotool key alt+c Tab Tab Escape
xdotool type --delay 50 "x"
printf 'Hi\r\nyo' | "$cli" >"$scratch/expected"
mark clipboard
xdotool key ctrl+a ctrl+c
wait_until 60 "the copied output differs from the filter's" selection_is clipboard "$scratch/expected"
kill -0 "$browser" 2>/dev/null || fail "the browser ended"
echo "the page converted what was typed and copied exactly the filter's output"
