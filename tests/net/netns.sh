#!/usr/bin/env bash
# Test hosts on a real bad link: a network namespace for a server and one for each of N
# clients (1 to 15), joined by a bridge in a namespace of their own. Each client's link is
# delayed both ways by vde_switch and wirefilter (this kernel has no netem); nftables on
# each host's input loses datagrams, and a partition drops everything a client gets or
# sends for a while. Hosts know each other by static ARP entries. Before the run the round
# trip is measured under load, all clients at once, and printed.
#
#   netns.sh check BUILD_DIR N
#       measures the hosts with udp_probe and checks them: round trip, loss, a partition,
#       and a server found by broadcast, by udp_probe and by quorvel3d-client --find
#   netns.sh run BUILD_DIR N [--partition K:AT:SECONDS] [--out DIR] SERVER_COMMAND CLIENT_COMMAND
#       runs SERVER_COMMAND in the server's namespace and CLIENT_COMMAND in each client's,
#       through sh, with QV_SERVER (the server's HOST:PORT), QV_CLIENT (1..N) and QV_OUT
#       (where to write) set; the server must bind QV_SERVER's port within 10 s. Ends
#       when every client has, and fails when one fails
#   netns.sh play BUILD_DIR N [SECONDS] [--out DIR] [--check]
#       plays a match of SECONDS (default 120; 20 to 3600) on the dedicated server with N
#       headless clients (2 to 15; odd ones bots, even ones a script): the server alone for
#       5 s first, client 1 cut off for 3 s at the middle, client N leaving at a third and
#       joining again. Writes every client's figures, the server's and a summary as JSON in
#       DIR and prints a table; --check also fails unless everyone is connected at the end,
#       no checksum differs, client 1 is back in step soon after the cut, no client sends
#       more than 40 kbit/s or gets more than 130, none sees more than 15 corrections above
#       one unit a minute, the drawn position is within half a unit at the 99th percentile
#       over everyone's snapshots, and no datagram is above 1200 bytes
#
# QV_DELAY (default 50+10U: 50 ms, give or take 10, each way) and QV_LOSS_PERMILLE
# (default 20 in 1000, on each host's input) set the link. Runs as root, through sudo
# otherwise. Only addresses inside these namespaces are used, and everything made is taken
# down when the script ends, however it ends.
set -euo pipefail
[ "$(id -u)" -eq 0 ] || exec sudo -- bash "$0" "$@"
source "$(dirname "$0")/wait_for.sh"

usage() {
    sed -n '/^#   netns/,/^# QV_DELAY/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
    exit 2
}

delay=${QV_DELAY:-50+10U}
loss_permille=${QV_LOSS_PERMILLE:-20}
port=27960
measure_port=27959
subnet=10.77.0
server_ip=$subnet.1
client_ip() { echo "$subnet.$((10 + $1))"; }
host_mac() { printf '02:51:56:00:00:%02x' "$1"; }  # 0 the server, K client K

mode=${1:-}
[ "$mode" = check ] || [ "$mode" = run ] || [ "$mode" = play ] || usage
[ $# -ge 3 ] || usage
build=$2
clients=$3
shift 3
[[ "$clients" =~ ^[0-9]+$ ]] && [ "$clients" -ge 1 ] && [ "$clients" -le 15 ] || {
    echo "netns.sh: the number of clients must be 1 to 15, not \"$clients\"" >&2
    exit 2
}
[[ "$loss_permille" =~ ^[0-9]+$ ]] && [ "$loss_permille" -le 1000 ] || {
    echo "netns.sh: QV_LOSS_PERMILLE must be 0 to 1000, not \"$loss_permille\"" >&2
    exit 2
}
[[ "$delay" =~ ^[0-9]+(\+[0-9]+U?)?$ ]] || {
    echo "netns.sh: QV_DELAY must be MS or MS+JITTER or MS+JITTERU (uniform), not \"$delay\"" >&2
    exit 2
}
probe=$build/tests/udp_probe
[ -x "$probe" ] || { echo "netns.sh: no $probe: build it first" >&2; exit 2; }
probe=$(realpath "$probe")
for tool in ip nft vde_switch wirefilter ss; do
    command -v "$tool" > /dev/null || { echo "netns.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

# Names carry this run's process number: runs side by side do not meet.
run_id=qv$$
net_ns=$run_id-net
server_ns=$run_id-server
client_ns() { echo "$run_id-client$1"; }
work=$(mktemp -d /tmp/quorvel-netns.XXXXXX)
namespaces=()
started=()

cleanup() {
    set +e
    trap - EXIT INT TERM
    local pid file
    for pid in "${started[@]}"; do kill -TERM -- "-$pid" 2> /dev/null || kill -TERM "$pid" 2> /dev/null; done
    for file in "$work"/*.group; do [ -s "$file" ] && kill -TERM -- "-$(cat "$file")" 2> /dev/null; done
    for file in "$work"/*.vde.pid; do [ -s "$file" ] && kill -TERM "$(cat "$file")" 2> /dev/null; done
    for pid in "${started[@]}"; do wait "$pid" 2> /dev/null; done
    for ns in "${namespaces[@]}"; do ip netns delete "$ns" 2> /dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

in_ns() {  # NS COMMAND...
    local ns=$1
    shift
    ip netns exec "$ns" "$@"
}

make_ns() {  # NS
    ip netns add "$1"
    namespaces+=("$1")
    in_ns "$1" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
    ip -n "$1" link set lo up
}

# A host: its namespace, its link (eth0 there, PORT in the network's namespace), its
# address, its MAC, a route for everything (a broadcast needs one), and its nftables
# chains: loss, and an empty partition chain.
make_host() {  # NS PORT ADDRESS MAC
    make_ns "$1"
    ip -n "$net_ns" link add "$2" type veth peer name eth0 netns "$1"
    ip -n "$1" link set eth0 address "$4"
    ip -n "$1" addr add "$3/24" dev eth0
    ip -n "$1" link set eth0 up
    ip -n "$1" route add default dev eth0
    ip -n "$net_ns" link set "$2" up
    local loss_rule=""
    [ "$loss_permille" -gt 0 ] && loss_rule="meta l4proto udp numgen random mod 1000 lt $loss_permille drop"
    in_ns "$1" nft -f - <<EOF
table inet quorvel {
    chain loss {
        type filter hook input priority 0; policy accept;
        $loss_rule
    }
    chain partition {
        type filter hook input priority -10; policy accept;
    }
}
EOF
}

has_carrier() {  # DEVICE in the network's namespace
    ip -n "$net_ns" link show "$1" | grep -q LOWER_UP
}

# Client K's link: eth0 - cK on bridge brK with tap aK, vde_switch (a hub) on aK,
# wirefilter between the hub and tap bK, bK on the network's bridge.
delay_link() {  # K
    local k=$1 dir=$work/vde$1
    ip -n "$net_ns" tuntap add dev "a$k" mode tap
    ip -n "$net_ns" tuntap add dev "b$k" mode tap
    ip -n "$net_ns" link add "br$k" type bridge
    ip -n "$net_ns" link set "c$k" master "br$k"
    ip -n "$net_ns" link set "a$k" master "br$k"
    ip -n "$net_ns" link set "b$k" master lan
    for device in "a$k" "b$k" "br$k"; do ip -n "$net_ns" link set "$device" up; done
    in_ns "$net_ns" vde_switch --daemon --hub --tap "a$k" --sock "$dir" --pidfile "$dir.vde.pid" \
        < /dev/null > "$work/vde$k.log" 2>&1
    # The shell notes its process group, which wirefilter and sleep share, for the clean-up.
    in_ns "$net_ns" setsid -f sh -c "echo \$\$ > '$work/wirefilter$k.group';
        sleep infinity | wirefilter -v '$dir:tap://b$k' -d '$delay'" < /dev/null > "$work/wirefilter$k.log" 2>&1
}

# Every host learns every other's MAC once and for all: no ARP on the delayed links.
static_arp() {
    local ns k entries
    entries="neigh replace $server_ip lladdr $(host_mac 0) dev eth0 nud permanent"$'\n'
    for k in $(seq "$clients"); do
        entries+="neigh replace $(client_ip "$k") lladdr $(host_mac "$k") dev eth0 nud permanent"$'\n'
    done
    for ns in "$server_ns" $(for k in $(seq "$clients"); do client_ns "$k"; done); do
        ip -n "$ns" -batch - <<< "$entries"
    done
}

build_hosts() {
    make_ns "$net_ns"
    ip -n "$net_ns" link add lan type bridge
    ip -n "$net_ns" link set lan up
    make_host "$server_ns" s "$server_ip" "$(host_mac 0)"
    ip -n "$net_ns" link set s master lan
    local k
    for k in $(seq "$clients"); do
        make_host "$(client_ns "$k")" "c$k" "$(client_ip "$k")" "$(host_mac "$k")"
        delay_link "$k"
    done
    static_arp
    for k in $(seq "$clients"); do
        wait_for 10 "client $k's delayed link coming up" has_carrier "a$k"
        wait_for 10 "client $k's delayed link coming up" has_carrier "b$k"
    done
}

# Starts COMMAND in NS in the background, in a process group of its own, output to LOG;
# the clean-up ends it. Sets last_started.
start_in() {  # NS LOG COMMAND...
    local ns=$1 log=$2
    shift 2
    setsid ip netns exec "$ns" "$@" < /dev/null > "$log" 2>&1 &
    last_started=$!
    started+=("$last_started")
}

stop() {  # PID
    kill -TERM -- "-$1" 2> /dev/null || true
    wait "$1" 2> /dev/null || true
}

bound() {  # NS PORT
    in_ns "$1" ss -Hnlu "sport = :$2" | grep -q .
}

json_field() {  # FILE NAME
    sed -n "s/^[{ ]*\"$2\": \"\{0,1\}\([^\",}]*\)\"\{0,1\}[,}]*$/\1/p" "$1"
}

# The round trip, all clients at once at 50 datagrams a second of 200 bytes, for 5 s.
measure_round_trips() {  # OUT_DIR
    local out=$1 k pids=()
    start_in "$server_ns" "$out/measure-reflector.log" "$probe" reflect "$measure_port" measure 60
    local reflector=$last_started
    wait_for 10 "the measuring reflector starting" bound "$server_ns" "$measure_port"
    for k in $(seq "$clients"); do
        start_in "$(client_ns "$k")" "$out/round-trip-$k.log" \
            "$probe" probe "$server_ip:$measure_port" 250 20 200 "$out/round-trip-$k.json"
        pids+=("$last_started")
    done
    local failed=0
    for k in $(seq "$clients"); do wait "${pids[k - 1]}" || failed=1; done
    stop "$reflector"
    [ $failed -eq 0 ] || { echo "netns.sh: a round-trip measurement failed (see $out)" >&2; return 1; }
    echo "Round trip to the server under load ($clients clients at once, delay $delay each way, loss $loss_permille in 1000 on each host's input):"
    printf '  %-8s %10s %10s %10s %10s %8s\n' client "min ms" "median ms" "99% ms" "jitter ms" "back"
    for k in $(seq "$clients"); do
        local f=$out/round-trip-$k.json
        printf '  %-8s %10s %10s %10s %10s %8s\n' "$k" "$(json_field "$f" rtt_min_ms)" "$(json_field "$f" rtt_median_ms)" \
            "$(json_field "$f" rtt_p99_ms)" "$(json_field "$f" jitter_ms)" "$(json_field "$f" echoed)/250"
    done
}

now() { date +%s.%N; }

# Client K loses everything it gets and the server everything from it, from AT seconds on
# for SECONDS; the clock is read before and after each change, into FILE.
partition() {  # K AT SECONDS FILE
    local ns from on_before on_after off_before
    ns=$(client_ns "$1")
    from=$(client_ip "$1")
    sleep "$2"
    on_before=$(now)
    in_ns "$ns" nft add rule inet quorvel partition drop
    in_ns "$server_ns" nft add rule inet quorvel partition ip saddr "$from" drop
    on_after=$(now)
    sleep "$3"
    off_before=$(now)
    in_ns "$ns" nft flush chain inet quorvel partition
    in_ns "$server_ns" nft flush chain inet quorvel partition
    echo "$on_before $on_after $off_before $(now)" > "$4"
}

# The server's command, then every client's; waits for the clients. The server goes on
# (server_pid) for the caller to use and end.
run_commands() {  # OUT_DIR PARTITION SERVER_COMMAND CLIENT_COMMAND
    local out=$1 cut=$2 server_command=$3 client_command=$4 k
    start_in "$server_ns" "$out/server.log" env QV_SERVER="$server_ip:$port" QV_OUT="$out" sh -c "$server_command"
    server_pid=$last_started
    wait_for 10 "the server binding port $port" bound "$server_ns" "$port" || return 1
    if [ -n "$cut" ]; then
        IFS=: read -r pk pat plength <<< "$cut"
        partition "$pk" "$pat" "$plength" "$out/partition.times" &
        started+=($!)
    fi
    local pids=()
    for k in $(seq "$clients"); do
        start_in "$(client_ns "$k")" "$out/client-$k.log" \
            env QV_SERVER="$server_ip:$port" QV_CLIENT="$k" QV_OUT="$out" sh -c "$client_command"
        pids+=("$last_started")
    done
    local failed=0
    for k in $(seq "$clients"); do
        wait "${pids[k - 1]}" || { echo "netns.sh: client $k failed (see $out/client-$k.log)" >&2; failed=1; }
    done
    return $failed
}

# The game's server in its namespace and the headless client in client 1's: the client
# finds it by broadcast on the game's port and joins it. Each search sends one query.
find_game_server() {  # OUT_DIR
    local out=$1 game_port=26260 bin
    bin=$(realpath "$build")
    start_in "$server_ns" "$out/game-server.log" "$bin/quorvel3d-server" --name "Test hosts" --seconds 60
    local server=$last_started
    wait_for 10 "the game's server binding port $game_port" bound "$server_ns" "$game_port" || checks_failed=1
    local joined=yes
    in_ns "$(client_ns 1)" "$bin/quorvel3d-client" --find --bot --seconds 3 > "$out/find-client.log" 2>&1 || joined=no
    stop "$server"
    cat "$out/find-client.log"
    if [ $joined = yes ] && grep -q "^1\. Test hosts  $server_ip:$game_port  " "$out/find-client.log"; then
        echo "  ok: quorvel3d-client --find in client 1 found \"Test hosts\" at $server_ip:$game_port and joined it"
    else
        echo "  FAILED: quorvel3d-client --find in client 1 did not find and join \"Test hosts\" at $server_ip:$game_port" >&2
        checks_failed=1
    fi
}

# Fails with a message unless LOW <= VALUE <= HIGH.
within() {  # WHAT VALUE LOW HIGH
    if awk -v v="$2" -v lo="$3" -v hi="$4" 'BEGIN { exit !(v != "" && v >= lo && v <= hi) }'; then
        echo "  ok: $1 $2 (from $3 to $4)"
    else
        echo "  FAILED: $1 is ${2:-missing}, not from $3 to $4" >&2
        checks_failed=1
    fi
}

check() {
    [ "$clients" -ge 2 ] || { echo "netns.sh: check needs 2 clients or more: one is cut off" >&2; exit 2; }
    local out=$work/out k
    mkdir -p "$out"
    checks_failed=0
    measure_round_trips "$out"
    for k in $(seq "$clients"); do
        within "client $k's median round trip (ms)" "$(json_field "$out/round-trip-$k.json" rtt_median_ms)" 85 115
    done

    # 20 s of probes from every client; the last one is cut off for 3 s after 5 s.
    local count=1000 cut=$clients
    run_commands "$out" "$cut:5:3" "exec '$probe' reflect $port 'Test hosts' 120" \
        "exec '$probe' probe \$QV_SERVER $count 20 200 \$QV_OUT/run-\$QV_CLIENT.json" || checks_failed=1
    local server=$server_pid
    for ns in "$server_ns" "$(client_ns 1)"; do in_ns "$ns" nft flush chain inet quorvel loss; done
    in_ns "$(client_ns 1)" "$probe" find "255.255.255.255:$port" "$out/find.json" > "$out/find.log" 2>&1 || true
    stop "$server"
    cat "$out"/client-*.log "$out/find.log"

    local lost_up=0 lost_down=0 sent=0 reflected_all=0
    for k in $(seq $((clients - 1))); do
        local f=$out/run-$k.json reflected echoed
        reflected=$(json_field "$f" reflected)
        echoed=$(json_field "$f" echoed)
        within "client $k's loss to the server" "$(json_field "$f" loss_up)" 0 0.06
        within "client $k's loss from the server" "$(json_field "$f" loss_down)" 0 0.06
        lost_up=$(awk -v a="$lost_up" -v c="$count" -v r="$reflected" 'BEGIN { print a + c - r }')
        lost_down=$(awk -v a="$lost_down" -v r="$reflected" -v e="$echoed" 'BEGIN { print a + r - e }')
        sent=$((sent + count))
        reflected_all=$(awk -v a="$reflected_all" -v r="$reflected" 'BEGIN { print a + r }')
    done
    local low high
    low=$(awk -v p="$loss_permille" 'BEGIN { print p / 1000 * 0.6 }')
    high=$(awk -v p="$loss_permille" 'BEGIN { print p / 1000 * 1.4 + 0.001 }')
    within "loss each way to the server, all clients" "$(awk -v l="$lost_up" -v s="$sent" 'BEGIN { print l / s }')" "$low" "$high"
    within "loss each way from the server, all clients" \
        "$(awk -v l="$lost_down" -v r="$reflected_all" 'BEGIN { print l / r }')" "$low" "$high"

    # No echo between the last probe answered before the cut and the first after it: the
    # gap between their sending is the cut's length, plus a round trip's worth on either side.
    local on_before on_after off_before off_after
    read -r on_before on_after off_before off_after < "$out/partition.times"
    within "client $cut's longest time with no answer, cut off for 3 s (ms)" \
        "$(json_field "$out/run-$cut.json" longest_gap_ms)" \
        "$(awk -v a="$on_after" -v b="$off_before" 'BEGIN { print (b - a) * 1000 - 40 }')" \
        "$(awk -v a="$on_before" -v b="$off_after" 'BEGIN { print (b - a) * 1000 + 250 }')"

    within "servers client 1 found by broadcast" "$(json_field "$out/find.json" found)" 1 1
    if [ "$(json_field "$out/find.json" first_address)" = "$server_ip:$port" ] &&
        [ "$(json_field "$out/find.json" first_name)" = "Test hosts" ]; then
        echo "  ok: client 1 found \"Test hosts\" at $server_ip:$port"
    else
        echo "  FAILED: client 1 did not find \"Test hosts\" at $server_ip:$port" >&2
        checks_failed=1
    fi
    find_game_server "$out"
    return $checks_failed
}

# A match on the bad link: odd clients are bots, even ones play a script.
play_kind() { [ $(($1 % 2)) -eq 1 ] && echo bot || echo script; }

# Six seconds of steps, played in a loop: forward while strafing one way then the other,
# turning, a shot every 0.4 s and a jump every 1.5 s.
write_play_script() {  # FILE
    awk 'BEGIN {
        for (i = 0; i < 600; i++) {
            held = 4 + (i % 200 < 100 ? 1 : 2)
            tapped = i % 40 == 0 ? 16 : 0
            printf "%d %d %d %d%s\n", held, tapped, (i % 300 < 150 ? 3 : -3), (i % 100 < 50 ? 1 : -1), (i % 150 == 0 ? " j" : "")
        }
    }' > "$1"
}

# The headless client's command for client K, as run_commands runs it.
play_client() {  # K SECONDS STATS
    local input="--bot"
    [ "$(play_kind "$1")" = bot ] || input="--script '$play_out/play.script'"
    echo "'$play_client_program' --connect \$QV_SERVER $input --seconds $2 --stats '$3' --name 'Player $1' --seed $1"
}

# "A us at the median, B us at the 99th percentile, C us at worst" from a server's log.
step_times() {  # LOG
    sed -n 's/.*Steps took \([0-9]*\) us at the median, \([0-9]*\) us at the 99th percentile, \([0-9]*\) us at worst.*/\1 \2 \3/p' "$1" | tail -1
}

spread_field() {  # FILE SPREAD NAME
    sed -n "s/.*\"$2\": {[^}]*\"$3\": \([^,}]*\).*/\1/p" "$1"
}

last_event() {  # FILE: "MS TEXT" of the last event
    sed -n 's/^ *{"ms": \([0-9]*\), "text": "\(.*\)"}.*$/\1 \2/p' "$1" | tail -1
}

# Datagrams over MaxPayloadBytes (a UDP length above 1208) the server sent or was sent,
# before any loss: counters in chains of their own.
count_large_datagrams() {
    in_ns "$server_ns" nft -f - <<EOT
table inet quorvel_sizes {
    chain sent { type filter hook output priority 0; policy accept; udp length > 1208 counter; }
    chain got { type filter hook input priority -20; policy accept; udp length > 1208 counter; }
}
EOT
}

large_datagrams() {  # CHAIN
    in_ns "$server_ns" nft list chain inet quorvel_sizes "$1" | sed -n 's/.*counter packets \([0-9]*\).*/\1/p'
}

# The server alone for a few seconds (its step times with nobody), then the match: client 1
# is cut off for 3 s at the middle, and client N leaves at a third and joins again 2 s later.
play() {  # SECONDS CHECK
    local seconds=$1 checking=$2 k
    play_out=$out_dir
    play_client_program=$(realpath "$build/quorvel3d-client")
    local server_program
    server_program=$(realpath "$build/quorvel3d-server")
    write_play_script "$play_out/play.script"
    measure_round_trips "$play_out"

    start_in "$server_ns" "$play_out/server-alone.log" "$server_program" --port "$port" --seconds 5 --seed 7
    wait "$last_started" || { echo "netns.sh: the server alone failed (see $play_out/server-alone.log)" >&2; return 1; }
    count_large_datagrams

    local leave=$((seconds / 3)) rejoin_pause=2 cut_at=$((seconds / 2))
    local client_command="case \$QV_CLIENT in"
    for k in $(seq $((clients - 1))); do
        client_command+=" $k) exec $(play_client "$k" "$seconds" "$play_out/client-$k.json") ;;"
    done
    client_command+=" $clients) $(play_client "$clients" "$leave" "$play_out/client-$clients-before-leaving.json") &&
        sleep $rejoin_pause && exec $(play_client "$clients" $((seconds - leave - rejoin_pause)) "$play_out/client-$clients.json") ;; esac"
    local status=0
    run_commands "$play_out" "1:$cut_at:3" "exec '$server_program' --port $port --seconds $((seconds + 60)) --seed 7" \
        "$client_command" || status=1
    local sent_large got_large
    sent_large=$(large_datagrams sent)
    got_large=$(large_datagrams got)
    stop "$server_pid"
    play_summary "$seconds" "$sent_large" "$got_large"
    [ "$checking" = yes ] || return $status
    checks_failed=$status
    play_check "$sent_large" "$got_large"
    return $checks_failed
}

# Every client's figures and the server's, as a table and as JSON in the output folder.
play_summary() {  # SECONDS SENT_LARGE GOT_LARGE
    local k f rows="" alone with
    alone=$(step_times "$play_out/server-alone.log")
    with=$(step_times "$play_out/server.log")
    echo "Match of $1 s on the bad link, $clients clients (client 1 cut off for 3 s at the middle, client $clients left and joined again):"
    printf '  %-6s %-6s %8s %7s %7s %7s %9s %9s %8s %9s %9s\n' client input "rtt ms" "ping ms" "loss up" "loss dn" \
        "pred p50" "pred p99" "corr/min" "kbit/s up" "kbit/s dn"
    for k in $(seq "$clients"); do
        f=$play_out/client-$k.json
        [ -s "$f" ] || { printf '  %-6s %-6s (no figures: see client-%s.log)\n' "$k" "$(play_kind "$k")" "$k"; continue; }
        local row
        row=$(awk -v ms="$(last_event "$f" | cut -d' ' -f1)" -v c="$(json_field "$f" corrections)" \
            -v up="$(json_field "$f" bytes_up)" -v down="$(json_field "$f" bytes_down)" 'BEGIN {
                s = ms > 0 ? ms / 1000 : 1
                printf "%.1f %.1f %.1f", c * 60 / s, up * 8 / s / 1000, down * 8 / s / 1000
            }')
        local per_minute up_kbit down_kbit
        read -r per_minute up_kbit down_kbit <<< "$row"
        local rtt ping loss_up loss_down p50 p99
        rtt=$(json_field "$play_out/round-trip-$k.json" rtt_median_ms)
        ping=$(json_field "$f" ping_ms)
        loss_up=$(awk -v l="$(json_field "$f" loss_up)" 'BEGIN { printf "%.3f", l }')
        loss_down=$(awk -v l="$(json_field "$f" loss_down)" 'BEGIN { printf "%.3f", l }')
        p50=$(spread_field "$f" prediction_error p50)
        p99=$(spread_field "$f" prediction_error p99)
        printf '  %-6s %-6s %8s %7s %7s %7s %9s %9s %8s %9s %9s\n' "$k" "$(play_kind "$k")" "$rtt" "$ping" "$loss_up" \
            "$loss_down" "$p50" "$p99" "$per_minute" "$up_kbit" "$down_kbit"
        rows+="${rows:+,}
    {\"client\": $k, \"input\": \"$(play_kind "$k")\", \"rtt_median_ms\": ${rtt:-null}, \"ping_ms\": ${ping:-null}, \"loss_up\": ${loss_up:-null}, \"loss_down\": ${loss_down:-null}, \"prediction_error_p50\": ${p50:-null}, \"prediction_error_p99\": ${p99:-null}, \"corrections_per_minute\": $per_minute, \"kbit_s_up\": $up_kbit, \"kbit_s_down\": $down_kbit}"
    done
    local a_median a_p99 a_worst w_median w_p99 w_worst
    read -r a_median a_p99 a_worst <<< "${alone:-? ? ?}"
    read -r w_median w_p99 w_worst <<< "${with:-? ? ?}"
    printf '  server step time, us: %-12s median %6s  99%% %6s  worst %6s\n' "0 clients" "$a_median" "$a_p99" "$a_worst"
    printf '  server step time, us: %-12s median %6s  99%% %6s  worst %6s\n' "$clients clients" "$w_median" "$w_p99" "$w_worst"
    echo "  datagrams above 1200 bytes: $2 from the server, $3 to it"
    cat > "$play_out/server.json" <<EOT
{
  "steps_alone_us": {"median": ${a_median/\?/null}, "p99": ${a_p99/\?/null}, "worst": ${a_worst/\?/null}},
  "steps_with_clients_us": {"clients": $clients, "median": ${w_median/\?/null}, "p99": ${w_p99/\?/null}, "worst": ${w_worst/\?/null}},
  "datagrams_above_1200_sent": ${2:-null},
  "datagrams_above_1200_received": ${3:-null}
}
EOT
    printf '{\n  "seconds": %s,\n  "clients": [%s\n  ]\n}\n' "$1" "$rows" > "$play_out/summary.json"
}

# Connected when it ended by itself: the last event its own "Disconnected", the one before
# it the connection.
ended_connected() {  # FILE
    local events
    events=$(sed -n 's/^ *{"ms": [0-9]*, "text": "\(.*\)"}.*$/\1/p' "$1" | tail -2)
    [[ "$events" == "Connected to "*$'\n'"Disconnected" ]]
}

summary_field() {  # CLIENT NAME
    sed -n "s/.*\"client\": $1, .*\"$2\": \([0-9.]*\)[,}].*/\1/p" "$play_out/summary.json"
}

# Everyone connected at the end, the one who came back too; no checksum mismatch; each round
# trip measured before the match within 100 ms ± 15; the client
# cut off back in step within 3 s of the link coming back; at most 40 kbit/s from each client
# and 130 to it, headers and all; at most 15 corrections above one unit a minute each; the
# drawn position within half a unit at the 99th percentile over every client's snapshots; no
# datagram above 1200 bytes.
play_check() {  # SENT_LARGE GOT_LARGE
    local k f
    for f in "$play_out/client-$clients-before-leaving.json" $(for k in $(seq "$clients"); do echo "$play_out/client-$k.json"; done); do
        if [ -s "$f" ] && ended_connected "$f"; then
            echo "  ok: $(basename "$f" .json) connected until it left"
        else
            echo "  FAILED: $(basename "$f" .json) was not connected at its end" >&2
            checks_failed=1
        fi
        within "$(basename "$f" .json)'s checksum mismatches" "$(json_field "$f" checksum_mismatches)" 0 0
    done
    local on_before on_after off_before off_after
    read -r on_before on_after off_before off_after < "$play_out/partition.times"
    within "client 1's longest wait for a snapshot, cut off for 3 s (ms)" \
        "$(json_field "$play_out/client-1.json" longest_snapshot_gap_ms)" \
        "$(awk -v a="$on_after" -v b="$off_before" 'BEGIN { print (b - a) * 1000 - 100 }')" \
        "$(awk -v a="$on_before" -v b="$off_after" 'BEGIN { print (b - a) * 1000 + 3000 }')"
    for k in $(seq "$clients"); do
        within "client $k's round trip before the match (ms)" "$(summary_field "$k" rtt_median_ms)" 85 115
        within "client $k's upstream (kbit/s)" "$(summary_field "$k" kbit_s_up)" 0 40
        within "client $k's downstream (kbit/s)" "$(summary_field "$k" kbit_s_down)" 0 130
        within "client $k's corrections above one unit a minute" "$(summary_field "$k" corrections_per_minute)" 0 15
    done
    local drawn=0 over=0
    for f in "$play_out/client-$clients-before-leaving.json" $(for k in $(seq "$clients"); do echo "$play_out/client-$k.json"; done); do
        drawn=$((drawn + $(spread_field "$f" drawn_error count)))
        over=$((over + $(spread_field "$f" drawn_error over_half)))
    done
    within "everyone's drawn positions off by more than half a unit, of $drawn (%)" \
        "$(awk -v o="$over" -v n="$drawn" 'BEGIN { if (n > 0) printf "%.3f", o * 100 / n }')" 0 1
    within "datagrams above 1200 bytes from the server" "$1" 0 0
    within "datagrams above 1200 bytes to the server" "$2" 0 0
}

out_dir=""
partition_cut=""
if [ "$mode" = run ]; then
    while [ $# -gt 2 ]; do
        case "$1" in
            --partition) [[ "${2:-}" =~ ^[0-9]+:[0-9.]+:[0-9.]+$ ]] || usage; partition_cut=$2; shift 2 ;;
            --out) out_dir=$2; shift 2 ;;
            *) usage ;;
        esac
    done
    [ $# -eq 2 ] || usage
    if [ -n "$partition_cut" ]; then
        k=${partition_cut%%:*}
        [ "$k" -ge 1 ] && [ "$k" -le "$clients" ] || { echo "netns.sh: no client $k to cut off" >&2; exit 2; }
    fi
fi
play_seconds=120
play_checking=no
if [ "$mode" = play ]; then
    [ "$clients" -ge 2 ] || { echo "netns.sh: play needs 2 clients or more: one is cut off, another leaves" >&2; exit 2; }
    if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
        play_seconds=$1
        shift
    fi
    [ "$play_seconds" -ge 20 ] && [ "$play_seconds" -le 3600 ] || {
        echo "netns.sh: a match lasts 20 to 3600 s, not \"$play_seconds\"" >&2
        exit 2
    }
    while [ $# -gt 0 ]; do
        case "$1" in
            --out) [ $# -ge 2 ] || usage; out_dir=$2; shift 2 ;;
            --check) play_checking=yes; shift ;;
            *) usage ;;
        esac
    done
    for program in quorvel3d-server quorvel3d-client; do
        [ -x "$build/$program" ] || { echo "netns.sh: no $build/$program: build it first" >&2; exit 2; }
    done
fi

build_hosts
if [ "$mode" = check ]; then
    check
    exit
fi
[ -n "$out_dir" ] || out_dir=$work/out
mkdir -p "$out_dir"
out_dir=$(realpath "$out_dir")
if [ "$mode" = play ]; then
    play "$play_seconds" "$play_checking"
else
    measure_round_trips "$out_dir"
    status=0
    run_commands "$out_dir" "$partition_cut" "$1" "$2" || status=1
    stop "$server_pid"
    exit $status
fi
