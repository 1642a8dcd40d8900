#!/usr/bin/env bash
# Linux and Windows in one match on 127.0.0.1, each client with its own fake link of 50 ms
# each way, give or take 10, and 2 % loss (net_fakelag, net_fakejitter, net_fakeloss):
#  1. the Linux dedicated server, a Windows headless client under Wine and a Linux one,
#     both bots, 60 s each: both connected to the end, no checksum mismatch, at most 50
#     input packets a second, and the Windows client's prediction error at the 99th
#     percentile at most 1.5 times the Linux client's plus 0.05 units;
#  2. the Windows dedicated server under Wine and a Linux headless client, 30 s: connected
#     to the end, no checksum mismatch.
# Each client's figures are printed: prediction and drawn error, late inputs, upstream.
#   crossplay.sh <Linux build folder> <cross build folder>
# Fails when a program of either build is missing.
set -uo pipefail
linux=$(cd "${1:?usage: crossplay.sh <Linux build> <cross build>}" && pwd) || exit 1
cross=$(cd "${2:?usage: crossplay.sh <Linux build> <cross build>}" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "crossplay: FAILED: $*" >&2; failures=$((failures + 1)); }
die() { echo "crossplay: FAILED: $*" >&2; exit 1; }
for program in "$linux/quorvel3d-server" "$linux/quorvel3d-client"; do
    [ -x "$program" ] || die "$program is missing: build the Linux build first"
done
for program in "$cross/Quorvel3D-server.exe" "$cross/quorvel3d-client.exe"; do
    [ -f "$program" ] || die "$program is missing: build first"
done

work=$(mktemp -d /tmp/quorvel-crossplay.XXXXXX)
started=()
# Every program runs in a process group of its own, which goes however the script ends.
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill -KILL -- "-$pid" 2> /dev/null; done
    for pid in "${started[@]}"; do wait "$pid" 2> /dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
failures=0

link=(--fakelag 50 --fakejitter 10 --fakeloss 2)
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }
now_ms() { date +%s%3N; }
running() { kill -0 "$1" 2> /dev/null; }

# start NAME COMMAND...: output to NAME.log in the work folder; sets last_started.
start() {
    local name=$1
    shift
    (cd "$work" && exec setsid "$@" < /dev/null > "$name.log" 2>&1) &
    last_started=$!
    started+=("$last_started")
}

# The port the server started as NAME printed, within 60 s (Wine's start included); 0 if none.
server_port() {  # NAME PID
    local end=$(($(now_ms) + 60000)) port=""
    while [ -z "$port" ] && [ "$(now_ms)" -lt "$end" ] && running "$2"; do
        sleep 0.1
        port=$(tr -d '\r' < "$work/$1.log" | sed -n 's/.* on port \([0-9]*\),.*/\1/p' | head -n 1)
    done
    echo "${port:-0}"
}

# finish NAME PID SECONDS: the client's status, once it has ended within SECONDS.
finish() {
    local end=$(($(now_ms) + $3 * 1000))
    while running "$2"; do
        [ "$(now_ms)" -lt "$end" ] || { fail "$1 still running after $3 s"; return 1; }
        sleep 0.2
    done
    wait "$2" || { fail "$1 ended with status $?"; tail -n 20 "$work/$1.log" >&2; return 1; }
}

field() { sed -n "s/^ *\"$2\": \([0-9.e+-]*\),*$/\1/p" "$work/$1.json"; }
spread() { sed -n "s/.*\"$2\": {[^}]*\"$3\": \([^,}]*\).*/\1/p" "$work/$1.json"; }
events() { sed -n 's/^ *{"ms": \([0-9]*\), "text": "\(.*\)"}.*$/\1 \2/p' "$work/$1.json"; }
event_ms() { events "$1" | grep -m1 "^[0-9]* $2" | cut -d' ' -f1; }

# A client that played to its end: connected once, then its own "Disconnected" after
# SECONDS, no checksum mismatch, no more input packets than 50 a second (and the three
# DISCONNECTs). Prints its figures.
check_client() {  # NAME SECONDS
    local name=$1 seconds=$2
    [ -s "$work/$name.json" ] || { fail "$name wrote no figures"; return 1; }
    local last connected ended
    last=$(events "$name" | tail -n 2 | cut -d' ' -f2- | tr '\n' '|')
    connected=$(event_ms "$name" "Connected to ")
    ended=$(event_ms "$name" "Disconnected$")
    [[ "$last" == "Connected to "*"|Disconnected|" ]] && [ "${ended:-0}" -ge $((seconds * 1000)) ] ||
        fail "$name was not connected to its end: $(events "$name" | tr '\n' ';')"
    [ "$(field "$name" checksum_mismatches)" = 0 ] || fail "$name had $(field "$name" checksum_mismatches) checksum mismatches"
    local packets most
    packets=$(field "$name" datagrams_up)
    most=$(((${ended:-0} - ${connected:-0}) / 20 + 1 + 3))
    [ "${packets:-0}" -le "$most" ] || fail "$name sent $packets packets in $(((ended - connected) / 1000)) s: more than 50 a second"
    echo "crossplay: $name: prediction error p50 $(spread "$name" prediction_error p50), p99 $(spread "$name" prediction_error p99)," \
        "max $(spread "$name" prediction_error max); drawn p99 $(spread "$name" drawn_error p99), max $(spread "$name" drawn_error max);" \
        "$(field "$name" corrections) corrections, $(field "$name" late_inputs) late inputs," \
        "$(awk -v b="$(field "$name" bytes_up)" -v ms="$((ended - connected))" 'BEGIN { printf "%.1f", b * 8 / (ms > 0 ? ms : 1) }') kbit/s up"
}

# ---- the Linux server, a Windows client and a Linux client ------------------------------
start linux-server "$linux/quorvel3d-server" --port 0 --bots 0 --seed 7 --seconds 180
server=$last_started
port=$(server_port linux-server "$server")
[ "$port" != 0 ] || die "the Linux server printed no port: $(cat "$work/linux-server.log")"
start windows-client "$here/wine_run.sh" "$cross/quorvel3d-client.exe" --connect "127.0.0.1:$port" --bot --seed 1 \
    --seconds 60 --name Windows --stats "$(windows_path "$work/windows-client.json")" "${link[@]}"
windows_client=$last_started
start linux-client "$linux/quorvel3d-client" --connect "127.0.0.1:$port" --bot --seed 2 \
    --seconds 60 --name Linux --stats "$work/linux-client.json" "${link[@]}"
linux_client=$last_started
finish linux-client "$linux_client" 120 && check_client linux-client 60
finish windows-client "$windows_client" 120 && check_client windows-client 60
kill -TERM "$server" 2> /dev/null
wait "$server" 2> /dev/null
windows_p99=$(spread windows-client prediction_error p99)
linux_p99=$(spread linux-client prediction_error p99)
if awk -v w="$windows_p99" -v l="$linux_p99" 'BEGIN { exit !(w != "" && l != "" && w <= 1.5 * l + 0.05) }'; then
    echo "crossplay: the Windows client's prediction error p99 $windows_p99 is within 1.5 x the Linux client's $linux_p99 + 0.05"
else
    fail "the Windows client's prediction error p99 ${windows_p99:-missing} is above 1.5 x the Linux client's ${linux_p99:-missing} + 0.05"
fi

# ---- the Windows server and a Linux client ------------------------------------------------
start windows-server "$here/wine_run.sh" "$cross/Quorvel3D-server.exe" --port 0 --bots 2 --seed 7 --seconds 120
server=$last_started
port=$(server_port windows-server "$server")
[ "$port" != 0 ] || die "the Windows server printed no port: $(tr -d '\r' < "$work/windows-server.log")"
start linux-client-of-windows "$linux/quorvel3d-client" --connect "127.0.0.1:$port" --bot --seed 3 \
    --seconds 30 --name Linux --stats "$work/linux-client-of-windows.json" "${link[@]}"
finish linux-client-of-windows "$last_started" 90 && check_client linux-client-of-windows 30
running "$server" || fail "the Windows server ended before its time: $(tr -d '\r' < "$work/windows-server.log")"

[ "$failures" -eq 0 ] || exit 1
echo "crossplay: passed"
