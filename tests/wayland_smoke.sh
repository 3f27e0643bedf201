#!/usr/bin/env bash
# Starts the real program on a headless Wayland compositor (sway) and uses it as a person
# would, with real keys from a virtual keyboard (wtype) and the compositor's clipboard and
# primary selection (wl-clipboard): checks the window's size, types a text into the box that
# has the focus at start, converts it with Alt+C from the input box, from the output box and
# with C on the button, tabs through the three controls both ways, presses Escape and C where
# they must do nothing, compares every copied output with what the filter gives for the same
# codes, reads two lines selected with the keys from the primary selection, converts a 1 MiB
# paste and copies it back exactly, and closes the window: the program must end with exit
# code 0. The compositor places the window; on Wayland no client can see where.
# Usage: wayland_smoke.sh PROGRAM CLI
#
# sway refuses to run as root: as root, the script copies the programs where anyone can read
# them and runs itself again as an unprivileged user of its own.
set -euo pipefail
program=$(realpath "$1")
cli=$(realpath "$2")

if [ "$(id -u)" -eq 0 ]; then
    user=durvanik-smoke
    id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    cp "$program" "$stage/program"
    cp "$cli" "$stage/cli"
    cp "$0" "$stage/wayland_smoke.sh"
    chmod -R a+rX "$stage"
    status=0
    runuser -u "$user" -- env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        bash "$stage/wayland_smoke.sh" "$stage/program" "$stage/cli" || status=$?
    exit "$status"
fi

run=$(mktemp -d)
chmod 700 "$run"
export XDG_RUNTIME_DIR=$run HOME=$run
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "${sway:-}" ] && kill "$sway" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$run"
}
trap cleanup EXIT
fail() {
    echo "$*"
    exit 1
}

printf 'output HEADLESS-1 resolution 1024x768\n' >"$run/config"
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$run/config" >"$run/sway.log" 2>&1 &
sway=$!
for _ in $(seq 100); do
    socket=$(find "$run" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -n 1)
    ipc=$(find "$run" -maxdepth 1 -name 'sway-ipc.*' | head -n 1)
    [ -n "$socket" ] && [ -n "$ipc" ] && break
    sleep 0.1
done
[ -n "$socket" ] && [ -n "$ipc" ] || { cat "$run/sway.log"; fail "sway did not start"; }
export WAYLAND_DISPLAY=${socket##*/} SWAYSOCK=$ipc

# The window as the compositor has it: "width height floating", or nothing.
window() {
    swaymsg -t get_tree | python3 -c '
import json, sys
def walk(node, floating=False):
    if node.get("name") == "Text to DuRvAnIk" and node.get("pid"):
        g = node["geometry"]
        print(g["width"], g["height"], "floating" if floating else "tiled")
        return True
    return any(walk(c, False) for c in node.get("nodes", [])) or \
        any(walk(c, True) for c in node.get("floating_nodes", []))
walk(json.load(sys.stdin))'
}
# Keys through a new virtual keyboard each time, which loses its first key unless it waits.
keys() { wtype -s 300 "$@"; }
press() {
    local args=() key
    for key in "$@"; do args+=(-k "$key"); done
    keys "${args[@]}"
}
# The output box's whole text, copied through its own keys (the focus must be there).
copy_output() {
    keys -M ctrl a -m ctrl -M ctrl c -m ctrl
    sleep 0.5
    wl-paste --no-newline >"$run/copied" || fail "nothing was copied"
}
expect_output_of() {
    printf '%b' "$1" | "$cli" >"$run/expected"
    cmp "$run/expected" "$run/copied" || fail "the copied output is not the conversion of $1"
}

"$program" &
app=$!
for _ in $(seq 100); do
    shape=$(window)
    [ -n "$shape" ] && break
    sleep 0.1
done
[ -n "$shape" ] || fail "the window did not appear"
sleep 0.5
echo "window: $shape"
[ "$shape" = "312 192 floating" ] || fail "the window is not 312 x 192 and floating"

# The focus is in the input box at start; Enter there starts a line; Alt+C converts.
keys Hello
press Return
keys World
keys -M alt c -m alt
sleep 0.3
# Tab twice: the output box, where Escape and C change nothing.
press Tab Tab Escape
keys cC
copy_output
expect_output_of 'Hello\r\nWorld'
echo "typed, converted with Alt+C from the input box, copied from the output box"

# Two lines selected with the keys reach the primary selection.
keys -M ctrl -k Home -m ctrl -M shift -k Down -k Down -m shift
sleep 0.3
printf '{\n0<.\n' >"$run/two-lines"
wl-paste --primary --no-newline >"$run/primary" || fail "nothing is on the primary selection"
cmp "$run/two-lines" "$run/primary" || fail "the primary selection is not the first two lines"

# Tab from the output box goes back to the input box; Alt+C from the output box converts.
press Tab
keys '!'
press Tab Tab
keys -M alt c -m alt
sleep 0.3
copy_output
expect_output_of 'Hello\r\nWorld!'
# Shift+Tab goes the other way: output, button, input; C on the button converts.
press Tab Tab Tab # input, button, output
keys -M shift -k Tab -k Tab -m shift
keys '?'
press Tab Escape
keys c
sleep 0.3
press Tab
copy_output
expect_output_of 'Hello\r\nWorld!?'
echo "Tab and Shift+Tab cycle the controls; Alt+C from the output box and C on the button convert"

# A paste of 1 MiB, converted and copied back whole.
{ yes 'the quick brown fox jumps over the lazy dog, gr'$'\xc3\xb6\xc3\x9f''e und '$'\xc3\xa4''nderung' || true; } |
    head -c $((1024 * 1024)) >"$run/1MiB"
wl-copy <"$run/1MiB"
# The selection is the new one once wl-paste reads it back.
for _ in $(seq 50); do
    wl-paste --no-newline 2>/dev/null | cmp -s - "$run/1MiB" && break
    sleep 0.1
done
# The box's line breaks reach the conversion as CR LF.
python3 -c 'import sys; sys.stdout.buffer.write(open(sys.argv[1], "rb").read().replace(b"\n", b"\r\n"))' \
    "$run/1MiB" | "$cli" >"$run/expected"
# The compositor can hand the new selection to the window late (Qt then warns of an unexpected
# keyboard leave), and a paste of nothing rightly changes nothing: the paste is tried up to
# three times, each from the output box, where the copy below leaves the focus. After each
# press the output is copied again until it is the new one, while the paste and the press may
# still be under way on a busy machine.
for _ in 1 2 3; do
    press Tab # the input box
    keys -M ctrl a -m ctrl -M ctrl v -m ctrl
    sleep 2
    keys -M alt c -m alt
    sleep 1
    press Tab Tab
    for _ in $(seq 10); do
        copy_output
        cmp -s "$run/expected" "$run/copied" && break 2
        sleep 1
    done
done
cmp "$run/expected" "$run/copied" || fail "the 1 MiB paste's output was not copied exactly"
echo "a 1 MiB paste converted and copied back exactly ($(wc -c <"$run/copied") bytes)"

swaymsg '[title="^Text to DuRvAnIk$"] kill' >/dev/null
for _ in $(seq 50); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end when its window was closed"
status=0
wait "$app" || status=$?
app=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
echo "the program ended with exit code 0"
