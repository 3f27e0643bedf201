# Sourced at the top of a script that drives a program on a virtual desktop: runs the script
# again inside xvfb-run on a 1024 x 768 screen unless it already runs there, starts openbox,
# and makes a scratch folder; on exit, runs the script's own on_exit (a command, empty by
# default), stops openbox and removes the folder. fail prints its words and exits with 1.
if [ -z "${DESKTOP_INSIDE_XVFB:-}" ]; then
    export DESKTOP_INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

scratch=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
on_exit=
desktop_cleanup() {
    eval "${on_exit:-:}"
    kill "$wm" 2>/dev/null || true
    rm -rf "$scratch"
}
trap desktop_cleanup EXIT
sleep 0.5

fail() {
    echo "$*"
    exit 1
}
