# What the scripts about the game's end share (source it after xgame.sh and e2e_init): the
# config folder's paths, what is left there, a line of the console, and the end checked for
# its status and, from a wall-clock reading taken just before its cause, for how soon it came.

CONFIG=$QUORVEL_CONFIG_DIR/config.cfg
DEMOS=$QUORVEL_CONFIG_DIR/demos

now_ns() {
    date +%s%N
}

# ends_with <status> [<start ns> <ms>]: the game ends (within 15 s, times the sanitizer factor),
# with that status, and when a start is given, no later than that many milliseconds after it.
ends_with() {
    wait_until 15 game_ended || fail "still running"
    local status
    status=$(cat "$GAME_STATUS")
    GAME_PID=""
    [ "$status" -eq "$1" ] || fail "exit status $status, not $1"
    [ $# -eq 3 ] || return 0
    TOOK=$(( ($(cat "$GAME_ENDED") - $2) / 1000000 ))
    [ "$TOOK" -le "$3" ] || fail "ended $TOOK ms after the signal, not within $3 ms"
}

# No file a failed or interrupted write leaves behind, anywhere in the config folder.
no_leftovers() {
    local left
    left=$(find "$QUORVEL_CONFIG_DIR" -name '*.part*' -o -name '*.tmp*' 2> /dev/null)
    [ -z "$left" ] || fail "left behind: $left"
}

# console_has <text>: a row of the console reads as that text.
console_has() {
    read_console || return 1
    local row
    row=$(pattern "$1" 60)
    local i
    for (( i = 0; i < 32; i++ )); do
        [ "${CONSOLE_ROWS[i]}" = "$row" ] && return 0
    done
    CONSOLE_WHY="no row reads \"$1\""
    return 1
}

# play_recording <program> <name> <demo>: started; fov 95 typed and a recording of that demo
# begun, then the console put away so that the match runs, a second of it recorded.
play_recording() {
    start_run "$1" "$2"
    enter "fov 95"
    enter "record $3"
    wait_until 3 console_has "Recording demo $3" || fail "$CONSOLE_WHY"
    keys_to "$CONSOLE" grave
    wait_until 3 eval '! shown "$CONSOLE"' || fail "the console did not go"
    # The working file grows by each whole second the match records.
    local part=$DEMOS/$3.dem.part
    local begun
    begun=$(stat -c %s "$part" 2> /dev/null || echo 0)
    wait_until 30 eval '[ "$(stat -c %s "$part" 2> /dev/null || echo 0)" -gt "$begun" ]' ||
        fail "no second of $3 was recorded"
}

# console_has_text <text>: the console shows the text, wrapped at 60 columns as it prints it.
console_has_text() {
    local text=$1
    while [ ${#text} -gt 60 ]; do
        console_has "${text:0:60}" || return 1
        text=${text:60}
    done
    console_has "$text"
}
