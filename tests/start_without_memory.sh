#!/usr/bin/env bash
# With too little memory to start, the program says so in one line and ends with a failure
# status at once, instead of hanging with no window. On Qt's offscreen platform, where a start
# that goes ahead regardless would hang just as it does on a display.
# Usage: start_without_memory.sh PROGRAM
set -uo pipefail
source "$(dirname "$0")/support/wait.sh"
program=$1

for mib in 100 200; do
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        timeout 10 prlimit --as=$((mib << 20)): "$program" 2>&1 >/dev/null)
    status=$?
    echo "$mib MiB: status $status, \"$message\""
    [ "$status" -ne 124 ] || fail "with $mib MiB the program was still running after 10 s"
    [ "$status" -ne 0 ] || fail "with $mib MiB the program ended with status 0"
    [ "$message" = "text2durvanik: there is not enough memory to start" ] ||
        fail "with $mib MiB the program did not say why it ended"
done
