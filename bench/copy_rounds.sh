# Sourced by window_copy.sh and wayland_copy.sh once the window shows the output: times whole
# reads of the clipboard from the window against reads of the same bytes from a floor program
# that holds them, in five rounds, the two taking the clipboard in turn, and prints the fastest
# of each with their ratio, and how much the window's resident memory grew while it served the
# first read, which is checked against the output. The script gives $app, the window's
# process, and these commands: take_back (the window's copy keys), window_owns, start_floor
# (puts the bytes on the clipboard from the floor program), floor_owns, stop_floor, and
# read_whole (writes what the clipboard holds).

# Milliseconds a whole read of the clipboard takes, its bytes thrown away.
timed_read() {
    local t0 t1
    t0=$(date +%s%N)
    read_whole >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}
# best NAME MS: keeps the smaller of best_NAME and MS there.
best() {
    local current="best_$1"
    if [ -z "${!current:-}" ] || [ "$2" -lt "${!current}" ]; then
        printf -v "$current" '%s' "$2"
    fi
}
resident_kib() { awk "/^$1:/ {print \$2}" "/proc/$app/status"; }

# measure_copy FLOOR_NAME EXPECTED
measure_copy() {
    local floor_name=$1 expected=$2 round ours floor before grown
    again 10 take_back window_owns || fail "the window did not take the clipboard"
    before=$(resident_kib VmRSS)
    echo 5 >"/proc/$app/clear_refs" # the peak from now on
    read_whole | cmp -s - "$expected" || fail "the window's copy is not the output"
    grown=$(($(resident_kib VmHWM) - before))
    for round in 1 2 3 4 5; do
        again 10 take_back window_owns || fail "the window did not take the clipboard"
        ours=$(timed_read)
        best ours "$ours"
        start_floor
        wait_until 30 "$floor_name did not take the clipboard" floor_owns
        floor=$(timed_read)
        best floor "$floor"
        stop_floor
        echo "round $round: window $ours ms, $floor_name $floor ms"
    done
    echo "whole output ($(stat -c %s "$expected") bytes) read from the window: $best_ours ms;"
    echo "the same bytes read from $floor_name: $best_floor ms"
    awk -v o="$best_ours" -v f="$best_floor" -v g="$grown" -v n="$floor_name" 'BEGIN {
        printf "ratio window / %s: %.2f x\n", n, o / f
        printf "the window grew by %.1f MiB while serving the whole output\n", g / 1024
    }'
}
