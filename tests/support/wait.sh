# Sourced by the scripts that drive a program from outside, as a person or another program
# would. Nothing there waits a fixed time: each step waits for what it needs to see, up to a
# deadline far above what it takes on a busy machine, and fails there saying what did not come.

fail() {
    echo "$*"
    exit 1
}

# wait_until SECONDS WHAT COMMAND [ARGUMENT...]: runs COMMAND every tenth of a second until it
# succeeds; fails with WHAT once SECONDS have gone by without.
wait_until() {
    local limit=$1 what=$2
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what (waited $limit s)"
        sleep 0.1
    done
}

# ended PID: the process has ended.
ended() {
    ! kill -0 "$1" 2>/dev/null
}
