# Sourced at the top of a script that drives a program on a headless Wayland compositor
# (sway), with the script's own arguments: starts sway with one 1024 x 768 output and exports
# WAYLAND_DISPLAY and SWAYSOCK for it, with a private XDG_RUNTIME_DIR, $run, that also serves
# as the script's scratch folder; on exit, ends the script's program ($app, where set) and
# sway and removes the folder. Also gives the waits of wait.sh.
#
# sway refuses to run as root: as root, the script's folder, this folder and every argument
# that is a file are copied where anyone can read them, in the same layout, and the script
# runs again from there as the unprivileged user nobody, so that it adds no user to the
# machine.
support=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
if [ "$(id -u)" -eq 0 ]; then
    stage=$(mktemp -d)
    trap 'rm -rf "$stage"' EXIT
    script=$(realpath "$0")
    root=$(dirname "$(dirname "$support")") # the project: support is tests/support
    folder=$(dirname "${script#"$root"/}")
    mkdir -p "$stage/tests" "$stage/$folder"
    cp -r "$support" "$stage/tests/"
    cp -r "$root/$folder/." "$stage/$folder/"
    arguments=()
    for argument in "$@"; do
        if [ -f "$argument" ]; then
            cp "$argument" "$stage/argument${#arguments[@]}"
            argument=$stage/argument${#arguments[@]}
        fi
        arguments+=("$argument")
    done
    chmod -R a+rX "$stage"
    status=0
    runuser -u nobody -- env -i PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        bash "$stage/${script#"$root"/}" "${arguments[@]}" || status=$?
    exit "$status"
fi
source "$support/wait.sh"

run=$(mktemp -d)
chmod 700 "$run"
export XDG_RUNTIME_DIR=$run HOME=$run
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
app=
sway_cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "${sway:-}" ] && kill "$sway" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$run"
}
trap sway_cleanup EXIT

printf 'output HEADLESS-1 resolution 1024x768\n' >"$run/config"
WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$run/config" >"$run/sway.log" 2>&1 &
sway=$!
sway_up() {
    socket=$(find "$run" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' | head -n 1)
    ipc=$(find "$run" -maxdepth 1 -name 'sway-ipc.*' | head -n 1)
    [ -n "$socket" ] && [ -n "$ipc" ] && return
    ended "$sway" && { cat "$run/sway.log"; fail "sway ended"; }
    return 1
}
wait_until 30 "sway did not start" sway_up
export WAYLAND_DISPLAY=${socket##*/} SWAYSOCK=$ipc
