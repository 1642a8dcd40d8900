# The end-to-end scripts' common ground: a private Xvfb, the game started as a child and
# watched from outside, waiting on conditions with a deadline, screenshots of the X
# screen, and what is read from them: the share of a colour range in a region, the
# text cells of the console, the change between two views, and bursts of recorded sound.
# Source it, then call e2e_init <build dir> <name>.

E2E_LIB=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
E2E_STEP="start"
XVFB_PID=""
WM_PID=""
GAME_PID=""
# Every X server, window manager and game started, for the clean-up: a script may run several.
STARTED_XVFBS=()
STARTED_WMS=()
STARTED_GAMES=()
HELD_KEY=""  # a key hold() has down, let go by the clean-up too

# What is being checked, printed before the check.
step() {
    E2E_STEP=$1
    echo "== $1 [at $(( SECONDS - E2E_START )) s]"
}

ok() {
    echo "   ok: $1"
}

# Ends the test, also when called in a command substitution's subshell.
fail() {
    echo "FAIL [$E2E_STEP]: $*" >&2
    if [ "$BASHPID" != "$E2E_MAIN_PID" ]; then
        kill -USR1 "$E2E_MAIN_PID"
        exit 1
    fi
    echo "   screenshots and logs: $E2E_DIR" >&2
    if [ -n "${GAME_LOG:-}" ] && [ -s "$GAME_LOG" ]; then
        echo "   the game's output:" >&2
        sed 's/^/   | /' "$GAME_LOG" | tail -n 20 >&2
    fi
    exit 1
}

# e2e_init <build dir> <name>: the artifacts folder <build>/e2e/<name>[-<window manager>], emptied; the
# clean-up on exit; a time factor for the sanitizer build, which runs several times slower.
e2e_init() {
    E2E_BUILD=$(cd "$1" && pwd) || { echo "usage: $0 <build dir>" >&2; exit 2; }
    E2E_DIR=$E2E_BUILD/e2e/$2${QUORVEL_WM:+-$QUORVEL_WM}
    rm -rf "$E2E_DIR"
    mkdir -p "$E2E_DIR"
    E2E_START=$SECONDS
    E2E_SLOW=1
    grep -q '^QUORVEL_SANITIZE:BOOL=ON' "$E2E_BUILD/CMakeCache.txt" 2>/dev/null && E2E_SLOW=4
    for tool in Xvfb xdotool xwd convert desktop-file-validate xmllint; do
        command -v "$tool" > /dev/null || fail "$tool is missing: scripts/setup.sh installs it (./test.sh runs it)"
    done
    E2E_MAIN_PID=$BASHPID
    # Settings the game keeps between runs go here, never into the player's home.
    export QUORVEL_CONFIG_DIR=$E2E_DIR/config
    trap e2e_cleanup EXIT
    trap 'exit 1' USR1
}

e2e_cleanup() {
    local name pid
    [ -n "$HELD_KEY" ] && xdotool keyup "$HELD_KEY"
    for name in "${STARTED_GAMES[@]}"; do
        use_game "$name"
        stop_game
    done
    for pid in "${STARTED_WMS[@]}"; do kill "$pid" 2> /dev/null; done
    for pid in "${STARTED_XVFBS[@]}"; do
        kill "$pid" 2> /dev/null
        wait "$pid" 2> /dev/null
    done
}

# wait_until <seconds> <command...>: true as soon as the command succeeds, false when
# the time (times the sanitizer factor) runs out first.
wait_until() {
    local deadline
    deadline=$(awk -v s="$1" -v f="$E2E_SLOW" -v now="$(date +%s%3N)" 'BEGIN { printf "%.0f", now + s * f * 1000 }')
    shift
    until "$@"; do
        [ "$(date +%s%3N)" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

# Our own X server, with a 24-bit screen so that colours come out exact. Its number is
# drawn from a range of its own: the lowest free numbers, which -displayfd alone would
# take, are where a process left with a stale DISPLAY sends its keys.
# start_xvfb [name]: a script with several X servers names each; its files then begin with
# the name. DISPLAY is the new server's.
start_xvfb() {
    local attempt number files=$E2E_DIR/${1:+$1-}
    for (( attempt = 0; attempt < 20; attempt++ )); do
        number=$(( 300 + RANDOM % 600 ))
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        : > "${files}display"
        Xvfb ":$number" -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "${files}display" 2> "${files}xvfb.log" &
        XVFB_PID=$!
        STARTED_XVFBS+=("$XVFB_PID")
        wait_until 10 eval 'grep -q . "${files}display" || ! kill -0 $XVFB_PID 2> /dev/null'
        grep -q . "${files}display" && break
        wait "$XVFB_PID" 2> /dev/null
        XVFB_PID=""
    done
    [ -n "$XVFB_PID" ] || fail "Xvfb did not start: $(cat "${files}xvfb.log")"
    export DISPLAY=":$(head -n 1 "${files}display")"
    unset WAYLAND_DISPLAY
    SCREEN_SIZE=$(xdotool getdisplaygeometry)
    [ -n "${QUORVEL_WM:-}" ] && start_window_manager "$QUORVEL_WM" "${files}wm.log"
    true
}

# start_window_manager <twm|openbox> [log]: a window manager on our server, as a player's
# desktop has one (QUORVEL_WM asks start_xvfb for one). Ready once it manages windows: twm
# makes its own windows then, openbox announces itself on the root window.
start_window_manager() {
    local ready log=${2:-$E2E_DIR/wm.log}
    case $1 in
        twm)
            twm -f "$E2E_LIB/twmrc" > "$log" 2>&1 &
            ready='[ "$(xwininfo -root -children | grep -c "^ *0x")" -gt 0 ]' ;;
        openbox)
            openbox --sm-disable > "$log" 2>&1 &
            ready='xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ;;
        *) fail "unknown window manager $1" ;;
    esac
    WM_PID=$!
    STARTED_WMS+=("$WM_PID")
    wait_until 10 eval "$ready" || fail "$1 did not start: $(cat "$log")"
    kill -0 "$WM_PID" 2> /dev/null || fail "$1 ended at once: $(cat "$log")"
}

# use_game <name>: the game started under that name is the one GAME_PID, GAME_LOG,
# GAME_STATUS, GAME_ENDED and AUDIO speak of.
use_game() {
    GAME_LOG=$E2E_DIR/$1.log
    GAME_STATUS=$E2E_DIR/$1.status
    GAME_ENDED=$E2E_DIR/$1.ended
    AUDIO=$E2E_DIR/$1-audio.raw
    GAME_PID=$(cat "$E2E_DIR/$1.pid" 2> /dev/null)
}

# start_game <program> <folder to start it in> <name>: the game as a child, its sound
# recorded into $AUDIO; GAME_PID is the game itself, its status lands in $GAME_STATUS, and
# the wall clock in nanoseconds read just after it ended in $GAME_ENDED.
start_game() {
    use_game "$3"
    rm -f "$GAME_STATUS" "$GAME_ENDED" "$AUDIO" "$E2E_DIR/$3.pid"
    STARTED_GAMES+=("$3")
    (
        cd "$2" || exit
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$AUDIO "$1" > "$GAME_LOG" 2>&1 &
        echo $! > "$E2E_DIR/$3.pid"
        wait $!
        status=$?
        date +%s%N > "$GAME_ENDED"
        echo $status > "$GAME_STATUS"
    ) &
    wait_until 5 test -s "$E2E_DIR/$3.pid" || fail "the game did not start"
    GAME_PID=$(cat "$E2E_DIR/$3.pid")
}

game_ended() {
    test -s "$GAME_STATUS"
}

stop_game() {
    if [ -n "$GAME_PID" ] && ! game_ended; then
        kill "$GAME_PID" 2> /dev/null
        wait_until 5 game_ended || kill -9 "$GAME_PID" 2> /dev/null
    fi
    GAME_PID=""
}

# The id of the window with exactly this caption (searched among all, mapped or not).
window_of() {
    xdotool search --name "^$1\$" 2> /dev/null | head -n 1
}

shown() {
    xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1
}

has_focus() {
    [ "$(xdotool getwindowfocus 2> /dev/null)" = "$(window_of "$1")" ]
}

# WxH+X+Y of a window's inside, on the screen (inside a window manager's frame too,
# which xdotool's geometry would count in).
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                             /Width:/ { w = $NF } /Height:/ { h = $NF } END { print w "x" h "+" x "+" y }'
}

# +X+Y of a window's outer corner on the screen: its window manager's frame's, if it has one.
outer_corner_of() {
    local window=$1 parent root i
    root=$(xwininfo -root | awk '/Window id:/ { print $4; exit }')
    for (( i = 0; i < 10; i++ )); do
        parent=$(xwininfo -id "$window" -tree | awk '/Parent window id:/ { print $4 }')
        [ -z "$parent" ] || [ "$parent" = "$root" ] && break
        window=$parent
    done
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                                  END { print "+" x "+" y }'
}

# shot <name>: a PNG of the whole X screen; prints its path.
# A capture can fail while a window changes; it is tried again. Light compression: fast.
shot() {
    local png=$E2E_DIR/$1.png
    local i
    for (( i = 0; i < 20; i++ )); do
        xwd -root -silent 2> "$E2E_DIR/xwd.log" | convert xwd:- -quality 10 png:"$png" 2> /dev/null && { echo "$png"; return; }
        echo "screenshot $1 failed, again: $(head -n 1 "$E2E_DIR/xwd.log")" >> "$E2E_DIR/retries.log"
        sleep 0.1
    done
    fail "no screenshot: $(cat "$E2E_DIR/xwd.log")"
}

# share <png> <WxH+X+Y> <colour>: per cent of the region's pixels in a colour range
# (sky, red_sky, land, lava, face, dark, white, black; see colours.awk).
share() {
    convert "$1" -crop "$2" +repage -sample 50% -depth 8 -format %c histogram:info:- |
        awk -v colour="$3" -f "$E2E_LIB/colours.awk"
}

# change <a.png> <b.png> <WxH+X+Y>: how much a region differs between two shots, as the
# mean difference of its averaged blocks in thousandths; texture noise averages out.
change() {
    convert "$1" "$2" -crop "$3" +repage -scale 12.5% -compose difference -composite \
        -colorspace gray -format '%[fx:int(1000*mean)]' info:
}

# cells <png> <WxH+X+Y> <columns> <rows>: the text grid of a region, one line a row,
# "#" for a character cell with any lit pixel and "." for an empty one.
cells() {
    convert "$1" -crop "$2" +repage -colorspace gray -scale "$3x$4!" -depth 8 txt:- |
        awk -F'[,:() ]+' -v cols="$3" '
            /^#/ { next }
            { line = line ($4 >= 2 ? "#" : ".") }
            length(line) == cols { print line; line = "" }'
}

# pattern <text> <columns>: the cells a text fills, in the form that cells prints.
pattern() {
    local text=$1 line=""
    local i
    for (( i = 0; i < $2; i++ )); do
        if [ "$i" -lt "${#text}" ] && [ "${text:i:1}" != " " ]; then line+="#"; else line+="."; fi
    done
    echo "$line"
}

# bursts <raw file> <from byte>: the stretches of sound after a point of a recording of
# 16-bit stereo at 44100 Hz, one line each: start and length in milliseconds from
# that point. A 10 ms window is sound when a sample in it exceeds 1/100 of full
# scale; gaps shorter than 60 ms do not split a burst.
bursts() {
    tail -c +$(( $2 + 1 )) "$1" | od -An -v -t d2 -w1764 |
        awk '{
                loud = 0
                for (i = 1; i <= NF; i++) if ($i > 327 || $i < -327) { loud = 1; break }
                if (loud) {
                    if (start < 0 || NR - 1 - last > 6) { if (start >= 0) print start * 10, (last - start + 1) * 10; start = NR - 1 }
                    last = NR - 1
                }
             }
             BEGIN { start = -1 }
             END { if (start >= 0) print start * 10, (last - start + 1) * 10 }'
}

audio_bytes() {
    stat -c %s "$AUDIO" 2> /dev/null || echo 0
}

# ---- The console's text, read from its pixels ------------------------------------------

MAIN="Dru Zandor 3D"
CONSOLE="Quorvel 1.0 Console"
SEPARATOR=$(printf '=%.0s' {1..60})


# The console's 60 x 32 text cells in a new screenshot, into CONSOLE_ROWS; false (with
# CONSOLE_WHY) unless the console is on top: black, with white text and nothing else.
read_console() {
    local png
    png=$(shot console)
    local area
    area=$(geometry_of "$(window_of "$CONSOLE")")
    local plain=$(( $(share "$png" "$area" black) + $(share "$png" "$area" white) ))
    if [ "$plain" -lt 97 ]; then
        CONSOLE_WHY="the console's area is not white on black ($plain% is)"
        return 1
    fi
    mapfile -t CONSOLE_ROWS < <(cells "$png" "$area" 60 32)
    [ "${#CONSOLE_ROWS[@]}" -eq 32 ] || { CONSOLE_WHY="could not read 32 rows"; return 1; }
}

# The number of the last row with text, or -1.
last_text_row() {
    local i
    for (( i = 31; i >= 0; i-- )); do
        [[ ${CONSOLE_ROWS[i]} == *"#"* ]] && { echo "$i"; return; }
    done
    echo -1
}

# row_is <row> <text>: the row's cells are those the text fills.
row_is() {
    [ "${CONSOLE_ROWS[$1]}" = "$(pattern "$2" 60)" ]
}

# The start-up lines end with the success line and the separator, then the prompt; every
# row above has text, the first one is the banner's separator.
console_shows_startup() {
    read_console || return 1
    local prompt
    prompt=$(last_text_row)
    local i
    for (( i = 0; i < prompt; i++ )); do
        [[ ${CONSOLE_ROWS[i]} == *"#"* ]] || { CONSOLE_WHY="row $i is empty"; return 1; }
    done
    if [ "$prompt" -lt 17 ]; then CONSOLE_WHY="only $((prompt + 1)) rows of text"
    elif ! row_is "$prompt" "NEW>_"; then CONSOLE_WHY="the last row is not the empty prompt"
    elif ! row_is $((prompt - 1)) "$SEPARATOR"; then CONSOLE_WHY="no separator above the prompt"
    elif ! row_is $((prompt - 2)) "Software Initializated successfully"; then
        CONSOLE_WHY="the row above the separator is not the success line"
    elif ! row_is 0 "$SEPARATOR"; then CONSOLE_WHY="the first row is not the separator"
    else return 0
    fi
    return 1
}

# Keys and buttons go where a keyboard's and a mouse's go: through XTEST to the window
# with the focus, once that is the window meant. Events sent to a window directly
# (xdotool --window) pass by the server's key state, and SDL's repeat and focus handling
# then sees keys that never come up.
focus_on() {
    wait_until 3 has_focus "$1" || fail "the keyboard is not with \"$1\""
}

# keys_to <caption> <key...>
keys_to() {
    focus_on "$1"
    shift
    xdotool key --delay 40 "$@"
}

# type_to <caption> <text>
type_to() {
    focus_on "$1"
    xdotool type --delay 40 "$2"
}

# hold <key> <seconds>: the key down in the game's window for that long.
hold() {
    focus_on "$MAIN"
    HELD_KEY=$1
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
    HELD_KEY=""
}

# A click of the left button at its quickest: pressed and released with nothing between,
# so that no frame sees the button down and only the step's latched press can fire.
click_game() {
    focus_on "$MAIN"
    xdotool click 1
}

enter() {  # <command>: typed into the console, then Enter
    type_to "$CONSOLE" "$1"
    keys_to "$CONSOLE" Return
}

# game_without_bots <program>: a copy of the game in the folder alone, its Data the build's
# but for an empty roster, so that nothing moves or sounds but what the test does; prints
# the copy's path.
game_without_bots() {
    local alone=$E2E_DIR/alone item
    mkdir -p "$alone/Data"
    cp "$1" "$alone/"
    for item in "$E2E_BUILD"/Data/*; do
        [ "$(basename "$item")" = Enemies.dat ] || ln -s "$item" "$alone/Data/"
    done
    : > "$alone/Data/Enemies.dat"
    echo "$alone/$(basename "$1")"
}

# start_run <program> <name>: started, and once the start-up console shows its lines.
start_run() {
    start_game "$1" "$E2E_DIR" "$2"
    wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
    wait_until 5 console_shows_startup || fail "$CONSOLE_WHY"
}
