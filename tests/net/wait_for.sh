# Sourced by the test hosts' scripts (netns.sh and its tests).

# Waits for COMMAND to hold, at most SECONDS; says that WHAT did not happen otherwise.
wait_for() {  # SECONDS WHAT COMMAND...
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || { echo "$(basename "$0"): $what did not happen within $seconds s" >&2; return 1; }
        sleep 0.05
    done
}
