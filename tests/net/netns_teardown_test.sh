#!/usr/bin/env bash
# The test hosts are taken down however their script ends: stopped half way through a run
# by SIGTERM or SIGINT, no namespace of it and no process it started is left.
#   netns_teardown_test.sh BUILD_DIR
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo -- bash "$0" "$@"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/wait_for.sh"
build=$1
probe=$(realpath "$build/tests/udp_probe")

namespaces_of() { ip netns list | awk -v p="qv$1-" 'index($1, p) == 1 { print $1 }'; }

clients_running() {  # PID: every client's command has started
    local k
    for k in 1 2; do ip netns pids "qv$1-client$k" 2> /dev/null | grep -q . || return 1; done
}

# An ended process stays a zombie until whoever inherited it reaps it: that counts as gone.
running() {  # PID
    local state
    state=$(ps -o stat= -p "$1") && [ "${state:0:1}" != Z ]
}
gone() { ! running "$1"; }

# A run left behind by a failed check is stopped the way it cleans up after itself.
script_pid=""
stop_script() {
    [ -n "$script_pid" ] || return 0
    kill -TERM "$script_pid" 2> /dev/null
    wait_for 20 "the script ending" gone "$script_pid" || kill -KILL "$script_pid" 2> /dev/null
    true
}
trap stop_script EXIT

status=0
for signal in TERM INT; do
    # A background job of a script starts with SIGINT ignored: give it back its default.
    setsid env --default-signal=INT bash "$here/netns.sh" run "$build" 2 "exec '$probe' reflect 27960 teardown 120" "exec sleep 120" \
        > /dev/null 2>&1 &
    script_pid=$!
    if ! wait_for 60 "the clients starting" clients_running "$script_pid"; then
        echo "FAILED: the run with 2 clients did not start within 60 s"
        exit 1
    fi
    namespaces=$(namespaces_of "$script_pid")
    pids=$(for ns in $namespaces; do ip netns pids "$ns"; done)
    kill -"$signal" "$script_pid"
    if ! wait_for 20 "the script ending" gone "$script_pid"; then
        echo "FAILED: the script did not end within 20 s of SIG$signal"
        exit 1
    fi
    left=$(namespaces_of "$script_pid")
    alive=$(for pid in $pids; do running "$pid" && echo "$pid"; done || true)
    if [ -n "$left" ] || [ -n "$alive" ] || [ -z "$pids" ]; then
        echo "FAILED: after SIG$signal: namespaces left: ${left:-none}; processes left: ${alive:-none}"
        status=1
    else
        echo "ok: SIG$signal took down $(echo $namespaces | wc -w) namespaces and $(echo $pids | wc -w) processes"
    fi
    script_pid=""
done
exit $status
