#!/usr/bin/env bash
# The game started again and again, as a player starts it, under its own Xvfb (with the
# window manager QUORVEL_WM names, if any): every start reaches its first frame, and
# SIGTERM then ends it with status 0 within 3 s. No start may die, hang or leave an X
# error on its output. Usage: starts.sh <build dir> [starts, 50 by default]
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" starts

GAME=$E2E_BUILD/quorvel3d
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"
STARTS=${2:-50}
# Right of the start-up console only the game's view is there, black (the bare screen)
# until the first frame; a bot close by may fill much of it, but never with black.
BESIDE_CONSOLE=370x590+425+5

view_drawn() {
    [ "$(share "$(shot first-frame)" "$BESIDE_CONSOLE" black)" -le 20 ]
}

start_xvfb
failures=0
for (( i = 1; i <= STARTS; i++ )); do
    step "start $i of $STARTS${QUORVEL_WM:+ under $QUORVEL_WM}"
    start_game "$GAME" "$E2E_BUILD" start
    why=""
    if ! wait_until 30 eval 'view_drawn || game_ended'; then
        why="no first frame within 30 s"
    elif game_ended; then
        why="ended by itself with status $(cat "$GAME_STATUS")"
    else
        kill -TERM "$GAME_PID"
        sent=$(date +%s%3N)
        if ! wait_until 3 game_ended; then
            why="still running 3 s after SIGTERM"
        elif [ "$(cat "$GAME_STATUS")" -ne 0 ]; then
            why="status $(cat "$GAME_STATUS") after SIGTERM"
        fi
    fi
    if [ -z "$why" ] && grep -q "X Error" "$GAME_LOG"; then
        why="an X error on its output"
    fi
    if [ -n "$why" ]; then
        failures=$(( failures + 1 ))
        echo "   start $i: $why"
        sed 's/^/   | /' "$GAME_LOG" | tail -n 8
        cp "$GAME_LOG" "$E2E_DIR/failed-$i.log"
        [ -f "$E2E_DIR/first-frame.png" ] && cp "$E2E_DIR/first-frame.png" "$E2E_DIR/failed-$i.png"
        if ! game_ended && command -v gdb > /dev/null; then
            gdb -p "$GAME_PID" -batch -ex "thread apply all bt" > "$E2E_DIR/failed-$i.stack" 2>&1
            echo "   where it was: $E2E_DIR/failed-$i.stack"
        fi
        kill -KILL "$GAME_PID" 2> /dev/null
        wait_until 5 game_ended
    else
        ok "first frame, then status 0 $(( $(date +%s%3N) - sent )) ms after SIGTERM"
    fi
    GAME_PID=""
done
step "all starts"
[ "$failures" -eq 0 ] || fail "$failures of $STARTS starts failed"
ok "$STARTS of $STARTS"
