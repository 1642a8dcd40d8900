#!/usr/bin/env bash
# The real program on broken data, under an Xvfb of its own. Usage: broken_data.sh BUILD_DIR
#
# Each case copies the program and its Data folder into a folder of its own, breaks the
# data, starts the program and watches it from outside, as a player would:
#   runs   the game starts, shows its window and keeps running until it is asked to end
#          (SIGTERM, as a desktop session does), then ends with status 0;
#   error  an error message box appears and its text, also on standard error, names the
#          broken file; Return closes the box, and the program ends with a non-zero status.
# In every case: no signal, no hang (each case has a time limit), and the Data folder is
# byte for byte as it was. Roster cases also follow the files the program opens (strace):
# at most 15 bots' skins, and never a path outside the skins folder.
set -uo pipefail

build=$(cd "${1:?usage: broken_data.sh BUILD_DIR}" && pwd) || exit 1
for tool in Xvfb xdotool strace sha256sum; do
    command -v "$tool" > /dev/null || { echo "broken_data: $tool is needed"; exit 1; }
done
[ -x "$build/quorvel3d" ] && [ -d "$build/Data" ] || { echo "broken_data: no quorvel3d and Data in $build"; exit 1; }

CaseSeconds=40      # start-up under strace and llvmpipe takes a few seconds
RunningSeconds=2    # how long a game that runs is watched before it is asked to end
work=$(mktemp -d /tmp/quorvel-broken.XXXXXX)
xvfb_pid=""
game_pid=""    # the program itself
tracer_pid=""  # strace, whose child it is, or the program when it is not traced
cleanup() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2> /dev/null
    [ -n "$tracer_pid" ] && kill -KILL "$tracer_pid" 2> /dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# -noreset: a server that resets when its last client leaves refuses the next case for a moment.
exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2> /dev/null & echo "pid $!"; wait)
read -r _ xvfb_pid <&3
read -r display <&3
export DISPLAY=":$display"
export SDL_AUDIODRIVER=dummy
# The player's own config folder is never touched: the game keeps its settings here.
export QUORVEL_CONFIG_DIR=$work/config

skin=$(cd "$build/Data/Skins" && find . -mindepth 1 -maxdepth 1 -type d | sort | head -n 1 | cut -c3-)
[ -n "$skin" ] || { echo "broken_data: no skin folder in $build/Data/Skins"; exit 1; }

# ---- Ways to break a file -----------------------------------------------------------

# Bytes that look random but are the same at every run (bash's generator, seeded).
noise() {  # count seed
    local count=$1 i byte out=""
    RANDOM=$2
    for ((i = 0; i < count; i++)); do
        printf -v byte '\\x%02x' $((RANDOM % 256))
        out+=$byte
    done
    printf "$out"
}
break_file() {  # mode path
    local size
    case $1 in
        missing) rm -f "$2" ;;
        empty) : > "$2" ;;
        half) size=$(stat -c %s "$2"); truncate -s $((size / 2)) "$2" ;;
        random) size=$(stat -c %s "$2"); noise "$size" "$size" > "$2" ;;
    esac
}
# A 24-bit bitmap of 1 x 1 pixel: the headers, one pixel and its row padding.
tiny_bitmap() {
    printf 'BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00'
    printf '\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00'
    printf '\x00\x00\x00\x00\xff\xff\xff\x00'
}
skins_for() {  # data name...: each named bot gets a copy of the first bot's skins
    local data=$1 name
    shift
    for name in "$@"; do
        mkdir -p "$data/Skins/$name"
        cp "$data/Skins/$skin"/*.bmp "$data/Skins/$name/"
    done
}

# ---- What the program opened ----------------------------------------------------------

# The skin folders opened for Head.bmp, one line a bot, as strace shows the paths.
opened_heads() { grep -o 'Data/Skins/[^"]*Head\.bmp"' "$1/trace" | sort; }
check_skins_inside() {  # case folder: every opened path below Skins is Skins/name/file
    if grep -o 'Data/Skins/[^"]*"' "$1/trace" | grep -v -E '^Data/Skins/[^/]*/[^/]*"$' | grep -q .; then
        echo "opened a path outside its skin folder:"
        grep -o 'Data/Skins/[^"]*"' "$1/trace" | grep -v -E '^Data/Skins/[^/]*/[^/]*"$' | head -n 3
        return 1
    fi
    if grep -o 'Data/[^"]*"' "$1/trace" | grep -q -E '/\.\.?(/|")'; then
        echo "opened a path through . or .."
        return 1
    fi
}
bots() {  # case folder expected-count
    check_skins_inside "$1" || return 1
    local count
    count=$(opened_heads "$1" | wc -l)
    [ "$count" -eq "$2" ] || { echo "expected $2 bots' skins to be loaded, found $count"; opened_heads "$1" | head -n 20; return 1; }
}

# The error box, if one is shown. The toolkit centres it across the screen and puts it a
# third of the way down, so that point is always inside it (xdotool's search does not list
# the box's window, but the pointer finds it).
message_box() {
    local window
    window=$(xdotool mousemove 512 256 getmouselocation --shell 2> /dev/null | sed -n 's/^WINDOW=//p')
    [ -n "$window" ] && [ "$(xdotool getwindowname "$window" 2> /dev/null)" = "Quorvel 3D" ] && echo "$window"
}

# ---- One case ---------------------------------------------------------------------------

failures=0
passed=0
# A folder's files with their checksums, then its tree; "absent" when there is no such folder.
# Fails when the folder is there but cannot be read.
checksums() {
    [ -e "$1" ] || { echo absent; return 0; }
    (cd "$1" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum && find . | sort)
}

# name expectation(runs | error:TEXT) break-command [check-command]
# The break command gets the case's Data folder; the check command gets the case folder.
run_case() {
    local name=$1 expect=$2 breaker=$3 checker=${4:-}
    local dir=$work/$name
    mkdir -p "$dir"
    cp "$build/quorvel3d" "$dir/"
    cp -r "$build/Data" "$dir/Data"
    $breaker "$dir/Data"
    local before after
    before=$(checksums "$dir/Data") || { echo "FAIL $name: cannot read its Data folder before the run"; exit 1; }

    # Started from another folder: the program finds its data beside itself. Only cases
    # with a check of their own are traced; LeakSanitizer cannot run under a tracer.
    if [ -n "$checker" ]; then
        (cd / && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
             exec strace -f -qq -e trace=open,openat -o "$dir/trace" "$dir/quorvel3d" > "$dir/out" 2> "$dir/err") &
    else
        (cd / && exec "$dir/quorvel3d" > "$dir/out" 2> "$dir/err") &
    fi
    tracer_pid=$!
    local deadline=$((SECONDS + CaseSeconds)) box_seen=0 running_since=0 status="" box
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$tracer_pid" 2> /dev/null || break
        if [ -z "$game_pid" ]; then
            if [ -n "$checker" ]; then game_pid=$(pgrep -P "$tracer_pid" -x quorvel3d); else game_pid=$tracer_pid; fi
        fi
        box=$(message_box)
        if [ -n "$box" ]; then
            # One Return, as a player presses it; a box that stays makes the case hang.
            [ $box_seen -eq 0 ] && xdotool key --window "$box" Return 2> /dev/null
            box_seen=1
        elif [ "$expect" = runs ] && xdotool search --onlyvisible --name '^Dru Zandor 3D$' > /dev/null 2>&1; then
            [ $running_since -eq 0 ] && running_since=$SECONDS
            [ $((SECONDS - running_since)) -ge $RunningSeconds ] && kill -TERM "$game_pid" 2> /dev/null
        fi
        sleep 0.2
    done
    # strace ends with the program's status, or with the signal that ended it.
    if kill -0 "$tracer_pid" 2> /dev/null; then
        [ -n "$game_pid" ] && [ "$game_pid" != "$tracer_pid" ] && kill -KILL "$game_pid" 2> /dev/null
        kill -KILL "$tracer_pid" 2> /dev/null
        wait "$tracer_pid" 2> /dev/null
        status=hang
    else
        wait "$tracer_pid"
        status=$?
    fi
    game_pid=""
    tracer_pid=""

    local problem=""
    if [ "$status" = hang ]; then
        problem="still running after $CaseSeconds s"
    elif [ "$status" -ge 128 ]; then
        problem="ended by signal $((status - 128))"
    elif [ "$expect" = runs ]; then
        [ $box_seen -eq 1 ] && problem="showed an error box"
        [ -z "$problem" ] && [ $running_since -eq 0 ] && problem="never showed the game window"
        [ -z "$problem" ] && [ "$status" -ne 0 ] && problem="ended with status $status"
    else
        local text=${expect#error:}
        [ $box_seen -eq 0 ] && problem="showed no error box"
        [ -z "$problem" ] && [ "$status" -eq 0 ] && problem="ended with status 0 after an error"
        [ -z "$problem" ] && ! grep -q -F "$text" "$dir/err" && problem="the error does not name $text"
    fi
    # A sanitizer build reports through standard error, whatever the status.
    if [ -z "$problem" ] && grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$dir/err"; then
        problem="a sanitizer report: $(grep -m 1 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$dir/err")"
    fi
    if [ -z "$problem" ]; then
        if ! after=$(checksums "$dir/Data"); then
            problem="cannot read the Data folder after the run"
        elif [ "$after" != "$before" ]; then
            problem="the Data folder changed"
        fi
    fi
    if [ -z "$problem" ] && [ -n "$checker" ]; then
        problem=$($checker "$dir")
    fi
    if [ -n "$problem" ]; then
        failures=$((failures + 1))
        echo "FAIL $name: $problem (status $status)"
        sed 's/^/    stderr: /' "$dir/err" | head -n 5
    else
        passed=$((passed + 1))
        echo "ok   $name ($expect, status $status)"
    fi
    rm -rf "$dir"
}

# ---- The cases ----------------------------------------------------------------------------

no_change() { :; }
bots_as_generated() { bots "$1" "$(grep -c . "$build/Data/Enemies.dat")"; }
run_case intact runs no_change bots_as_generated

no_data() { rm -rf "$1"; }
run_case no-data error:textures/grass.bmp no_data

pictures=(textures/grass.bmp textures/lava.bmp textures/grave.bmp textures/exp.bmp Font.bmp
          "Skins/$skin/Head.bmp" "Skins/$skin/Body.bmp" "Skins/$skin/Leg.bmp" "Skins/$skin/Hand.bmp")
for mode in missing empty half random; do
    for file in "${pictures[@]}"; do
        eval "breaker() { break_file $mode \"\$1/$file\"; }"
        run_case "$mode-${file//\//-}" "error:$file" breaker
    done
    for file in Sounds/exp.wav Sounds/fire.wav; do
        eval "breaker() { break_file $mode \"\$1/$file\"; }"
        run_case "$mode-${file//\//-}" runs breaker
    done
done

# A roster that cannot be read means a game without bots.
no_bots() { bots "$1" 0; }
roster_missing() { rm "$1/Enemies.dat"; }
roster_empty() { : > "$1/Enemies.dat"; }
roster_folder() { rm "$1/Enemies.dat"; mkdir "$1/Enemies.dat"; }
run_case roster-missing runs roster_missing no_bots
run_case roster-empty runs roster_empty no_bots
run_case roster-unreadable runs roster_folder no_bots
# Half the roster is its first bots; random bytes make names without skin folders.
roster_half() { break_file half "$1/Enemies.dat"; }
roster_random() { break_file random "$1/Enemies.dat"; }
run_case roster-half runs roster_half
run_case roster-random error:Skins/ roster_random

# More names than the player table holds: 15 bots, the rest left out.
roster_100() {
    local names=() i
    for i in $(seq -w 0 99); do names+=("Bot$i"); done
    printf '%s\r\n' "${names[@]}" > "$1/Enemies.dat"
    skins_for "$1" "${names[@]}"
}
fifteen_bots() { bots "$1" 15; }
run_case roster-100-names runs roster_100 fifteen_bots

# One line of 10 000 characters: reads of 79 characters, each a bot of the same name.
roster_long_line() {
    local line
    line=$(printf 'A%.0s' $(seq 10000))
    printf '%s\n' "$line" > "$1/Enemies.dat"
    skins_for "$1" "${line:0:79}" "${line:0:46}"
}
run_case roster-long-line runs roster_long_line fifteen_bots

# Binary bytes: names with a path separator or dots are refused, the others are bots.
roster_binary() {
    printf '\x01\x02\xff/\x7f\n../Skins/%s\nbad\\name\n.\n..\n\xe9t\xe9\r\n%s\0junk after the name\r\n' "$skin" "$skin" \
        > "$1/Enemies.dat"
    skins_for "$1" $'\xe9t\xe9'
}
two_bots() { bots "$1" 2; }
run_case roster-binary runs roster_binary two_bots

# A folder where a file should be.
picture_folder() { rm "$1/textures/lava.bmp"; mkdir "$1/textures/lava.bmp"; }
sound_folder() { rm "$1/Sounds/exp.wav"; mkdir "$1/Sounds/exp.wav"; }
run_case folder-textures-lava.bmp error:textures/lava.bmp picture_folder
run_case folder-Sounds-exp.wav runs sound_folder

# Not a regular file in a data file's place: a pipe nobody writes to, a link to a device
# that never ends, a folder. Pictures give the error box, as a missing one does; sounds
# are silent and the roster has no bots, as when they are missing.
not_a_file() {  # kind path
    rm -f "$2"
    case $1 in
        fifo) mkfifo "$2" ;;
        zero-link) ln -s /dev/zero "$2" ;;
        folder) rm -rf "$2"; mkdir "$2" ;;
    esac
}
for kind in fifo zero-link folder; do
    for file in textures/grass.bmp "Skins/$skin/Head.bmp" Font.bmp; do
        eval "breaker() { not_a_file $kind \"\$1/$file\"; }"
        run_case "$kind-${file//\//-}" "error:$file" breaker
    done
    eval "breaker() { not_a_file $kind \"\$1/Sounds/fire.wav\"; }"
    run_case "$kind-Sounds-fire.wav" runs breaker
    eval "breaker() { not_a_file $kind \"\$1/Enemies.dat\"; }"
    run_case "$kind-Enemies.dat" runs breaker no_bots
done

font_1x1() { tiny_bitmap > "$1/Font.bmp"; }
run_case font-1x1 runs font_1x1
sounds_are_pictures() { cp "$1/textures/grass.bmp" "$1/Sounds/fire.wav"; cp "$1/textures/lava.bmp" "$1/Sounds/exp.wav"; }
run_case wav-is-bitmap runs sounds_are_pictures

echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
