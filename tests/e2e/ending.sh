#!/usr/bin/env bash
# How the game ends, whatever happens to it: the real game under its own Xvfb, signalled
# from outside, typed into through xdotool, its files read afterwards.
# Usage: ending.sh <build dir>
#
#  1. SIGTERM at eleven moments of start-up from the libraries' loading to the first frame (a
#     preloaded probe sends it at the exact call), at ten moments from the first the game
#     catches it on, while its libraries are still being initialised, and behind the start-up
#     console: each time the game ends within 1 s of the signal with status 0. Before the
#     game catches it, while the dynamic loader maps the libraries, no code of its runs.
#  2. SIGTERM, SIGHUP (a closing terminal) and SIGQUIT in play, with a setting changed and a
#     demo recording: status 0, config.cfg written, the demo finished; it plays back.
#  3. Under a file-size limit (ulimit -f 0) the game goes on: the recording and at the end
#     the config write fail with their reason, the old config.cfg stays, and no working or
#     temporary file is left.
#  4. The error box (a picture missing): SIGTERM or SIGINT ends the game within 1 s with
#     status 1, and the box goes with it; a SIGKILL of the game takes the box too.
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" ending
source "$E2E_LIB/ending.sh"

GAME=$E2E_BUILD/quorvel3d
PROBE=$E2E_BUILD/tests/libend_signal_probe.so
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"
[ -f "$PROBE" ] || fail "no $PROBE: build first"
STAMP=$E2E_DIR/signal-sent

cat > "$E2E_DIR/probed-game" << PROBED
#!/bin/sh
LD_PRELOAD=$PROBE exec "$GAME"
PROBED
cat > "$E2E_DIR/signalled-game" << SIGNALLED
#!/bin/sh
exec bash "$E2E_LIB/term_when_caught.sh" "$GAME"
SIGNALLED
# Its messages through a pipe, which no file-size limit stops.
cat > "$E2E_DIR/limited-game" << LIMITED
#!/usr/bin/env bash
exec > >(cat) 2>&1
ulimit -f 0
exec "$GAME"
LIMITED
chmod +x "$E2E_DIR/probed-game" "$E2E_DIR/signalled-game" "$E2E_DIR/limited-game"

start_xvfb

# ---- 1 ------------------------------------------------------------------------------------
MOMENTS=(
    "load|as the libraries are initialised, before the game's own code runs"
    "SDL_Init 1|before the display is opened"
    "SDL_ShowWindow 1|as the start-up console is about to show"
    "Mix_OpenAudio 1|as the sound device opens"
    "SDL_HideWindow 1|as the console is hidden to be moved"
    "glTexImage2D 1|as the first texture loads"
    "glTexImage2D 20|while the skins load"
    "glNewList 1|as the terrain is compiled"
    "glNewList 12|as the bot models are compiled"
    "SDL_ShowWindow 3|as the game window shows behind the console"
    "SDL_GL_SwapWindow 1|at the first frame"
)
for entry in "${MOMENTS[@]}"; do
    moment=${entry%%|*}
    step "SIGTERM ${entry#*|} ($moment)"
    rm -f "$STAMP"
    QUORVEL_END_AT=$moment QUORVEL_END_STAMP=$STAMP start_game "$E2E_DIR/probed-game" "$E2E_DIR" "moment"
    wait_until 30 test -s "$STAMP" || { game_ended && fail "ended (status $(cat "$GAME_STATUS")) before that moment"; fail "that moment did not come"; }
    ends_with 0 "$(cat "$STAMP")" 1000
    ok "status 0, $TOOK ms after the signal"
done

for delay in 0 0.001 0.002 0.003 0.005 0.008 0.012 0.02 0.03 0.05; do
    step "SIGTERM $delay s after the game first catches it"
    rm -f "$STAMP"
    QUORVEL_END_DELAY=$delay QUORVEL_END_STAMP=$STAMP start_game "$E2E_DIR/signalled-game" "$E2E_DIR" "caught"
    wait_until 30 test -s "$STAMP" || fail "SIGTERM is never caught"
    ends_with 0 "$(cat "$STAMP")" 1000
    ok "status 0, $TOOK ms after the signal"
done

step "SIGTERM behind the start-up console, its lines shown"
start_run "$GAME" "startup-shown"
sent=$(now_ns)
kill -TERM "$GAME_PID"
ends_with 0 "$sent" 1000
ok "status 0, $TOOK ms after the signal"

# ---- 2 ------------------------------------------------------------------------------------
for signal in TERM HUP QUIT; do
    step "SIG$signal in play, with a setting changed and a demo recording"
    rm -f "$CONFIG"
    play_recording "$GAME" "play-$signal" "kept-$signal"
    kill -"$signal" "$GAME_PID"
    ends_with 0
    grep -qx "fov 95" "$CONFIG" || fail "config.cfg does not hold fov 95"
    [ -s "$DEMOS/kept-$signal.dem" ] || fail "no demo kept-$signal.dem"
    no_leftovers
    ok "status 0, fov 95 kept, kept-$signal.dem finished"
done

step "the demo recorded until SIGHUP plays back"
start_run "$GAME" "playback"
enter "playdemo kept-HUP"
wait_until 20 console_has "Demo kept-HUP played" || fail "$CONSOLE_WHY"
kill -TERM "$GAME_PID"
ends_with 0
ok "played"

# ---- 3 ------------------------------------------------------------------------------------
step "under a file-size limit: the writes fail with their reason, nothing is left"
rm -rf "$QUORVEL_CONFIG_DIR"
mkdir -p "$QUORVEL_CONFIG_DIR"
echo "fov 100" > "$CONFIG"
start_run "$E2E_DIR/limited-game" "limited"
enter "fov 95"
enter "record limited"
wait_until 3 console_has_text "Demo $DEMOS/limited.dem: cannot be written (File too large)" || fail "$CONSOLE_WHY"
kill -TERM "$GAME_PID"
ends_with 0
[ "$(cat "$CONFIG")" = "fov 100" ] || fail "config.cfg changed: $(cat "$CONFIG")"
grep -q "config.cfg not written: .*File too large" "$GAME_LOG" || fail "no reason given for config.cfg"
[ ! -e "$DEMOS/limited.dem" ] || fail "a demo was written past the limit"
no_leftovers
ok "the recording refused with its reason; $(grep -c "File too large" "$GAME_LOG") line for config.cfg, kept as it was"

# ---- 4 ------------------------------------------------------------------------------------
BROKEN=$E2E_DIR/broken
rm -rf "$BROKEN"
mkdir -p "$BROKEN"
cp "$GAME" "$BROKEN/"
cp -r "$E2E_BUILD/Data" "$BROKEN/"
rm "$BROKEN/Data/textures/lava.bmp"
# The box is a window of its own (in a frame under a window manager), which xdotool's search
# does not find. grep reads the whole tree: one that stopped at the first match would end
# xwininfo by SIGPIPE on a long tree, and pipefail would count that as no box.
box_shown() {
    xwininfo -root -tree 2> /dev/null | grep -F ' "Quorvel 3D": ' > /dev/null
}
for signal in TERM INT KILL; do
    step "SIG$signal while the error box shows"
    start_game "$BROKEN/quorvel3d" "$E2E_DIR" "box-$signal"
    wait_until 30 box_shown || fail "no error box"
    sent=$(now_ns)
    kill -"$signal" "$GAME_PID"
    if [ "$signal" = KILL ]; then ends_with 137; else ends_with 1 "$sent" 1000; fi
    wait_until 1 eval '! box_shown' || fail "the box is still on screen"
    ok "status $(cat "$GAME_STATUS"), the box gone"
done

echo "ending: passed"
