#!/usr/bin/env bash
# The X server killed under the running game, with a setting changed and a demo recording:
# the game says so and ends with status 1, config.cfg holds the change, the demo is finished
# and plays back, and nothing of the end touches freed memory (the sanitizer build runs
# this too, and its reports would be in the game's output).
# Usage: display_lost.sh <build dir>
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" display_lost
source "$E2E_LIB/ending.sh"

GAME=$E2E_BUILD/quorvel3d
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"

step "the X server killed under the game"
mkdir -p "$QUORVEL_CONFIG_DIR"
echo "fov 100" > "$CONFIG"
start_xvfb
play_recording "$GAME" "lost" "lost"
kill -KILL "$XVFB_PID"
wait "$XVFB_PID" 2> /dev/null
XVFB_PID=""
ends_with 1
grep -q "the connection to the display was lost" "$GAME_LOG" || fail "the game did not say why it ended"
if grep -E "Sanitizer|runtime error|malloc|double free" "$GAME_LOG"; then fail "the end touched memory it must not"; fi
grep -qx "fov 95" "$CONFIG" || fail "config.cfg does not hold fov 95"
[ -s "$DEMOS/lost.dem" ] || fail "no demo lost.dem"
no_leftovers
ok "status 1, fov 95 kept, lost.dem finished"

step "the demo recorded until then plays back"
start_xvfb
start_run "$GAME" "playback"
enter "playdemo lost"
wait_until 20 console_has "Demo lost played" || fail "$CONSOLE_WHY"
kill -TERM "$GAME_PID"
ends_with 0
ok "played"

echo "display_lost: passed"
