#!/usr/bin/env bash
# The dedicated server program from outside, on loopback: people connect through the
# handshake and get slots of their own, a forged cookie is refused, a LAN query is answered
# with no more bytes than it had, status lists them, kick sends one away with the reason,
# ten seconds of silence drop the other; SIGTERM (Ctrl+C's SIGINT under Wine, which hands
# it to the console's handler) ends it with status 0 within a second, on Linux also SIGTERM
# and SIGINT from the first moment the loading program catches them, --seconds ends it by
# itself, and bad options end it with status 2.
# QUORVEL_END_PROBE: tests/e2e's preloaded signal probe, for a SIGTERM as the libraries load.
#   server_e2e.sh <server program> <server_probe program> [runner...]
# The runner (tests/win32/wine_run.sh) starts both programs when they are Windows ones.
set -uo pipefail
server=${1:?usage: server_e2e.sh <server> <probe> [runner...]}
probe=${2:?usage: server_e2e.sh <server> <probe> [runner...]}
server=$(realpath "$server")
probe=$(realpath "$probe")
shift 2
runner=("$@")
stop_signal=TERM
[ ${#runner[@]} -gt 0 ] && stop_signal=INT
work=$(mktemp -d /tmp/quorvel-server-e2e.XXXXXX)
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill -KILL "$pid" 2> /dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
passed=0  # the failures counted when the last part passed
fail() { echo "server_e2e: FAILED: $*" >&2; failures=$((failures + 1)); }
# What a part showed, when nothing in it failed.
ok() {
    [ "$failures" -eq "$passed" ] && echo "server_e2e: $*"
    passed=$failures
}
# A failure the rest cannot go on after.
die() {
    fail "$*"
    exit 1
}
now_ms() { date +%s%3N; }
# wait_until SECONDS COMMAND...: true as soon as the command is, false once the time is up.
wait_until() {
    local end=$(($(now_ms) + $1 * 1000))
    shift
    until "$@"; do
        [ "$(now_ms)" -lt "$end" ] || return 1
        sleep 0.05
    done
}
ended() { ! kill -0 "$1" 2> /dev/null; }
# A program's output without the carriage returns of Windows' line ends.
text() { tr -d '\r' < "$1"; }
shows() { text "$1" | grep -q -E -e "$2"; }

# start_server NAME ARGS...: the server reads NAME.in (held open on fd server_in) and
# writes NAME.out and NAME.err; server_pid is its process.
start_server() {
    local name=$1
    shift
    mkfifo "$work/$name.in"
    (cd "$work" && exec "${runner[@]}" "$server" "$@" < "$name.in" > "$name.out" 2> "$name.err") &
    server_pid=$!
    started+=("$server_pid")
    exec {server_in}> "$work/$name.in"
}
# The port the server printed it bound.
server_port() { text "$work/$1.out" | sed -n 's/.* on port \([0-9]*\),.*/\1/p' | head -n 1; }
# stop_within SECONDS: the signal, then the status, which must come in time.
stop_within() {
    local before after
    before=$(now_ms)
    kill -"$stop_signal" "$server_pid"
    wait_until "$1" ended "$server_pid" || { fail "still running $1 s after SIG$stop_signal"; return 1; }
    after=$(now_ms)
    wait "$server_pid"
    stop_status=$?
    stop_ms=$((after - before))
}

# ---- people, a forger and a query ------------------------------------------------------
printf 'sv_snaprate 40\nsay from the file\n' > "$work/start.cfg"
start_server main --port 0 --bots 2 --seed 77 --name "E2E arena" --exec start.cfg
wait_until 30 shows "$work/main.out" ' on port [0-9]+,' || die "no port printed: $(cat "$work/main.err")"
port=$(server_port main)
shows "$work/main.out" 'island 77, 2 bot\(s\)' || fail "the start line: $(head -n 1 "$work/main.out")"
shows "$work/main.out" '^sv_snaprate is 40$' && shows "$work/main.out" '^Server: from the file$' ||
    fail "--exec did not run start.cfg: $(cat "$work/main.out")"
ok "listening on port $port; start.cfg ran"

"${runner[@]}" "$probe" "127.0.0.1:$port" > "$work/probe.out" 2>&1 &
probe_pid=$!
started+=("$probe_pid")
wait_until 40 shows "$work/probe.out" '^ready$' || die "the probe got nowhere: $(cat "$work/probe.out")"
alpha=$(text "$work/probe.out" | sed -n 's/^accepted Alpha slot //p')
beta=$(text "$work/probe.out" | sed -n 's/^accepted Beta slot //p')
[ "$alpha" = 2 ] && [ "$beta" = 3 ] || fail "slots $alpha and $beta, not 2 and 3 beside two bots: $(cat "$work/probe.out")"
shows "$work/probe.out" '^refused Bad challenge$' || fail "the forged cookie: $(cat "$work/probe.out")"
info=$(text "$work/probe.out" | grep '^info ')
[[ $info =~ ^info\ E2E\ arena\ people\ 2\ bots\ 2\ free\ 12\ bytes\ ([0-9]+)\ of\ ([0-9]+)$ ]] ||
    fail "the query's answer: $info"
[ "${BASH_REMATCH[1]:-99}" -le "${BASH_REMATCH[2]:-0}" ] || fail "an answer larger than its query: $info"
ok "Alpha in slot $alpha, Beta in slot $beta, forger refused, $info"

# ---- status, kick, silence ---------------------------------------------------------------
echo status >&"$server_in"
address='127\.0\.0\.1:[0-9]+'
wait_until 10 shows "$work/main.out" "^ +$alpha  Alpha +human  $address " || fail "status lacks Alpha: $(cat "$work/main.out")"
shows "$work/main.out" "^ +$beta  Beta +human  $address " || fail "status lacks Beta"
# The bots carry the names of the game's roster beside the program, numbered without one.
first_bot="Bot 1"
roster="$(dirname "$server")/Data/Enemies.dat"
[ -f "$roster" ] && first_bot=$(head -n 1 "$roster" | tr -d '\r')
shows "$work/main.out" "^ +0  $first_bot +bot " || fail "status lacks the bots named from the roster ($first_bot)"
shows "$work/main.out" '^2 human\(s\), 2 bot\(s\), 12 free; 0 command\(s\) from clients refused$' ||
    fail "status lacks its sum"
ok "status lists both people and the bots"

echo "kick $alpha" >&"$server_in"
wait_until 20 shows "$work/probe.out" '^Alpha disconnected' || fail "Alpha was not sent away"
shows "$work/probe.out" '^Alpha disconnected: Kicked by the server$' || fail "the kick: $(grep Alpha "$work/probe.out")"
wait_until 5 shows "$work/main.out" '^Alpha was kicked$' || fail "the console does not say Alpha was kicked"
ok "kick: $(text "$work/probe.out" | grep '^Alpha disconnected')"

wait_until 30 ended "$probe_pid" || fail "the probe still runs 30 s after the kick"
wait "$probe_pid" || fail "the probe failed: $(tail -n 1 "$work/probe.out")"
silence=$(text "$work/probe.out" | sed -n 's/^Beta disconnected after \([0-9]*\) s of silence: Timed out$/\1/p')
[ -n "$silence" ] && [ "$silence" -ge 9 ] || fail "silence: $(grep Beta "$work/probe.out" | tail -n 1)"
shows "$work/main.out" '^Beta timed out$' || fail "the console does not say Beta timed out"
ok "Beta dropped after $silence s of silence"

stop_within 1 && {
    [ "$stop_status" -eq 0 ] || fail "status $stop_status after SIG$stop_signal"
    shows "$work/main.out" '^Server ended after [0-9]+ steps$' || fail "no last line after SIG$stop_signal"
    ok "SIG$stop_signal: status $stop_status after $stop_ms ms"
}
exec {server_in}>&-

# ---- --seconds, quit ----------------------------------------------------------------------
start_server quick --port 0 --seconds 2
before=$(now_ms)
wait_until 30 ended "$server_pid" || fail "--seconds 2 still runs after 30 s"
after=$(now_ms)
wait "$server_pid"
status=$?
[ "$status" -eq 0 ] || fail "--seconds 2 ended with status $status: $(cat "$work/quick.err")"
[ $((after - before)) -ge 2000 ] || fail "--seconds 2 ended after $((after - before)) ms"
ok "--seconds 2: status $status after $((after - before)) ms"
exec {server_in}>&-

start_server quitting --port 0
wait_until 30 shows "$work/quitting.out" ' on port ' || die "the third server did not start"
echo quit >&"$server_in"
wait_until 5 ended "$server_pid" || fail "quit did not end it"
wait "$server_pid"
status=$?
[ "$status" -eq 0 ] || fail "quit: status $status"
ok "quit: status $status"
exec {server_in}>&-

# ---- bad options ---------------------------------------------------------------------------
while IFS='|' read -r arguments message; do
    read -r -a words <<< "$arguments"
    "${runner[@]}" "$server" "${words[@]}" > "$work/bad.out" 2> "$work/bad.err" < /dev/null
    status=$?
    [ "$status" -eq 2 ] || fail "$arguments: status $status, not 2"
    grep -q -F -e "$message" "$work/bad.err" || fail "$arguments: no \"$message\" in: $(head -n 1 "$work/bad.err")"
done << 'CASES'
--port|--port needs a value
--port 70000|--port takes a port from 0 (any free one) to 65535, not "70000"
--bots 16|--bots takes a number from 0 to 15, not "16"
--seconds x|--seconds takes a number of seconds from 1, not "x"
--frobnicate|unknown option "--frobnicate"
CASES
ok "bad options: status 2 with the reason"

# ---- the end asked for as early as it can be (Linux) ----------------------------------------
# early NAME COMMAND...: the command sends the signal and stamps the moment in
# $work/signal-sent; the server ends within a second of it, status 0, with its last line.
early() {
    local what=$1 pid after status
    shift
    rm -f "$work/signal-sent"
    QUORVEL_END_STAMP=$work/signal-sent "$@" > "$work/early.out" 2> "$work/early.err" < /dev/null &
    pid=$!
    started+=("$pid")
    wait_until 30 ended "$pid" || { fail "$what: still running"; return; }
    after=$(date +%s%N)
    wait "$pid"
    status=$?
    [ -s "$work/signal-sent" ] || { fail "$what: the signal never went"; return; }
    took=$(( (after - $(cat "$work/signal-sent")) / 1000000 ))
    [ "$status" -eq 0 ] || fail "$what: status $status: $(cat "$work/early.err")"
    [ "$took" -le 1000 ] || fail "$what: ended after $took ms"
    shows "$work/early.out" '^Server ended after [0-9]+ steps$' || fail "$what: no last line"
}
if [ ${#runner[@]} -eq 0 ]; then
    # As the libraries are initialised, before any of the server's code past its loading
    # runs: the preloaded probe's constructor sends it (where the build has the probe).
    if [ -n "${QUORVEL_END_PROBE:-}" ]; then
        early "SIGTERM as the libraries load" env LD_PRELOAD="$QUORVEL_END_PROBE" QUORVEL_END_AT=load "$server" --port 0
        ok "SIGTERM as the libraries load: status 0 after $took ms"
    fi
    # At the first moment the program catches it, or a little later, as it starts.
    catcher=$(dirname "$(realpath "$0")")/../e2e/lib/term_when_caught.sh
    for signal in TERM INT; do
        for delay in 0 0 0 0.001 0.002 0.003 0.005 0.008 0.012 0.02 0.03 0.05; do
            early "SIG$signal $delay s after it was caught" \
                env QUORVEL_END_SIGNAL=$signal QUORVEL_END_DELAY=$delay bash "$catcher" "$server" --port 0
        done
        ok "SIG$signal from the first moment it is caught: status 0 within a second each time"
    done
fi

[ "$failures" -eq 0 ] || exit 1
echo "server_e2e: passed"
