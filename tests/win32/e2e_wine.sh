#!/usr/bin/env bash
# The Windows game end to end under Wine, driven from outside like a player would:
#   e2e_wine.sh <cross build folder>
# Unpacks Quorvel3D.zip into a fresh folder and runs it from elsewhere, on its own Xvfb
# screen and Wine prefix, with no bots (an empty roster), so that every sound is ours:
#  1. 800 x 600 screen, a sound device that records: both windows appear with their
#     captions, the world is drawn (sky above, land below), the console stays in front
#     with its text and the grave accent hides it and brings it back, the mouse button
#     fires a shot (its sound is recorded), Escape ends with 0; then the kit's mode
#     tests, which need this screen;
#  2. a larger screen, no sound device: the mode cannot be set and there is no sound,
#     the game still runs in its 800 x 600 window at the top-left corner and ends with 0;
#  3. a broken picture, then a missing one: the error names the file, and the game ends
#     with a non-zero status.
# Fails when Wine, Xvfb, xdotool or ImageMagick are missing (scripts/setup.sh installs them).
set -uo pipefail
build=$(cd "${1:?usage: e2e_wine.sh <cross build folder>}" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)

for tool in wine Xvfb xdotool import; do
    command -v "$tool" > /dev/null || { echo "e2e_wine: $tool is missing" >&2; exit 1; }
done
[ -f "$build/Quorvel3D.zip" ] || { echo "e2e_wine: $build/Quorvel3D.zip is missing: build first" >&2; exit 1; }

work=$(mktemp -d /tmp/quorvel-e2e-wine.XXXXXX)
xvfb_pid=""
game_pid=""
cleanup() {
    [ -n "$game_pid" ] && kill "$game_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
    [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] && wineserver -k 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "e2e_wine: FAILED: $*" >&2
    [ -f "$work/game.log" ] && { echo "--- the game's output:" >&2; tail -n 40 "$work/game.log" >&2; }
    if [ -n "${DISPLAY:-}" ]; then
        import -window root "$build/e2e_wine_failure.png" 2> /dev/null &&
            echo "e2e_wine: the screen is in $build/e2e_wine_failure.png" >&2
    fi
    exit 1
}
step() { echo "e2e_wine: $*"; }

# The game's own prefix, so that its server (and its display) are not the unit tests'.
# A copy of the tests' prefix made of hard links costs nothing; Wine replaces the files it changes.
export WINEPREFIX="$build/wineprefix-e2e"
if [ ! -f "$WINEPREFIX/.quorvel-ready" ]; then
    rm -rf "$WINEPREFIX"
    if [ -f "$build/wineprefix/.quorvel-ready" ]; then
        cp -al "$build/wineprefix" "$WINEPREFIX"
    else
        "$here/wine_run.sh" --prepare "$build"
    fi
fi

start_screen() {  # <width>x<height>
    [ -n "$xvfb_pid" ] && { wineserver -k 2> /dev/null; kill "$xvfb_pid"; wait "$xvfb_pid" 2> /dev/null; }
    exec 3< <(Xvfb -displayfd 1 -screen 0 "$1x24" -nolisten tcp -noreset 2> /dev/null & echo "pid $!"; wait)
    read -r _ xvfb_pid <&3
    read -r display <&3
    export DISPLAY=":$display"
}

install_game() {  # a fresh copy of the zip, bots taken out of the roster
    rm -rf "$work/Quorvel3D" && mkdir -p "$work/Quorvel3D" "$work/elsewhere"
    (cd "$work/Quorvel3D" && cmake -E tar xf "$build/Quorvel3D.zip") || fail "the zip does not unpack"
    [ -f "$work/Quorvel3D/Quorvel3D.exe" ] && [ -d "$work/Quorvel3D/Data" ] || fail "the zip lacks Quorvel3D.exe or Data"
    : > "$work/Quorvel3D/Data/Enemies.dat"
}

start_game() {  # started from another folder: the game finds Data beside itself
    (cd "$work/elsewhere" && exec "$here/wine_run.sh" "$work/Quorvel3D/Quorvel3D.exe") > "$work/game.log" 2>&1 &
    game_pid=$!
}

# Waits up to <seconds> for a visible window named exactly <name>; prints its id.
find_window() {  # <name> <seconds>
    local id
    for _ in $(seq $(($2 * 10))); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$game_pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

window_hidden() {  # <name>: true once no window of that name is visible (within 5 s)
    for _ in $(seq 50); do
        [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2> /dev/null)" ] && return 0
        sleep 0.1
    done
    return 1
}

# The exit status of the game, waiting up to <seconds>; 124 when it is still running.
game_status() {  # <seconds>
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$game_pid" 2> /dev/null; then
            wait "$game_pid"
            local status=$?
            game_pid=""
            return $status
        fi
        sleep 0.1
    done
    return 124
}

# Counts the pixels of a screen region with a colour condition (awk over r, g, b).
# (import, not xwd -root: xwd leaves Wine's dialog windows black.)
count_pixels() {  # <geometry WxH+X+Y> <condition>
    import -window root -crop "$1" +repage -depth 8 rgb:- |
        od -An -v -tu1 -w3 | awk "{ r = \$1; g = \$2; b = \$3; if ($2) n++ } END { print n + 0 }"
}

# The recorded sound's size, and how many of its bytes from an offset on are not silence
# (zero is silence for the 16-bit and float samples Wine mixes).
sound_size() { stat -c %s "$work/sound.raw" 2> /dev/null || echo 0; }
loud_bytes() {  # <offset>
    tail -c +$(($1 + 1)) "$work/sound.raw" 2> /dev/null | tr -d '\000' | wc -c
}

# ---- 1: the mode is set, a sound device records -----------------------------------------
step "1: 800 x 600 screen, a sound device that records"
start_screen 800x600
install_game
cat > "$work/record-sound.conf" << CONF
pcm.!default { type file slave.pcm "null" file "$work/sound.raw" format "raw" }
ctl.!default { type hw card 0 }
CONF
export QUORVEL_WINE_SOUND=system ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$work/record-sound.conf"
start_game

# The console reports the start-up, then the game window comes.
find_window "Quorvel 1.0 Console" 30 > /dev/null || fail "no console window \"Quorvel 1.0 Console\""
find_window "Dru Zandor 3D" 30 > /dev/null || fail "no main window \"Dru Zandor 3D\""
step "both windows are there"

# The world: fog-coloured sky in the top right corner (the console covers the top left),
# grass below the horizon. The first frames may take a moment.
for _ in $(seq 50); do
    sky=$(count_pixels 300x200+480+20 'b > 180 && b >= r && b >= g && r > 150')
    land=$(count_pixels 300x150+480+430 'g > r && g > b')
    [ "$sky" -gt 30000 ] && [ "$land" -gt 20000 ] && break
    sleep 0.2
done
[ "$sky" -gt 30000 ] || fail "no sky in the top right corner ($sky sky pixels of 60000)"
[ "$land" -gt 20000 ] || fail "no land below the horizon ($land green pixels of 45000)"
step "the world is drawn: $sky sky and $land land pixels"

# The console stays in front with the start-up lines; the grave accent puts it away
# and, from the game window, brings it back.
# (Wine hands keys to its own focus window, whichever X window has the X focus: that the
# console has the keyboard shows in what the keys do to it.)
console_in_front() {
    sleep 0.5
    find_window "Quorvel 1.0 Console" 5 > /dev/null
}
console_in_front || fail "the console is not in front once the game runs"
console_text=$(count_pixels 300x60+3+25 'r > 200 && g > 200 && b > 200')
[ "$console_text" -gt 100 ] || fail "the console shows no text ($console_text white pixels)"
xdotool key grave
window_hidden "Quorvel 1.0 Console" || fail "the grave accent does not hide the console: it lacks the keyboard"
xdotool mousemove 400 300 key grave
find_window "Quorvel 1.0 Console" 5 > /dev/null || fail "the grave accent in the game window does not show the console"
xdotool key grave
window_hidden "Quorvel 1.0 Console" || fail "the grave accent does not hide the console again: it lacks the keyboard"
step "the console shows its text; the grave accent hides it, brings it back and hides it again"

# No bots: until the player fires, the game is silent.
sleep 1
quiet_from=$(sound_size)
sleep 1
[ "$(loud_bytes "$quiet_from")" -eq 0 ] || fail "sound before any shot: the recording is not silent"
shot_from=$(sound_size)
# Held for a few frames: the firing step looks at the button between frames.
xdotool mousedown 1 sleep 0.3 mouseup 1
for _ in $(seq 30); do
    loud=$(loud_bytes "$shot_from")
    [ "$loud" -gt 1000 ] && break
    sleep 0.1
done
[ "$loud" -gt 1000 ] || fail "the mouse button plays no shot sound"
kill -0 "$game_pid" 2> /dev/null || fail "the game ended after the shot"
step "the mouse button fires a shot: its sound is heard"

xdotool key Escape
game_status 15
status=$?
[ "$status" -eq 0 ] || fail "Escape ends the game with status $status, not 0"
step "Escape ends the game with status 0"
if [ -f "$build/tests/win32_tests.exe" ]; then
    "$here/wine_run.sh" "$build/tests/win32_tests.exe" --gtest_filter='NdxScreenTest.*' --gtest_brief=1 > "$work/game.log" 2>&1 ||
        fail "the kit's display mode tests fail on an 800 x 600 screen"
    step "the kit's display mode tests pass on an 800 x 600 screen, where the mode can be set"
fi

# ---- 2: no display mode, no sound device --------------------------------------------------
step "2: 1024 x 768 screen, no sound device"
start_screen 1024x768
install_game
export QUORVEL_WINE_SOUND=none
unset ALSA_CONFIG_PATH
start_game
find_window "Quorvel 1.0 Console" 30 > /dev/null || fail "no console without a sound device"
main=$(find_window "Dru Zandor 3D" 30) || fail "no main window without a sound device"
geometry=$(xdotool getwindowgeometry "$main")
echo "$geometry" | grep -q "Position: 0,0" || fail "the main window moved: $geometry"
echo "$geometry" | grep -q "Geometry: 800x600" || fail "the main window is not 800 x 600: $geometry"
for _ in $(seq 50); do
    land=$(count_pixels 300x150+480+430 'g > r && g > b')
    [ "$land" -gt 20000 ] && break
    sleep 0.2
done
[ "$land" -gt 20000 ] || fail "no world drawn in the window ($land green pixels)"
step "the game runs silently in its window at the top-left corner"
console_in_front || fail "no console in front without a sound device"
xdotool key grave
window_hidden "Quorvel 1.0 Console" || fail "the console does not hide without a sound device"
xdotool mousemove 400 300 mousedown 1 sleep 0.3 mouseup 1 sleep 0.5 key Escape
game_status 15
status=$?
[ "$status" -eq 0 ] || fail "the silent game ends with status $status, not 0"
step "a shot without sound, then Escape: status 0"

# ---- 3: broken and missing data ----------------------------------------------------------
bad_data() {  # <what> <file under Data> <command that spoils it>
    step "3: $1 picture"
    install_game
    (cd "$work/Quorvel3D/Data" && eval "$3")
    start_game
    find_window "Quorvel 3D" 30 > /dev/null || fail "$1 picture: no error message box titled \"Quorvel 3D\""
    grep -q "$(basename "$2")" "$work/game.log" || fail "$1 picture: the error does not name $2"
    # Enter closes the box once it has the keyboard; with no window manager nobody gives
    # its X window the X focus, so the script does, then presses Enter once.
    box=$(xdotool search --onlyvisible --name "^Quorvel 3D\$" 2> /dev/null | tail -n 1)
    xdotool windowfocus "$box" 2> /dev/null
    for _ in $(seq 50); do
        [ "$(xdotool getwindowfocus 2> /dev/null)" = "$box" ] && break
        sleep 0.1
    done
    [ "$(xdotool getwindowfocus 2> /dev/null)" = "$box" ] || fail "$1 picture: the error box does not take the keyboard"
    xdotool key Return
    game_status 15
    status=$?
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] || fail "$1 picture: the game ends with status $status"
    step "the error names the file: $(grep -m1 "$(basename "$2")" "$work/game.log")"
    step "then the game ends with status $status"
}
bad_data "a broken" textures/grass.bmp "printf 'this is no picture' > textures/grass.bmp"
bad_data "a missing" Font.bmp "rm Font.bmp"
echo "e2e_wine: passed"
