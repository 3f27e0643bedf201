#!/usr/bin/env bash
# How long the window stays frozen after Convert, seen from outside on a real X server with a
# window manager: the button is clicked, and at once another program asks the window for the
# one letter it holds on the clipboard; the answer comes when the window's event loop runs
# again. Measured for 1 KiB (the floor: mostly the measuring itself) and for 16 MiB pasted,
# three presses each after a first one, in one run; and the first press at 16 MiB against the
# later ones. Usage: window_freeze.sh PROGRAM
set -euo pipefail
program=$(realpath "$1")

source "$(dirname "$0")/../tests/support/desktop.sh"
# Text as users paste it: words, line breaks and two-byte letters.
# (yes ends on the closed pipe; that is its way of stopping, not a failure.)
{ yes 'the quick brown fox jumps over the lazy dog, gr'$'\xc3\xb6\xc3\x9f''e und '$'\xc3\xa4''nderung' || true; } |
    head -c $((16 * 1024 * 1024)) >"$scratch/16MiB"
head -c 1024 "$scratch/16MiB" >"$scratch/1KiB"

# Prints the fastest of three frozen times, in milliseconds, for the text in file $1.
frozen() {
    "$program" &
    local app=$! window best=
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Text to DuRvAnIk$' | head -n 1)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    sleep 0.3
    xclip -i -selection clipboard <"$1" >/dev/null 2>&1
    xdotool key ctrl+v
    # Wait until the pasted text has settled (the resident size stops changing).
    local previous= size=
    for _ in $(seq 240); do
        sleep 0.5
        size=$(awk '/VmRSS/ {print $2}' "/proc/$app/status")
        [ "$size" = "$previous" ] && break
        previous=$size
    done
    xdotool key ctrl+Home shift+Right ctrl+c # the window holds one letter on the clipboard
    sleep 0.5
    # The first press, in memory the program has not touched before.
    local t0 t1 first
    t0=$(date +%s%N)
    xdotool mousemove --window "$window" 156 76 click 1
    xclip -o -selection clipboard >/dev/null 2>&1
    t1=$(date +%s%N)
    first=$(((t1 - t0) / 1000000))
    sleep 3
    # The letter stays the window's: a press leaves the clipboard as it is.
    for _ in 1 2 3; do
        sleep 1.5
        t0=$(date +%s%N)
        xdotool click 1
        xclip -o -selection clipboard >/dev/null 2>&1
        t1=$(date +%s%N)
        local ms=$(((t1 - t0) / 1000000))
        if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    done
    xdotool key alt+F4
    wait "$app" || true
    echo "$first $best"
}

read -r _ small < <(frozen "$scratch/1KiB")
read -r first large < <(frozen "$scratch/16MiB")
echo "frozen after Convert, 1 KiB (floor): $small ms"
echo "frozen after Convert, 16 MiB: $large ms; after the first press: $first ms"
awk -v l="$large" -v s="$small" -v f="$first" 'BEGIN {
    printf "ratio 16 MiB / 1 KiB: %.2f x\n", l / s
    printf "ratio first press / a later one, 16 MiB: %.2f x\n", f / l
}'
