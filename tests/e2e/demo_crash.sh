#!/usr/bin/env bash
# Recordings the real game could not finish, and the start after: under its own Xvfb,
# typed into its console through xdotool, read back from screenshots and the demos folder.
# Usage: demo_crash.sh <build dir>
#
#  1. record typed in the start-up console, the console put away, two whole seconds of
#     play written, then SIGKILL: the working file x.dem.part is left.
#  2. The next start keeps it as x-recovered.dem and says so in the row above the prompt;
#     the working file is gone, and playdemo plays the demo to its end.
#  3. record again, two whole seconds, then the X server killed under the game: the game
#     ends, and the start after it, on a new X server, has lost nothing: the demo was
#     finished as x.dem, or is kept now as x-recovered-2.dem.
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" demo_crash

GAME=$E2E_BUILD/quorvel3d
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"
DEMOS=$QUORVEL_CONFIG_DIR/demos
PART=$DEMOS/x.dem.part

enter() {  # <command>: typed into the console, then Enter
    type_to "$CONSOLE" "$1"
    keys_to "$CONSOLE" Return
}

start_run() {  # <name>
    start_game "$GAME" "$E2E_DIR" "$1"
    wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
    wait_until 10 eval 'read_console && row_is "$(last_text_row)" "NEW>_"' || fail "no prompt: ${CONSOLE_WHY:-}"
}

# The row above the prompt shows the text.
above_prompt() {
    read_console && row_is $(( $(last_text_row) - 1 )) "$1"
}

size_of() {
    stat -c %s "$1" 2> /dev/null || echo 0
}

# The working file has grown twice since recording began: its header, then two seconds.
SIZES=""
grown_twice() {
    local size
    size=$(size_of "$PART")
    [ "$size" -gt 0 ] && [ "${SIZES##* }" != "$size" ] && SIZES="$SIZES $size"
    [ "$(wc -w <<< "$SIZES")" -ge 3 ]
}

# record x, the console put away so that the match runs, two whole seconds written.
record_two_seconds() {
    enter "record x"
    wait_until 5 test -s "$PART" || fail "no $PART"
    SIZES=""
    keys_to "$CONSOLE" grave
    wait_until 20 grown_twice || fail "$PART did not grow by two seconds (sizes:$SIZES)"
    ok "$PART:$SIZES bytes"
}

start_xvfb

# ---- 1 ------------------------------------------------------------------------------------
step "1: recording, then SIGKILL"
start_run first
record_two_seconds
kill -KILL "$GAME_PID"
wait_until 5 game_ended || fail "still running"
GAME_PID=""
[ -f "$PART" ] || fail "no working file left"
ok "$(size_of "$PART") bytes left in the working file"

# ---- 2 ------------------------------------------------------------------------------------
step "2: the next start keeps it as x-recovered"
start_run second
wait_until 5 above_prompt "Demo x was cut short: 2.00 seconds kept as x-recovered" ||
    fail "the console does not say what was kept: ${CONSOLE_WHY:-}"
[ -f "$DEMOS/x-recovered.dem" ] && [ ! -e "$PART" ] || fail "$(ls "$DEMOS")"
ok "x-recovered.dem, $(size_of "$DEMOS/x-recovered.dem") bytes"

step "playdemo plays it to its end"
enter "playdemo x-recovered"
wait_until 20 above_prompt "Demo x-recovered played" || fail "the demo did not play through: ${CONSOLE_WHY:-}"
ok "played"

# ---- 3 ------------------------------------------------------------------------------------
step "3: recording, then the X server killed under the game"
record_two_seconds
kill "$XVFB_PID"
wait "$XVFB_PID" 2> /dev/null
XVFB_PID=""
wait_until 15 game_ended || fail "the game outlived its X server"
GAME_PID=""
ok "the game ended with status $(cat "$GAME_STATUS")"

step "the start after it has lost nothing"
start_xvfb
start_run third
if [ -f "$DEMOS/x.dem" ]; then
    ok "the game finished the demo as x.dem"
else
    wait_until 5 above_prompt "Demo x was cut short: 2.00 seconds kept as x-recovered-2" ||
        fail "neither x.dem nor the line for x-recovered-2: ${CONSOLE_WHY:-}"
    [ -f "$DEMOS/x-recovered-2.dem" ] || fail "$(ls "$DEMOS")"
    ok "x-recovered-2.dem, $(size_of "$DEMOS/x-recovered-2.dem") bytes"
fi
[ ! -e "$PART" ] || fail "the working file is still there"
stop_game
echo "demo_crash: passed"
