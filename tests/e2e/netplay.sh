#!/usr/bin/env bash
# Two real games in one network match, each on an X server of its own with its own home and
# config folder, driven from outside like two players and read from their screenshots: the
# console's text and the heads-up text are read cell by cell in the game's font
# (probe/screen_text.cpp). Usage: netplay.sh <build dir>
#
# Alpha's game and Bravo's name themselves and join the match on 127.0.0.1. Each sees the
# other's name on its scoreboard; a chat line typed in either reaches the other's console;
# Each turns to look at the other's head, by as much mouse motion as the sensitivity asks for
# the angles between the two (where they stand and look, from the server's status), and has
# the other's model under its crosshair; Alpha turns towards Bravo's feet and fires: the
# blast pushes Bravo. Bravo disconnects from a full server: a bot takes its slot, and
# Alpha's scoreboard no longer shows Bravo. Both games end with status 0.
#
# HOSTED_BY chooses who serves the match: "server", a dedicated server the test starts on a
# free port, which Alpha joins as Bravo does; or "game", Alpha's own game, which hosts it
# with "host PORT" on a port the test finds free. The hosting game's console shows the
# server's status, wrapped at 60 columns and 32 rows high: all of it for a few players, the
# last slots' lines and the count of humans, bots and free slots for a full match. It has
# the server's lines of who joins and leaves, "Bravo connected from 127.0.0.1:X to slot N"
# and "Bravo left: REASON", where a player of a dedicated server reads "Bravo joined" and
# "Bravo left".
set -uo pipefail
HOSTED_BY=${HOSTED_BY:-server}
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" "netplay$([ "$HOSTED_BY" = game ] && echo _host)"

GAME=$E2E_BUILD/quorvel3d
SERVER=$E2E_BUILD/quorvel3d-server
SCREEN_TEXT=$E2E_BUILD/tests/screen_text
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"
[ -x "$SCREEN_TEXT" ] || fail "no $SCREEN_TEXT: build first"
[ "$HOSTED_BY" = game ] || [ -x "$SERVER" ] || fail "no $SERVER: build first"
SENSITIVITY=7
DEGREES_PER_PIXEL=$(awk -v s="$SENSITIVITY" 'BEGIN { print s * 0.03 }')
# From straight up (the view's limit) to level.
UP_TO_LEVEL=$(awk -v per="$DEGREES_PER_PIXEL" 'BEGIN { printf "%d", 90 / per + 0.5 }')
SERVER_PID=""

stop_server() {
    [ -n "$SERVER_PID" ] || return 0
    kill "$SERVER_PID" 2> /dev/null
    wait "$SERVER_PID" 2> /dev/null
    SERVER_PID=""
}
trap 'stop_server; e2e_cleanup' EXIT

# ---- The two players ----------------------------------------------------------------------

# on <A|B>: what follows speaks to that player's game, on that player's X server.
on() {
    PLAYER=$1
    export DISPLAY=":$(head -n 1 "$E2E_DIR/$1-display")"
    use_game "$1"
}

# start_player <A|B> <program>: its X server, then the game from a home and a config
# folder of its own.
start_player() {
    start_xvfb "$1"
    mkdir -p "$E2E_DIR/$1-home"
    HOME=$E2E_DIR/$1-home QUORVEL_CONFIG_DIR=$E2E_DIR/$1-config start_run "$2" "$1"
    on "$1"
}

# The view inside the game's window, and the right part of its top, where the scoreboard is.
view_of() { geometry_of "$(window_of "$MAIN")"; }
scoreboard_of() {
    local width height x y
    IFS='x+' read -r width height x y <<< "$(view_of)"
    echo "240x300+$(( x + width - 240 ))+$y"
}

# The console's 32 rows as text, from a new screenshot.
console_text() {
    local png
    png=$(shot "$PLAYER-console")
    convert "$png" -crop "$(geometry_of "$(window_of "$CONSOLE")")" +repage -colorspace gray -depth 8 pgm:- |
        "$SCREEN_TEXT" read 60 32
}

# console_has <line>: a row of the console is that line.
console_has() {
    console_text > "$E2E_DIR/$PLAYER-console.txt"
    grep -qxF -- "$1" "$E2E_DIR/$PLAYER-console.txt"
}

# console_matches <extended regular expression>: a row of the console matches it.
console_matches() {
    console_text > "$E2E_DIR/$PLAYER-console.txt"
    grep -qE -- "$1" "$E2E_DIR/$PLAYER-console.txt"
}

# The slot that the console's line "Connected to 127.0.0.1:PORT in slot N" names, into SLOT.
connected_slot() {
    console_text > "$E2E_DIR/$PLAYER-console.txt"
    SLOT=$(sed -n "s/^Connected to 127\.0\.0\.1:$PORT in slot \([0-9]*\)\$/\1/p" "$E2E_DIR/$PLAYER-console.txt")
    [ -n "$SLOT" ]
}

# on_scoreboard <png> <name>: the name in black on the scoreboard of the screenshot.
on_scoreboard() {
    convert "$1" -crop "$(scoreboard_of)" +repage -colorspace gray -depth 8 pgm:- |
        "$SCREEN_TEXT" find dark "$2" > /dev/null
}

# Mouse motion in steps small enough that the frames between them never lose any at the
# screen's edge, even when the game runs late.
turn_by() {  # <dx> <dy> pixels
    local dx=$1 dy=$2 sx sy
    while [ "$dx" -ne 0 ] || [ "$dy" -ne 0 ]; do
        sx=$(( dx > 20 ? 20 : (dx < -20 ? -20 : dx) ))
        sy=$(( dy > 20 ? 20 : (dy < -20 ? -20 : dy) ))
        xdotool mousemove_relative -- "$sx" "$sy"
        dx=$(( dx - sx ))
        dy=$(( dy - sy ))
        sleep 0.02
    done
}

show_console() {
    keys_to "$MAIN" grave
    wait_until 5 has_focus "$CONSOLE" || fail "$PLAYER's console did not take the keyboard"
}

hide_console() {
    keys_to "$CONSOLE" grave
    wait_until 5 has_focus "$MAIN" || fail "$PLAYER's game window did not take the keyboard"
}

# ---- Who serves the match -----------------------------------------------------------------

# A UDP port no socket of this machine holds now.
free_port() {
    local port i
    for (( i = 0; i < 50; i++ )); do
        port=$(( 20000 + RANDOM % 30000 ))
        ss -Huln "sport = :$port" | grep -q . || { echo "$port"; return; }
    done
    fail "no free UDP port found"
}

# The dedicated server, on a free port of its choosing (PORT), reading its console from a pipe.
start_server() {
    mkfifo "$E2E_DIR/server.in"
    (cd "$E2E_DIR" && exec "$SERVER" --port 0 --bots 0 --seed 5 < server.in > server.out 2> server.err) &
    SERVER_PID=$!
    exec {SERVER_IN}> "$E2E_DIR/server.in"
    wait_until 10 grep -q " on port [0-9]*," "$E2E_DIR/server.out" ||
        fail "the server did not start: $(cat "$E2E_DIR/server.err")"
    PORT=$(sed -n 's/.* on port \([0-9]*\),.*/\1/p' "$E2E_DIR/server.out" | head -n 1)
}

# server_command <command>: a line for the match's server console.
server_command() {
    if [ "$HOSTED_BY" = server ]; then
        echo "$1" >&"$SERVER_IN"
    else
        on_alpha_console enter "$1"
    fi
}

# on_alpha_console <command...>: run with Alpha's console shown, which is left as it was
# found, shown or hidden, and the player spoken to as before.
on_alpha_console() {
    local player=$PLAYER shown=yes
    on A
    has_focus "$CONSOLE" || { shown=no; show_console; }
    "$@"
    [ "$shown" = yes ] || hide_console
    on "$player"
}

# The slots' lines of a new status, into STATUS_LINES, and its last line, the count of
# humans, bots and free slots, into STATUS_COUNTS: the slot's number, its name padded to 34
# columns and its kind begin a slot's line, where the player stands and looks end it.
read_status() {
    if [ "$HOSTED_BY" = server ]; then
        read_server_status
    else
        read_hosted_status
    fi
    printf '%s\n' "${STATUS_LINES[@]}" "$STATUS_COUNTS" > "$E2E_DIR/status.txt"
}

read_server_status() {
    local out=$E2E_DIR/server.out before
    before=$(wc -l < "$out")
    server_command status
    wait_until 10 eval 'tail -n +$(( before + 1 )) "$out" | grep -q " human(s), "' || fail "no status from the server"
    mapfile -t STATUS_LINES < <(tail -n +$(( before + 1 )) "$out" | sed -n '/^slot  name/,/ human(s), /p' | sed '1d;$d')
    STATUS_COUNTS=$(tail -n +$(( before + 1 )) "$out" | grep -m 1 " human(s), ")
}

# From Alpha's console: the prompt shows "status" typed, then empty again once Enter has
# run it, so the status under it is the new one. Each line of it takes whole rows: the
# rows are joined back, each filled out to 60 columns, and the slots' lines, three rows
# each, are counted back from the count's line; those cut off at the top are left out.
type_status() {
    local rows=$E2E_DIR/status-rows.txt
    type_to "$CONSOLE" status
    wait_until 10 eval 'console_text > "$rows"; [ "$(tail -n 1 "$rows")" = "NEW>status_" ]' ||
        fail "Alpha's prompt never showed the typed status: $(tail -n 1 "$rows")"
    keys_to "$CONSOLE" Return
    wait_until 10 eval 'console_text > "$rows"; [ "$(tail -n 1 "$rows")" = "NEW>_" ] && grep -q "^[0-9]* human(s), " "$rows"' ||
        fail "no status in Alpha's console: $(cat "$rows")"
}

read_hosted_status() {
    local rows=$E2E_DIR/status-rows.txt
    on_alpha_console type_status
    mapfile -t STATUS_LINES < <(awk '
        { row[NR] = sprintf("%-60s", $0) }
        /^[0-9]+ human\(s\), / { counts = NR }
        END {
            for (first = counts - 3; first >= 1; first -= 3) {
                line = row[first] row[first + 1] row[first + 2]
                if (line !~ /^[ 0-9][ 0-9][ 0-9][0-9]  /) break
                lines[++n] = line
            }
            for (i = n; i >= 1; i--) print lines[i]
        }' "$rows")
    STATUS_COUNTS=$(awk '/^[0-9]+ human\(s\), / { line = sprintf("%-60s", $0); getline next_row; print line next_row }' "$rows" | tail -n 1 | sed 's/ *$//')
}

# slot_line <slot>: its line of the last status.
slot_line() {
    local line
    for line in "${STATUS_LINES[@]}"; do
        [ "$(awk '{ print $1 }' <<< "$line")" = "$1" ] && { echo "$line"; return; }
    done
}

# place_of <slot>: "x y z yaw pitch" in the last status.
place_of() {
    slot_line "$1" | awk '{ print $(NF - 4), $(NF - 3), $(NF - 2), $(NF - 1), $NF }'
}

# Where Alpha and Bravo stand and look (ALPHA_PLACE, BRAVO_PLACE) once two statuses a
# third of a second apart agree: neither moves or turns any more.
settle() {
    local before="" now i
    for (( i = 0; i < 60; i++ )); do
        read_status
        ALPHA_PLACE=$(place_of "$ALPHA")
        BRAVO_PLACE=$(place_of "$BRAVO")
        now="$ALPHA_PLACE / $BRAVO_PLACE"
        [ "$now" = "$before" ] && return
        before=$now
        sleep 0.3
    done
    fail "Alpha and Bravo never stood still: $now"
}

# ---- Into the match -----------------------------------------------------------------------

step "Alpha's game starts on an X server of its own and names its player"
start_player A "$GAME"
enter "name Alpha; sensitivity $SENSITIVITY"
if [ "$HOSTED_BY" = server ]; then
    start_server
    enter "connect 127.0.0.1:$PORT"
else
    PORT=$(free_port)
    enter "host $PORT"
fi
wait_until 30 connected_slot || fail "Alpha's console has no \"Connected to 127.0.0.1:$PORT in slot N\""
ALPHA=$SLOT
if [ "$HOSTED_BY" = game ]; then
    grep -qxF "Hosting on port $PORT" "$E2E_DIR/A-console.txt" || fail "Alpha's console has no \"Hosting on port $PORT\""
    [ "$ALPHA" = 0 ] || fail "the hosting game's player is in slot $ALPHA, not 0"
    # The bots of the single-player match play on in the hosted one and would push the
    # players about: none until the test asks for them. Their roster stays loaded, with the
    # skins the players' models wear.
    server_command "sv_bots 0"
    wait_until 10 eval 'read_status; [[ "$STATUS_COUNTS" == "1 human(s), 0 bot(s), 15 free;"* ]]' ||
        fail "the bots stay in Alpha's match: $STATUS_COUNTS"
fi
ok "Alpha in slot $ALPHA of the match on port $PORT"

step "Bravo's game starts on another X server, names its player and joins"
start_player B "$GAME"
enter "name Bravo; sensitivity $SENSITIVITY"
enter "connect 127.0.0.1:$PORT"
wait_until 30 connected_slot || fail "Bravo's console has no \"Connected to 127.0.0.1:$PORT in slot N\""
BRAVO=$SLOT
[ "$BRAVO" != "$ALPHA" ] || fail "Bravo is in Alpha's slot $ALPHA"
ok "Bravo in slot $BRAVO"
on A
if [ "$HOSTED_BY" = server ]; then
    wait_until 20 console_has "Bravo joined" || fail "Alpha's console never said \"Bravo joined\""
    ok "Alpha's console: Bravo joined"
else
    # The hosting game's console has the server's line, with the joiner's address.
    joined="^Bravo connected from 127\.0\.0\.1:[0-9]+ to slot $BRAVO\$"
    wait_until 20 console_matches "$joined" || fail "Alpha's console never said \"Bravo connected from 127.0.0.1:X to slot $BRAVO\""
    ok "Alpha's console: $(grep -E "$joined" "$E2E_DIR/A-console.txt")"
fi

step "each scoreboard lists both players, in black over the sky"
for player in A B; do
    on "$player"
    hide_console
    # Straight up, the sky is all there is behind the heads-up text.
    turn_by 0 -$(( 2 * UP_TO_LEVEL ))
done
both_listed() {
    SHOT=$(shot "$PLAYER-view")
    on_scoreboard "$SHOT" Alpha && on_scoreboard "$SHOT" Bravo
}
for player in A B; do
    on "$player"
    wait_until 30 both_listed || fail "$player's scoreboard does not show both Alpha and Bravo (see $SHOT)"
    turn_by 0 "$UP_TO_LEVEL"
    ok "$player's scoreboard shows Alpha and Bravo; level again: $(shot "$player-connected")"
done

# ---- Chat ---------------------------------------------------------------------------------

step "a line said in either game reaches the other's console"
on A
show_console
on B
show_console
on A
enter "say hello from alpha"
on B
wait_until 20 console_has "Alpha: hello from alpha" || fail "Bravo's console never showed \"Alpha: hello from alpha\""
ok "Bravo's console: Alpha: hello from alpha"
enter "say bravo answers"
on A
wait_until 20 console_has "Bravo: bravo answers" || fail "Alpha's console never showed \"Bravo: bravo answers\""
ok "Alpha's console: Bravo: bravo answers"
for player in A B; do
    on "$player"
    hide_console
done

# ---- A rocket across ----------------------------------------------------------------------

# owed_turn <from> <to> [<from height> <to height>]: the turn the mouse still owes, in pixels
# sideways and down, and the distance, for one player's place and look ("x y z yaw pitch")
# to look from a height above its feet to one above the other's: by default a unit above
# the other's feet, where a rocket launched two units above the first's should pass.
owed_turn() {
    awk -v a="$1" -v b="$2" -v from="${3:-2}" -v to="${4:-1}" -v per="$DEGREES_PER_PIXEL" 'BEGIN {
        split(a, A, " "); split(b, B, " ")
        pi = atan2(0, -1)
        dx = B[1] - A[1]; dy = B[2] - A[2]; dz = (B[3] + to) - (A[3] + from)
        flat = sqrt(dx * dx + dy * dy)
        yaw = atan2(dx, dy) * 180 / pi; pitch = atan2(dz, flat) * 180 / pi
        turn = yaw - A[4]
        while (turn > 180) turn -= 360
        while (turn <= -180) turn += 360
        side = turn / per; down = -(pitch - A[5]) / per
        printf "%d %d %.1f\n", side + (side < 0 ? -0.5 : 0.5), down + (down < 0 ? -0.5 : 0.5), flat
    }'
}

step "Bravo walks up to Alpha"
# Hills between far places would stop the rocket: close by, it flies over open ground.
# Each stretch is aimed anew from where the two stand once Bravo has come to rest.
# Bravo walks 6 units a second and coasts on for a few units after the key: it is held for
# the way to 9 units off, at most 3 s at a time.
on B
walked_close() {
    local side down
    settle
    read -r side down distance <<< "$(owed_turn "$BRAVO_PLACE" "$ALPHA_PLACE")"
    awk -v d="$distance" 'BEGIN { exit !(d <= 12) }' && return 0
    turn_by "$side" 0
    hold Up "$(awk -v d="$distance" 'BEGIN { t = (d - 9) / 6; print (t > 3 ? 3 : (t < 0.15 ? 0.15 : t)) }')"
    return 1
}
walk_start=$SECONDS
wait_until 240 walked_close || fail "Bravo is still $distance units from Alpha"
ok "$distance units apart after $(( SECONDS - walk_start )) s"

# aim <own place> <other's place> [<from height> <to height>]: the player spoken to turns by
# the angles between the two (the names of the variables that settle fills) as owed_turn
# reckons them, until they are at most 2 pixels off; false if not after 5 turns.
aim() {
    local round
    for (( round = 0; round < 5; round++ )); do
        settle
        read -r side down distance <<< "$(owed_turn "${!1}" "${!2}" "${@:3}")"
        [ "${side#-}" -le 2 ] && [ "${down#-}" -le 2 ] && return 0
        turn_by "$side" "$down"
    done
    return 1
}

# model_at_crosshair <png>: most of a small square at the view's centre has the warm colour
# of the skins' faces, neither sky nor grass.
model_at_crosshair() {
    local width height x y
    IFS='x+' read -r width height x y <<< "$(view_of)"
    [ "$(share "$1" "12x12+$(( x + width / 2 - 6 ))+$(( y + height / 2 - 6 ))" face)" -ge 50 ]
}

step "each game, looking at the other's head, has the other's model under its crosshair"
# The eyes are as high above the feet as the models' heads' centres.
for player in B A; do
    on "$player"
    if [ "$player" = A ]; then
        aim ALPHA_PLACE BRAVO_PLACE 2.5 2.5 || fail "Alpha still looks $side px sideways and $down px down off Bravo's head"
        SHOT=$(shot A-sees-Bravo)
    else
        aim BRAVO_PLACE ALPHA_PLACE 2.5 2.5 || fail "Bravo still looks $side px sideways and $down px down off Alpha's head"
        SHOT=$(shot B-sees-Alpha)
    fi
    model_at_crosshair "$SHOT" || fail "$player sees no model under its crosshair, $distance units from the other (see $SHOT)"
    ok "$player sees the other's model under its crosshair, $distance units away"
done

step "Alpha turns towards Bravo by the angles between them"
on A
aim ALPHA_PLACE BRAVO_PLACE ||
    fail "Alpha still looks $side px sideways and $down px down off Bravo (Alpha $ALPHA_PLACE, Bravo $BRAVO_PLACE)"
shot A-aims-at-Bravo > /dev/null
ok "Alpha ($ALPHA_PLACE) looks at Bravo ($BRAVO_PLACE), $distance units away"

step "Alpha fires: the blast pushes Bravo"
bravo_moved() {
    read_status
    awk -v a="$BRAVO_PLACE" -v b="$(place_of "$BRAVO")" 'BEGIN { split(a, A, " "); split(b, B, " ")
        exit !((B[1] - A[1]) ^ 2 + (B[2] - A[2]) ^ 2 + (B[3] - A[3]) ^ 2 > 1) }'
}
click_game
wait_until 20 bravo_moved || fail "Bravo stays at $BRAVO_PLACE after Alpha's shot ($distance units off)"
ok "Bravo pushed from $BRAVO_PLACE to $(place_of "$BRAVO")"

# ---- Bravo leaves -------------------------------------------------------------------------

step "the server fills up with bots, Bravo disconnects: a bot takes Bravo's slot"
server_command "sv_bots 15"
slot_kind() { slot_line "$1" | cut -c41-45; }
wait_until 20 eval 'read_status; [[ "$STATUS_COUNTS" == *" 0 free;"* ]]' || fail "the server did not fill up: $(cat "$E2E_DIR/status.txt")"
on B
show_console
enter "disconnect"
wait_until 20 console_has "Disconnected" || fail "Bravo's console never said \"Disconnected\""
# Before any status scrolls it out of Alpha's console.
on A
show_console
# The hosting game's console has the server's line, with the reason after it.
wait_until 20 console_matches "^Bravo left(: .*)?\$" || fail "Alpha's console never said \"Bravo left\""
hide_console
ok "Alpha's console: $(grep -E "^Bravo left" "$E2E_DIR/A-console.txt")"
# The hosting game's console has no room for Bravo's slot among sixteen: one human fewer
# and still no free slot say that a bot took it.
bot_in_bravos_slot() {
    read_status
    [[ "$STATUS_COUNTS" == "1 human(s), 15 bot(s), 0 free;"* ]] || return 1
    [ "$HOSTED_BY" = game ] || [ "$(slot_kind "$BRAVO")" = "bot  " ]
}
wait_until 20 bot_in_bravos_slot || fail "no bot in Bravo's slot $BRAVO: $(slot_line "$BRAVO") / $STATUS_COUNTS"
TAKER=""
[ "$HOSTED_BY" = game ] || TAKER=$(slot_line "$BRAVO" | cut -c7-40 | sed 's/ *$//')
ok "slot $BRAVO: the bot ${TAKER:-of the full match}"

step "Alpha's scoreboard lists Alpha and no Bravo any more (and, if known, the bot that took the slot)"
# The bots' rockets may throw Alpha into the lava, where the sky turns red: a click
# brings Alpha back. Straight up, the sky is behind the scoreboard again.
on A
turn_by 0 -$(( 2 * UP_TO_LEVEL ))
bravo_gone() {
    SHOT=$(shot A-after-Bravo)
    [ "$(share "$SHOT" "$(view_of)" red_sky)" -ge 50 ] && { click_game; return 1; }
    on_scoreboard "$SHOT" Alpha && { [ -z "$TAKER" ] || on_scoreboard "$SHOT" "$TAKER"; } && ! on_scoreboard "$SHOT" Bravo
}
wait_until 30 bravo_gone || fail "Alpha's scoreboard does not show Alpha ${TAKER:+and $TAKER }without Bravo (see $SHOT)"
ok "Alpha's scoreboard: Alpha${TAKER:+ and $TAKER}, no Bravo"

step "both games end with status 0"
on B
hide_console
for player in B A; do
    on "$player"
    keys_to "$MAIN" Escape
    wait_until 10 game_ended || fail "$player's game still runs 10 s after Escape"
    [ "$(cat "$GAME_STATUS")" -eq 0 ] || fail "$player's game ended with status $(cat "$GAME_STATUS")"
done
ok "both ended"
echo "PASS: two games played one network match"
