# Sourced by the scripts that drive a program from outside, as a person or another program
# would. Nothing there waits a fixed time: each step waits for what it needs to see, up to a
# deadline far above what it takes on a busy machine, and fails there saying what did not come.

fail() {
    echo "$*"
    exit 1
}

# wait_for SECONDS COMMAND [ARGUMENT...]: runs COMMAND every tenth of a second until it
# succeeds; returns 1 once SECONDS have gone by without.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# wait_until SECONDS WHAT COMMAND [ARGUMENT...]: the same, and fails with WHAT where it gave up.
wait_until() {
    local limit=$1 what=$2
    shift 2
    wait_for "$limit" "$@" || fail "$what (waited $limit s)"
}

# again ATTEMPTS ACTION CONDITION...: runs ACTION, then waits up to 10 s for CONDITION, up to
# ATTEMPTS times; returns 1 where CONDITION never held. For an action that a busy machine now
# and then drops (a copy's keys, say).
again() {
    local attempts=$1 action=$2 attempt
    shift 2
    for attempt in $(seq "$attempts"); do
        "$action"
        wait_for 10 "$@" && return 0
        echo "$action, attempt $attempt: nothing came of it"
    done
    return 1
}

# ended PID: the process has ended.
ended() {
    ! kill -0 "$1" 2>/dev/null
}
