#!/usr/bin/env bash
# Settings and bindings kept between runs, with the real game under its own Xvfb, typed
# into its console through xdotool and read back from screenshots and from config.cfg.
# Usage: config.sh <build dir>
#
#  1. No config file: the start-up console's picture is kept. fov, sensitivity, name and two
#     bindings are typed, the console shows four of them, and exit writes config.cfg.
#  2. With that file: the start-up console is the same picture as without it, the console
#     shows the four values as the first run did; SIGTERM, and config.cfg is not written
#     again (same file, same time), since nothing changed.
#  3. One more setting, SIGTERM: config.cfg is written anew from what the game holds, so
#     it holds all five as well as the new one.
#  4. A change, and the game killed as it renames its new file into place (strace kills
#     it at its first rename, which is that one): the old config.cfg is as it was.
#  5. The next start removes the temporary file the killed game left.
#  6. A config.cfg of 70 194 bytes holding "bind f kill": ignored with one line; a run that
#     changes fov ends without writing over it, saying so once on standard error.
#  7. A config.cfg line of eight "exec config.cfg": start-up ends, the budget's line last in
#     the console; the same typed in the console (another file) ends with the same line.
# The Data folder is the same, byte for byte, after all four runs.
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" config

GAME=$E2E_BUILD/quorvel3d
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"
command -v strace > /dev/null || fail "strace is missing (package strace)"
CONFIG=$QUORVEL_CONFIG_DIR/config.cfg
SHOW_LINE="fov;sensitivity;bind f;bind e"
SHOWN=("FOV=100" "sensitivity=2" "f=kill  " "e=jump  ")
KEPT=("fov 100" "sensitivity 2" "name Zed" "bind e jump" "bind f kill")

data_sums() {
    (cd "$E2E_BUILD/Data" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
}

# The console's pixels from row <first> on, <count> rows (all 32 without them), as a checksum.
console_picture() {  # <name> [first count]
    local png area WIDTH HEIGHT X Y
    png=$(shot "$1")
    area=$(geometry_of "$(window_of "$CONSOLE")")
    if [ $# -eq 3 ]; then
        IFS='x+' read -r WIDTH HEIGHT X Y <<< "$area"
        area="${WIDTH}x$(( $3 * HEIGHT / 32 ))+$X+$(( Y + $2 * HEIGHT / 32 ))"
    fi
    convert "$png" -crop "$area" +repage -depth 8 rgb:- | sha256sum | cut -d' ' -f1
}

# The four values in the rows above the prompt, as the console shows them.
console_shows_values() {
    read_console || return 1
    local prompt i
    prompt=$(last_text_row)
    for i in 0 1 2 3; do
        row_is $(( prompt - 4 + i )) "${SHOWN[i]}" || { CONSOLE_WHY="row $(( prompt - 4 + i )) is not \"${SHOWN[i]}\""; return 1; }
    done
    VALUES_FIRST=$(( prompt - 4 ))
}

ended_with() {  # <status>
    wait_until 15 game_ended || fail "still running"
    [ "$(cat "$GAME_STATUS")" -eq "$1" ] || fail "exit status $(cat "$GAME_STATUS"), not $1"
    GAME_PID=""
}

kept_lines() {
    grep -v '^//' "$CONFIG" | sort
}

expect_kept() {  # <line...>: config.cfg holds exactly these commands
    local expected
    expected=$(printf '%s\n' "$@" | sort)
    [ "$(kept_lines)" = "$expected" ] || fail "config.cfg holds: $(kept_lines | tr '\n' '|'), not $(echo "$expected" | tr '\n' '|')"
}

start_xvfb
sums_before=$(data_sums)

# ---- 1 ------------------------------------------------------------------------------------
step "1: a start without a config file"
[ -e "$QUORVEL_CONFIG_DIR" ] && fail "$QUORVEL_CONFIG_DIR exists before the first start"
start_run "$GAME" first
startup_without=$(console_picture startup-without)
ok "start-up console read"

step "fov, sensitivity, name and two bindings typed; the console shows them"
for command in "fov 100" "sensitivity 2" "name Zed" "bind f kill" "bind e jump" "$SHOW_LINE"; do
    enter "$command"
done
wait_until 3 console_shows_values || fail "$CONSOLE_WHY"
values_before=$(console_picture values-first "$VALUES_FIRST" 4)
ok "${SHOWN[*]}"

step "exit writes config.cfg with the five of them"
enter exit
ended_with 0
[ -f "$CONFIG" ] || fail "no $CONFIG"
expect_kept "${KEPT[@]}"
ok "$(kept_lines | tr '\n' '|')"

# ---- 2 ------------------------------------------------------------------------------------
step "2: a start with config.cfg shows the same start-up console"
inode=$(stat -c %i "$CONFIG")
mtime=$(stat -c %Y.%y "$CONFIG")
start_run "$GAME" second
[ "$(console_picture startup-with)" = "$startup_without" ] || fail "the start-up console differs from a start without the file"
ok "same picture"

step "the console shows the four values as before"
enter "$SHOW_LINE"
wait_until 3 console_shows_values || fail "$CONSOLE_WHY"
[ "$(console_picture values-second "$VALUES_FIRST" 4)" = "$values_before" ] || fail "the values look different from the first run"
ok "same picture"

step "SIGTERM: nothing changed, nothing written"
kill -TERM "$GAME_PID"
ended_with 0
[ "$(stat -c %i "$CONFIG")" = "$inode" ] && [ "$(stat -c %Y.%y "$CONFIG")" = "$mtime" ] ||
    fail "config.cfg was written again"
ok "same file, same time"

# ---- 3 ------------------------------------------------------------------------------------
step "3: one more setting, SIGTERM: config.cfg is written from what the game holds"
start_run "$GAME" third
enter "cl_sidespeed 500"
wait_until 3 eval 'read_console && row_is $(( $(last_text_row) - 1 )) "cl_sidespeed 500"' || fail "the console did not take the line"
kill -TERM "$GAME_PID"
ended_with 0
expect_kept "${KEPT[@]}" "cl_sidespeed 500"
ok "$(kept_lines | tr '\n' '|')"

# ---- 4 ------------------------------------------------------------------------------------
step "4: the game killed as it renames its new config.cfg into place"
cat > "$E2E_DIR/traced-game" << TRACED
#!/bin/sh
exec strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 \\
    -e inject=rename,renameat,renameat2:error=EIO:signal=KILL "$GAME"
TRACED
chmod +x "$E2E_DIR/traced-game"
old=$(cat "$CONFIG")
start_run "$E2E_DIR/traced-game" killed
enter "cl_sidespeed 600"
enter exit
ended_with 137
[ "$(cat "$CONFIG")" = "$old" ] || fail "config.cfg changed"
temporary=$(find "$QUORVEL_CONFIG_DIR" -name 'config.cfg.*.tmp')
[ -n "$temporary" ] && grep -qx "cl_sidespeed 600" "$temporary" || fail "no new file written before the rename"
ok "config.cfg as it was; the new one, complete, still under its temporary name"

# ---- 5 ------------------------------------------------------------------------------------
step "5: the next start removes the temporary file of the killed game"
start_run "$GAME" fifth
wait_until 5 eval '[ -z "$(find "$QUORVEL_CONFIG_DIR" -name "config.cfg.*.tmp")" ]' ||
    fail "still there: $(find "$QUORVEL_CONFIG_DIR" -name 'config.cfg.*.tmp')"
[ "$(cat "$CONFIG")" = "$old" ] || fail "config.cfg changed"
enter exit
ended_with 0
ok "gone; config.cfg as it was"

# ---- 6 ------------------------------------------------------------------------------------
step "6: a config.cfg larger than 64 KB is ignored, and kept after a run that changes fov"
{ echo "bind f kill"; head -c $(( 70194 - 12 )) /dev/zero | tr '\0' '\n'; } > "$CONFIG"
cp "$CONFIG" "$E2E_DIR/large.cfg"
start_game "$GAME" "$E2E_DIR" sixth
wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
wait_until 5 eval 'read_console && row_is $(( $(last_text_row) - 1 )) "config.cfg is larger than 64 KB: ignored"' ||
    fail "the console does not end with the line that the file is ignored"
enter "fov 99"
enter exit
ended_with 0
cmp -s "$CONFIG" "$E2E_DIR/large.cfg" || fail "config.cfg changed"
said=$(grep -c "^Quorvel 3D: config.cfg not written: it could not be read: kept as it was\$" "$GAME_LOG")
[ "$said" = 1 ] || fail "the end said it $said times: $(cat "$GAME_LOG")"
ok "70 194 bytes as they were, one line at the end"

# ---- 7 ------------------------------------------------------------------------------------
step "7: a config.cfg line of eight exec config.cfg: start-up ends at the budget"
BUDGET_LINE="exec stopped after 64 files: the rest is not run"
fan_out() {  # <file>: a line of eight execs of it
    local line="exec $1" i
    for i in 2 3 4 5 6 7 8; do line="$line; exec $1"; done
    echo "$line"
}
fan_out config.cfg > "$CONFIG"
fan_out fan.cfg > "$QUORVEL_CONFIG_DIR/fan.cfg"
start_game "$GAME" "$E2E_DIR" seventh
wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
# The budget's line above the prompt, below what the files of <name> refused.
ends_at_budget() {  # <name>
    local refused
    refused=$(echo "$1 line 1 refused: $(fan_out "$1")" | cut -c 1-60)
    read_console && row_is $(( $(last_text_row) - 1 )) "$BUDGET_LINE" && row_is $(( $(last_text_row) - 2 )) "$refused"
}
wait_until 10 ends_at_budget config.cfg || fail "the console does not end with the budget's line"
ok "started, with the budget's line"

step "the same typed in the console ends at the budget too"
enter "exec fan.cfg"
wait_until 10 ends_at_budget fan.cfg || fail "the console does not end with the budget's line"
enter exit
ended_with 0
ok "the budget's line below what fan.cfg refused"

step "the Data folder is as it was"
[ "$(data_sums)" = "$sums_before" ] || fail "Data changed: $(diff <(echo "$sums_before") <(data_sums) | head -n 5)"
ok "$(echo "$sums_before" | wc -l) files, the same checksums"
echo "config: passed"
