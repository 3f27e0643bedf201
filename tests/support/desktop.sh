# Sourced at the top of a script that drives a program on a virtual desktop: runs the script
# again inside xvfb-run on a 1024 x 768 screen unless it already runs there, starts openbox and
# waits until it manages the screen, and makes a scratch folder; on exit, runs the script's own
# on_exit (a command, empty by default), stops openbox and removes the folder. Also gives the
# waits of wait.sh and the selection helpers below.
# The programs on it (Wine, the browsers, xclip) read and name text in the locale's character
# set: UTF-8, whether or not the caller has a locale.
export LC_ALL=C.UTF-8
if [ -z "${DESKTOP_INSIDE_XVFB:-}" ]; then
    export DESKTOP_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/wait.sh"

scratch=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
on_exit=
remove_scratch() {
    rm -rf "$scratch" 2>/dev/null
}
desktop_cleanup() {
    eval "${on_exit:-:}"
    kill "$wm" 2>/dev/null || true
    # A program's helpers (a browser's, say) may still be writing there for a moment after it
    # has ended.
    wait_for 30 remove_scratch || echo "could not remove $scratch"
}
trap desktop_cleanup EXIT
managed() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
wait_until 30 "the window manager did not start" managed

# framed WINDOW: the window manager has framed WINDOW, and so placed it.
framed() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '= '
}

# read_selection SELECTION: writes what SELECTION (clipboard or primary) holds. A read that
# asks an owner just as it hands the selection on gets no answer, so it is given up after a
# while (read_limit seconds, 20 unless set), to be asked again.
read_selection() {
    timeout "${read_limit:-20}" xclip -o -selection "$1" 2>/dev/null
}
# selection_is SELECTION FILE: SELECTION holds exactly FILE's bytes.
selection_is() {
    read_selection "$1" | cmp -s - "$2"
}

# mark SELECTION: puts a marker text on SELECTION and waits until it is there, so that what is
# read there afterwards came after it, never an earlier copy that happens to be what a test
# expects. The marker's owner, $marker_owner, ends once another program takes the selection.
mark() {
    printf 'nothing new yet' >"$scratch/marker"
    xclip -quiet -selection "$1" -i "$scratch/marker" >/dev/null 2>&1 &
    marker_owner=$!
    wait_until 30 "the $1 selection did not take the marker" selection_is "$1" "$scratch/marker"
}
