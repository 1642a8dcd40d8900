#!/usr/bin/env bash
# The Windows game end to end under Wine, driven from outside like a player would:
#   e2e_wine.sh <cross build folder>
# Unpacks Quorvel3D.zip into a fresh folder and runs it from elsewhere, on its own Xvfb
# screen and Wine prefix, with no bots (an empty roster), so that every sound is ours:
#  1. 800 x 600 screen, a sound device that records: both windows appear with their
#     captions, the world is drawn (sky above, land below), the console stays in front
#     with its text and the grave accent hides it and brings it back, the mouse button
#     clicked at its quickest fires one shot (its sound is recorded), Escape ends with 0; then the kit's mode
#     tests, which need this screen;
#  2. a larger screen, no sound device: the mode cannot be set and there is no sound,
#     the game still runs in its 800 x 600 window at the top-left corner and ends with 0;
#  3. settings kept in %APPDATA%\Quorvel3D (Wine's, inside the prefix): fov, sensitivity,
#     name and two bindings typed, exit writes config.cfg; the next start shows the same
#     start-up console and holds all five (a further change and exit write them again, and
#     so does one more change when the session ends);
#     a config.cfg over 64 KB stays as it was after a run that changes fov; one whose line
#     runs it eight times starts, and the same typed in the console ends, at exec's budget;
#  3b. a recording killed with the game: the working file it leaves is kept at the next
#     start as x-recovered.dem;
#  4. a broken picture, then a missing one: the error box names the file with a Windows
#     path, the console with its lines and the game's icon stays behind it, and the game
#     ends with a non-zero status;
#  5. a French keyboard: the key left of 1 (the grave accent's place on a US keyboard)
#     brings up the console, as on Linux, while typed text follows the layout: the US
#     keys a, u, i, t type "quit" and end the game.
# Every other run keeps its settings in a folder of the test's own (QUORVEL_CONFIG_DIR).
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
export QUORVEL_CONFIG_DIR="Z:$(echo "$work/config" | tr / '\\')"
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
    # (-noreset: a keyboard layout set by a client that has gone stays.)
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

start_game() {  # [VARIABLE=value...]: started from another folder, it finds Data beside itself
    (cd "$work/elsewhere" && exec env "$@" "$here/wine_run.sh" "$work/Quorvel3D/Quorvel3D.exe") > "$work/game.log" 2>&1 &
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

# The recorded sound, a WAVE file whose header (with the bytes a second) comes before the
# first sound: its size, how many of its bytes from an offset on are not silence (zero is
# silence for the 16-bit and float samples Wine mixes), where the first sound from an offset
# on begins, and waits until it has grown to a size or holds a sound from an offset on.
# Wine writes into it faster than it plays (some 3.6 times here): its length is no clock,
# but the game's sounds keep their own lengths in it.
sound_size() { stat -c %s "$work/sound.wav" 2> /dev/null || echo 0; }
loud_bytes() {  # <offset>
    tail -c +$(($1 + 1)) "$work/sound.wav" 2> /dev/null | tr -d '\000' | wc -c
}
wave_bytes_a_second() {  # <WAVE file>
    od -An -tu4 -j28 -N4 "$1" 2> /dev/null | tr -d ' '
}
sound_from() {  # <offset>
    cmp -i "$1:0" "$work/sound.wav" /dev/zero 2> /dev/null | awk -v from="$1" '{ sub(",", "", $5); print from + $5 - 1 }'
}
sound_reaches() {  # <size>, within 60 s
    for _ in $(seq 600); do
        [ "$(sound_size)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
sound_comes() {  # <offset>, within 60 s
    for _ in $(seq 600); do
        [ -n "$(sound_from "$1")" ] && return 0
        sleep 0.1
    done
    return 1
}
# How long one of the game's sounds lasts in the recording.
recorded_length() {  # <WAVE file of the game's>
    echo $(( ($(stat -c %s "$1") - 44) * second / $(wave_bytes_a_second "$1") ))
}

# ---- 1: the mode is set, a sound device records -----------------------------------------
step "1: 800 x 600 screen, a sound device that records"
start_screen 800x600
install_game
cat > "$work/record-sound.conf" << CONF
pcm.!default { type file slave.pcm "null" file "$work/sound.wav" format "wav" }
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
second=$(wave_bytes_a_second "$work/sound.wav")
[ "${second:-0}" -gt 0 ] || fail "the recording says no rate"
shot_from=$(sound_size)
# A click at its quickest, pressed and released with nothing between: no frame sees the
# button down, the step's latched press fires one rocket.
xdotool click 1
for _ in $(seq 100); do
    loud=$(loud_bytes "$shot_from")
    [ "$loud" -gt 1000 ] && break
    sleep 0.1
done
[ "$loud" -gt 1000 ] || fail "a quick click plays no shot sound"
kill -0 "$game_pid" 2> /dev/null || fail "the game ended after the shot"
# One rocket: the next sound after the shot's is its blast, once it hits the ground or has
# flown out of the arena (at most 3.7 s), and nothing follows, as a button left down would
# fire every 0.4 s.
sounds=$work/Quorvel3D/Data/Sounds
shot_end=$(( $(sound_from "$shot_from") + $(recorded_length "$sounds/fire.wav") ))
sound_comes "$shot_end" || fail "a quick click's rocket does not explode"
blast_end=$(( $(sound_from "$shot_end") + $(recorded_length "$sounds/exp.wav") ))
sound_reaches $(( blast_end + second )) || fail "the recording stopped growing after the blast"
[ "$(loud_bytes "$blast_end")" -eq 0 ] || fail "sound after a quick click's blast: it fired more than one rocket"
step "a quick click fires one shot: its sound is heard, then silence"

xdotool key Escape
game_status 15
status=$?
[ "$status" -eq 0 ] || fail "Escape ends the game with status $status, not 0"
step "Escape ends the game with status 0"
# The one skip tests/expected_skips.txt allows elsewhere is the reason for this run: here
# nothing may skip.
[ -f "$build/tests/win32_tests.exe" ] || fail "$build/tests/win32_tests.exe is missing: build first"
QUORVEL_NO_SKIPS=1 "$here/wine_run.sh" "$build/tests/win32_tests.exe" --gtest_filter='NdxScreenTest.*' > "$work/game.log" 2>&1 ||
    fail "the kit's display mode tests fail on an 800 x 600 screen"
! grep -q '\[  SKIPPED \]' "$work/game.log" || fail "a display mode test skipped on an 800 x 600 screen"
step "the kit's display mode tests pass on an 800 x 600 screen, where the mode can be set"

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
xdotool mousemove 400 300 click 1 sleep 0.5 key Escape
game_status 15
status=$?
[ "$status" -eq 0 ] || fail "the silent game ends with status $status, not 0"
step "a shot without sound, then Escape: status 0"

# ---- 3: settings kept between runs in %APPDATA% --------------------------------------------
step "3: settings and bindings kept between runs in %APPDATA%\\Quorvel3D"
install_game
# Wine sets %APPDATA% itself, to a folder of its prefix.
appdata=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Roaming | grep -v /Public/ | head -n 1)
[ -d "$appdata" ] || fail "no AppData\\Roaming in the Wine prefix"
kept_folder="$appdata/Quorvel3D"
rm -rf "$kept_folder"
saved_config_dir=$QUORVEL_CONFIG_DIR
unset QUORVEL_CONFIG_DIR

console_picture() {
    local WINDOW X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$(find_window "Quorvel 1.0 Console" 5)")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -depth 8 rgb:- | sha256sum
}
type_line() {  # into the console, which has the keyboard
    xdotool type --delay 40 "$1"
    xdotool key Return
}
kept_lines() { grep -v '^//' "$kept_folder/config.cfg" 2> /dev/null | sort | tr '\n' '|'; }
expect_kept() {  # <line...>
    local expected
    expected=$(printf '%s\n' "$@" | sort | tr '\n' '|')
    [ "$(kept_lines)" = "$expected" ] || fail "config.cfg holds $(kept_lines), not $expected"
}
start_with_console() {
    start_game
    find_window "Quorvel 1.0 Console" 30 > /dev/null || fail "no console window"
    find_window "Dru Zandor 3D" 30 > /dev/null || fail "no main window"
    console_in_front || fail "the console is not in front once the game runs"
}
ended_with_zero() {
    game_status 15
    status=$?
    [ "$status" -eq 0 ] || fail "the game ends with status $status, not 0"
}

start_with_console
startup_without=$(console_picture)
for command in "fov 100" "sensitivity 2" "name Zed" "bind f kill" "bind e jump" exit; do
    type_line "$command"
done
ended_with_zero
kept=("fov 100" "sensitivity 2" "name Zed" "bind e jump" "bind f kill")
expect_kept "${kept[@]}"
step "exit wrote %APPDATA%\\Quorvel3D\\config.cfg: $(kept_lines)"

start_with_console
[ "$(console_picture)" = "$startup_without" ] || fail "the start-up console differs from a start without config.cfg"
type_line "cl_sidespeed 500"
type_line exit
ended_with_zero
expect_kept "${kept[@]}" "cl_sidespeed 500"
step "the next start shows the same start-up console and keeps all five: $(kept_lines)"

# Logging off: Windows asks every program to end with the session, and ends it once asked.
start_with_console
typed=$(console_picture)
type_line "cl_sidespeed 600"
# The line has run once the console's picture has changed and then stays as it is.
for _ in $(seq 50); do
    shown=$(console_picture)
    sleep 0.2
    [ "$shown" != "$typed" ] && [ "$(console_picture)" = "$shown" ] && break
done
WINEDEBUG=-all wineboot --end-session
ended_with_zero
expect_kept "${kept[@]}" "cl_sidespeed 600"
step "the session ending writes them too: $(kept_lines)"

{ echo "bind f kill"; head -c $(( 70194 - 12 )) /dev/zero | tr '\0' '\n'; } > "$kept_folder/config.cfg"
cp "$kept_folder/config.cfg" "$work/large.cfg"
start_with_console
type_line "fov 99"
type_line exit
ended_with_zero
cmp -s "$kept_folder/config.cfg" "$work/large.cfg" || fail "the config.cfg of 70 194 bytes was written over"
step "a config.cfg of 70 194 bytes, ignored, stays as it was after a run that changed fov"

fan_out() {  # <file>: a line of eight execs of it, which its depth alone lets run 8^8 times
    local line="exec $1" i
    for i in 2 3 4 5 6 7 8; do line="$line; exec $1"; done
    printf '%s\r\n' "$line"
}
fan_out config.cfg > "$kept_folder/config.cfg"
fan_out fan.cfg > "$kept_folder/fan.cfg"
start_with_console
type_line "exec fan.cfg"
type_line exit
ended_with_zero
step "a config.cfg that runs itself eight times a line starts, and the same typed ends, at exec's budget"
rm -rf "$kept_folder"
export QUORVEL_CONFIG_DIR=$saved_config_dir

# ---- 3b: a recording the game could not finish ------------------------------------------
step "3b: a recording killed with the game is kept at the next start"
part="$work/config/demos/x.dem.part"
sizes=""
grown_twice() {  # the working file's header, then two whole seconds
    local size
    size=$(stat -c %s "$part" 2> /dev/null || echo 0)
    [ "$size" -gt 0 ] && [ "${sizes##* }" != "$size" ] && sizes="$sizes $size"
    [ "$(wc -w <<< "$sizes")" -ge 3 ]
}
start_with_console
type_line "record x"
for _ in $(seq 100); do [ -s "$part" ] && break; sleep 0.1; done
[ -s "$part" ] || fail "no working file $part"
xdotool key grave
for _ in $(seq 300); do grown_twice && break; sleep 0.1; done
grown_twice || fail "the working file did not grow by two seconds (sizes:$sizes)"
kill -KILL "$game_pid"
game_status 10
[ -f "$part" ] || fail "the killed game left no working file"
start_with_console
for _ in $(seq 100); do [ -f "$work/config/demos/x-recovered.dem" ] && break; sleep 0.1; done
[ -f "$work/config/demos/x-recovered.dem" ] && [ ! -e "$part" ] || fail "not kept: $(ls "$work/config/demos")"
type_line exit
ended_with_zero
step "killed with$sizes bytes written; kept as x-recovered.dem, $(stat -c %s "$work/config/demos/x-recovered.dem") bytes"

# ---- 4: broken and missing data ----------------------------------------------------------
bad_data() {  # <what> <file under Data> <command that spoils it>
    step "4: $1 picture"
    install_game
    (cd "$work/Quorvel3D/Data" && eval "$3")
    start_game
    find_window "Quorvel 3D" 30 > /dev/null || fail "$1 picture: no error message box titled \"Quorvel 3D\""
    grep -q "$(basename "$2")" "$work/game.log" || fail "$1 picture: the error does not name $2"
    local error
    error=$(grep -m1 "$(basename "$2")" "$work/game.log")
    case "$error" in
        *"\\Data\\${2//\//\\}"*) [[ "$error" != */* ]] || fail "$1 picture: a '/' in the error's path: $error" ;;
        *) fail "$1 picture: the error does not name Data\\${2//\//\\}: $error" ;;
    esac
    console_behind_box "$1 picture"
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
# The box stands in front of the console, which shows its lines, and the console's caption
# shows the game's icon (the lava of its picture).
console_behind_box() {  # <what>
    local console box geometry width height x y box_light text icon
    console=$(find_window "Quorvel 1.0 Console" 5) || fail "$1: no console behind the error box"
    box=$(xdotool search --onlyvisible --name "^Quorvel 3D\$" 2> /dev/null | tail -n 1)
    geometry=$(xdotool getwindowgeometry --shell "$box") || fail "$1: the error box has no place"
    eval "$(echo "$geometry" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    # Light grey inside the box, also where it overlaps the console.
    box_light=$(count_pixels "$((WIDTH - 20))x$((HEIGHT - 40))+$((X + 10))+$((Y + 30))" 'r > 200 && g > 200 && b > 200')
    [ "$box_light" -gt $(((WIDTH - 20) * (HEIGHT - 40) * 2 / 3)) ] || fail "$1: the error box is not in front ($box_light light pixels)"
    text=$(count_pixels 300x60+3+25 'r > 200 && g > 200 && b > 200')
    [ "$text" -gt 100 ] || fail "$1: the console behind the box shows no text ($text white pixels)"
    icon=$(count_pixels 24x22+0+0 'r > 150 && g >= 60 && g <= 140 && b < 70')
    [ "$icon" -gt 10 ] || fail "$1: no game icon in the console's caption ($icon lava pixels)"
    step "the error box stands in front of the console, which shows its lines and the game's icon"
}

bad_data "a broken" textures/grass.bmp "printf 'this is no picture' > textures/grass.bmp"
bad_data "a missing" Font.bmp "rm Font.bmp"

# ---- 4: a French keyboard --------------------------------------------------------------
# Wine takes its layout from the X keymap; it finds where the French keys are only in a
# locale of the Latin-1 code page (in UTF-8 it makes up scan codes for the accented keys).
step "5: a French keyboard"
locales=$work/locales
mkdir -p "$locales"
localedef -i fr_FR -f ISO-8859-1 "$locales/fr_FR.ISO-8859-1" 2> /dev/null ||
    fail "cannot make the fr_FR.ISO-8859-1 locale (package locales)"
start_screen 1024x768
setxkbmap -display "$DISPLAY" fr || fail "setxkbmap cannot set the French layout (package x11-xkb-utils)"
setxkbmap -display "$DISPLAY" -query | grep -q '^layout: *fr$' || fail "the X server did not keep the French layout"
install_game
start_game LOCPATH="$locales" LC_ALL=fr_FR.ISO-8859-1
find_window "Dru Zandor 3D" 30 > /dev/null || fail "no main window with a French keyboard"
console_in_front || fail "no console in front with a French keyboard"
xdotool key Escape
window_hidden "Quorvel 1.0 Console" || fail "Escape does not hide the console on a French keyboard"
# Key codes, not key names: the places on the keyboard. 49 is left of 1 (the US grave
# accent, the French superscript two), 38 30 31 28 are the US a u i t.
xdotool mousemove 400 300 key 49
find_window "Quorvel 1.0 Console" 5 > /dev/null ||
    fail "the key left of 1 does not bring up the console on a French keyboard: keys follow the layout"
step "the key left of 1 brings up the console, as on a US keyboard"
xdotool key 38 30 31 28 Return
game_status 15
status=$?
[ "$status" -eq 0 ] || fail "the US keys a u i t and Enter did not type \"quit\" on a French keyboard (status $status)"
step "the US keys a u i t type \"quit\" on a French keyboard: status 0"
echo "e2e_wine: passed"
