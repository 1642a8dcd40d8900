#!/usr/bin/env bash
# The real game, driven from outside like a player: under its own Xvfb, keys and mouse
# through xdotool, checked through screenshots of the X screen and the sound it records
# through SDL's disk driver. Usage: game.sh <build dir>
#
# Two runs. The first, as built and started from another folder, with the bots: start-up
# and console, the first look at the world, the help text, Escape. The second in a copy
# whose roster is empty, so that nothing moves or sounds but what the test does: mouse
# look, walking, a shot with its sound, kill and respawn, Escape.
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" game

GAME=$E2E_BUILD/quorvel3d
[ -x "$GAME" ] && [ -d "$E2E_BUILD/Data" ] || fail "no $GAME with its Data folder: build first"

# The game's window inside, as it is on the screen (within a window manager's frame, if any).
VIEW=""
CENTRE=100x100+350+250

HELP_BLOCK=("$SEPARATOR" " Quorvel 3D commands:" "" "   Console - show console;"
    "   About - show informations about us;" "   Help - show help;" "   Fov [value] - set field of view;"
    "   Sensitivity [value] - set sensitivity;" "   Name [string] - change own name;"
    "   cl_forwardspeed [value] - set run speed;" "   cl_sidespeed [value] - set strafe speed;"
    "   Bind [key] [command] - assign command to key;" "   Exec [file] - run commands from a file;"
    "   WriteConfig - save settings and bindings;" "   Record [name] - record a demo (Stop ends it);"
    "   PlayDemo [name] - play a demo back;" "   TimeDemo [name] - play a demo at full speed, time it;"
    "   Host [port] - let others join this game;"
    "   ServerList - find the games on the local network;" "   Connect [host[:port] | n] - join a network game;"
    "   Disconnect (Reconnect) - leave it (join it again);"
    "   Say [text] - send a chat line;" "   Status - ping, loss and bandwidth of the network game;"
    "   net_fakelag (net_fakejitter, net_fakeloss) - fake a link;"
    "   Exit (or Quit) - exit from game;"
    "   +MoveLeft (+MoveRight, +Forward, +Back) - move;" "   +Left (+Right, +Up, +Down) - rotate;"
    "   +Attack - fire;" "" " End." "$SEPARATOR")

# The help block from the top, the prompt below it, nothing further down.
console_shows_help() {
    read_console || return 1
    local i
    for i in "${!HELP_BLOCK[@]}"; do
        row_is "$i" "${HELP_BLOCK[i]}" || { CONSOLE_WHY="row $i is not \"${HELP_BLOCK[i]}\""; return 1; }
    done
    row_is "${#HELP_BLOCK[@]}" "NEW>_" || { CONSOLE_WHY="no prompt below the help block"; return 1; }
    [ "$(last_text_row)" -eq "${#HELP_BLOCK[@]}" ] || { CONSOLE_WHY="text below the prompt"; return 1; }
}

# ---- Reading the view ---------------------------------------------------------------------

# The heads-up text rows at the right, where the scoreboard and the frame-rate line are:
# "#" for a 15-pixel row with black text, "." for one without.
scoreboard_rows() {
    convert "$1" -crop 112x165+674+1 +repage -colorspace gray -threshold 8% -negate \
        -scale '1x11!' -depth 8 txt:- | awk -F'[,:() ]+' '!/^#/ { printf "%s", ($3 >= 2 ? "#" : ".") } END { print "" }'
}

# view_share <colour> [region]: per cent of a new screenshot of the view in that colour.
view_share() {
    share "$(shot view)" "${2:-$VIEW}" "$1"
}

# Mouse motion in steps, as a hand would make it: the frame loop reads each step.
mouse_steps() {
    local i
    for (( i = 0; i < $1; i++ )); do
        xdotool mousemove_relative -- "$2" "$3"
        sleep 0.02
    done
}

# Straight down or up: then the sky leaves the view, or fills it.
look_straight_down() { mouse_steps 12 0 100; wait_until 5 eval '[ "$(view_share sky)" -le 5 ]'; }
look_straight_up() { mouse_steps 12 0 -100; wait_until 5 eval '[ "$(view_share sky)" -ge 95 ]'; }

# changed_from <png> <region> <least> <name>: a new shot (AFTER) differs from the png in the
# region by at least that much (CHANGED).
changed_from() {
    AFTER=$(shot "$4")
    CHANGED=$(change "$1" "$AFTER" "$2")
    [ "$CHANGED" -ge "$3" ]
}

# changed_by <name> <region> <command...>: after the command the region changes (CHANGED)
# clearly more than it changes by itself in half a second (BY_ITSELF), within 5 s.
changed_by() {
    local name=$1 region=$2
    shift 2
    local before rest
    before=$(shot "$name-before")
    sleep 0.5
    rest=$(shot "$name-rest")
    BY_ITSELF=$(change "$before" "$rest" "$region")
    "$@"
    wait_until 5 changed_from "$rest" "$region" $(( 3 * BY_ITSELF / 2 + 3 )) "$name-after"
}

# look_from <up|down> <step dy> <test> <per cent>: from straight up or down, in small
# steps until the sky's share of the view passes the test (-le, -ge) against the figure.
look_from() {
    "look_straight_$1"
    local i
    for (( i = 0; i < 40; i++ )); do
        [ "$(view_share sky)" "$3" "$4" ] && return 0
        mouse_steps 1 0 "$2"
        sleep 0.1
    done
    return 1
}

# The horizon across the view, sky above it.
look_at_horizon() { look_from up 25 -le 75; }
# The ground ahead, from the feet to the horizon at the top of the view.
look_ahead_down() { look_from down -25 -ge 3; }

# ---- Run 1: as built, with the bots ------------------------------------------------------

start_xvfb
step "the game starts from another folder and shows both windows"
start_game "$GAME" "$E2E_DIR" arena
wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
ok "\"$MAIN\" is on screen"
wait_until 5 shown "$CONSOLE" || fail "no window \"$CONSOLE\" on screen after start-up"
ok "\"$CONSOLE\" is on screen"

step "both windows have their outer corner at the screen's, the game's is 800 x 600 inside"
VIEW=$(geometry_of "$(window_of "$MAIN")")
[[ $VIEW == 800x600+* ]] || fail "the game's window is $VIEW inside"
for window in "$MAIN" "$CONSOLE"; do
    wait_until 3 eval '[ "$(outer_corner_of "$(window_of "$window")")" = "+0+0" ]' ||
        fail "\"$window\" has its outer corner at $(outer_corner_of "$(window_of "$window")")"
done
ok "the view is $VIEW, both windows at +0+0"

step "the console shows the start-up lines, white on black"
wait_until 5 console_shows_startup || fail "$CONSOLE_WHY"
ok "$(($(last_text_row) + 1)) rows: ... success line, separator, prompt"

step "the grave accent hides the console and the game's window gets the keyboard"
keys_to "$CONSOLE" grave
wait_until 3 eval '! shown "$CONSOLE"' || fail "the console is still shown"
wait_until 3 has_focus "$MAIN" || fail "the keyboard is not with the game's window"
ok "console hidden"

step "the view shows sky and ground, and the scoreboard lists the player and every bot"
bots=$(grep -c . "$E2E_BUILD/Data/Enemies.dat")
# Bots come and go in front of the player: a view they fill is looked at again. A bot's
# rocket may kill the player first (the sky turns red): a click brings the player back.
sky_and_ground() {
    # The match runs at full speed from the moment the console is put away: whom the bots
    # throw into the lava is respawned with a click.
    [ "$(view_share red_sky)" -ge 50 ] && click_game
    look_at_horizon || { WORLD_WHY="looking down from straight up, the sky never gave way to the ground"; return 1; }
    png=$(shot world)
    if [ "$(share "$png" "$VIEW" red_sky)" -ge 50 ]; then
        WORLD_WHY="the player is dead: the sky is red"
        click_game
        return 1
    fi
    sky=$(share "$png" "$VIEW" sky)
    land=$(share "$png" "$VIEW" land)
    lava=$(share "$png" "$VIEW" lava)
    WORLD_WHY="$sky% of the view is pale blue sky, $land% green land and $lava% orange lava"
    # Where the player stands decides whether land or lava lies ahead.
    [ "$sky" -ge 10 ] && [ $(( land + lava )) -ge 10 ]
}
# Bots may kill the player again and again on a slow machine: the deadline is wide.
wait_until 120 sky_and_ground || fail "$WORLD_WHY"
ok "$sky% sky, $land% land, $lava% lava"
expected=$(printf '#%.0s' $(seq 0 "$bots")).#
# A rocket or a bot passing close in front darkens the corner and hides the black text:
# the scoreboard is read again from a new screenshot until it is clear.
scoreboard_reads() {
    rows=$(scoreboard_rows "$png")
    [ "${rows:0:${#expected}}" = "$expected" ] && return 0
    png=$(shot world)
    return 1
}
wait_until 10 scoreboard_reads ||
    fail "scoreboard rows $rows, expected $expected: the player and $bots bots, a gap, the frame rate"
ok "scoreboard: $((bots + 1)) names, then the frame rate"

step "the grave accent in the game's window opens the console again"
keys_to "$MAIN" grave
wait_until 3 shown "$CONSOLE" || fail "the console did not open"
wait_until 3 has_focus "$CONSOLE" || fail "the console does not have the keyboard"
wait_until 3 console_shows_startup || fail "$CONSOLE_WHY"
ok "console open with the start-up lines"

step "typing help and Enter shows the help block"
type_to "$CONSOLE" help
keys_to "$CONSOLE" Return
wait_until 3 console_shows_help || fail "$CONSOLE_WHY"
ok "${#HELP_BLOCK[@]} rows of help, then the prompt"

step "Escape in the console only hides it"
keys_to "$CONSOLE" Escape
wait_until 3 eval '! shown "$CONSOLE"' || fail "the console is still shown"
sleep 0.3
game_ended && fail "the game ended"
ok "console hidden, game running"

end_with_escape() {
    step "Escape in the game's window ends the program with status 0"
    wait_until 3 has_focus "$MAIN" || fail "the keyboard is not with the game's window"
    local start=$(date +%s%3N)
    keys_to "$MAIN" Escape
    wait_until 10 game_ended || fail "still running 10 s after Escape"
    local took=$(( $(date +%s%3N) - start ))
    local status
    status=$(cat "$GAME_STATUS")
    [ "$status" -eq 0 ] || fail "exit status $status"
    ok "status 0 after $took ms"
    step "the display mode is as before"
    [ "$(xdotool getdisplaygeometry)" = "$SCREEN_SIZE" ] ||
        fail "screen $(xdotool getdisplaygeometry), was $SCREEN_SIZE"
    ok "screen $SCREEN_SIZE"
    GAME_PID=""
}
end_with_escape

# ---- Run 2: alone in the arena ------------------------------------------------------------

step "a copy with an empty roster starts; the console is closed"
start_game "$(game_without_bots "$GAME")" "$E2E_DIR" alone
wait_until 30 shown "$CONSOLE" || fail "no console after start-up"
wait_until 5 console_shows_startup || fail "$CONSOLE_WHY"
keys_to "$CONSOLE" grave
wait_until 3 has_focus "$MAIN" || fail "the keyboard is not with the game's window"
ok "alone, console closed"

step "mouse motion turns the view: down to the ground, up to the sky"
look_straight_down
png=$(shot look-down)
sky=$(share "$png" "$VIEW" sky)
[ "$sky" -le 5 ] || fail "looking down, $sky% of the view is still sky"
ground=$(( $(share "$png" "$VIEW" land) + $(share "$png" "$VIEW" lava) ))
[ "$ground" -ge 50 ] || fail "looking down, only $ground% of the view is land or lava"
ok "down: $ground% land or lava"
look_straight_up
sky=$(view_share sky)
[ "$sky" -ge 95 ] || fail "looking up, only $sky% of the view is sky"
ok "up: $sky% sky"
look_at_horizon || fail "looking down from straight up, the sky never gave way to the ground"
changed_by turn "$VIEW" mouse_steps 4 100 0 ||
    fail "moving the mouse sideways changed the view by $CHANGED, about what it changes by itself ($BY_ITSELF)"
ok "sideways: the view changed by $CHANGED (by itself $BY_ITSELF)"

step "arrow keys and y/g/h/j walk: the ground ahead moves"
# The view below the heads-up text: the ground from the feet to the horizon. (Straight
# down, every cell shows the same picture, and a step of one cell would look like none.)
GROUND=800x480+0+110
look_ahead_down || fail "looking up from straight down, no sky came into view"
# Walking slows down gradually after a key comes up: before each key the ground is
# watched until it rests (or 3 s pass), and the key is held against what it did last.
rest=$(shot walk-start)
for key in Up Left Down Right y g h j; do
    for (( i = 0; i < 8; i++ )); do
        sleep 0.3
        previous=$rest
        rest=$(shot "walk-$key-rest")
        by_itself=$(change "$previous" "$rest" "$GROUND")
        [ "$by_itself" -le 1 ] && break
    done
    hold "$key" 0.5
    wait_until 5 changed_from "$rest" "$GROUND" $(( 3 * by_itself / 2 + 3 )) "walk-$key-after" ||
        fail "holding $key changed the ground by $CHANGED, about what it changes by itself ($by_itself)"
    ok "$key: the ground changed by $CHANGED (by itself $by_itself)"
    rest=$AFTER
done

step "the view shows lava somewhere around the island"
# Fog hides what is far: turn around, then walk in short stretches until the shore comes
# into sight. Whoever walks into the lava after all is respawned with a click. The walking
# above may have left the player in the lava already, where cliffs hide the sky.
look_ahead_down || [ "$(view_share lava)" -ge 1 ] || [ "$(view_share red_sky)" -ge 50 ] ||
    fail "looking up from straight down, no sky came into view"
found=""
turns=0
respawns=0
search=$SECONDS
# The game moves a fixed step a frame, and a loaded machine draws a few frames a second
# where an idle one draws a hundred: the search ends on sight of lava, its time limit is wide.
while [ $(( SECONDS - search )) -lt $(( 150 * E2E_SLOW )) ]; do
    png=$(shot view)
    lava=$(share "$png" "$VIEW" lava)
    [ "$lava" -ge 1 ] && found="$lava% lava after $turns turns and $(( SECONDS - search )) s" && break
    if [ "$(share "$png" "$VIEW" red_sky)" -ge 50 ]; then
        respawns=$(( respawns + 1 ))
        click_game
        sleep 0.3
        look_ahead_down || fail "looking up from straight down, no sky came into view"
    elif [ "$turns" -lt 5 ]; then
        turns=$(( turns + 1 ))
        mouse_steps 3 100 0
        sleep 0.2
    else
        hold Up 1
    fi
done
[ -n "$found" ] || fail "no orange lava in view after $turns turns, walking and $respawns respawns"
ok "$found ($respawns respawns)"

step "kill from the console turns the sky red"
# The lava search may leave the player sinking under a shore, where cliffs hide the sky:
# die and come back on a spawn point first.
keys_to "$MAIN" grave
wait_until 3 has_focus "$CONSOLE" || fail "the console did not open"
type_to "$CONSOLE" kill
keys_to "$CONSOLE" Return
keys_to "$CONSOLE" grave
wait_until 3 has_focus "$MAIN" || fail "the keyboard is not with the game's window"
click_game
wait_until 3 eval '[ "$(view_share red_sky)" -eq 0 ]' || fail "no respawn before the kill"
look_straight_up
keys_to "$MAIN" grave
wait_until 3 has_focus "$CONSOLE" || fail "the console did not open"
type_to "$CONSOLE" kill
keys_to "$CONSOLE" Return
BESIDE_CONSOLE=360x140+430+160
wait_until 3 eval '[ "$(view_share red_sky "$BESIDE_CONSOLE")" -ge 90 ]' ||
    fail "beside the console only $(view_share red_sky "$BESIDE_CONSOLE")% of the sky is red"
ok "red"

step "a left click respawns: the sky is pale blue again"
keys_to "$CONSOLE" grave
wait_until 3 has_focus "$MAIN" || fail "the keyboard is not with the game's window"
[ "$(view_share red_sky)" -ge 50 ] || fail "the sky is no longer red before the click"
click_game
# A respawned player looks level: the sky is above the middle.
UPPER=500x150+150+80
wait_until 3 eval '[ "$(view_share sky "$UPPER")" -ge 50 ]' ||
    fail "after the click only $(view_share sky "$UPPER")% of the upper view is pale blue"
[ "$(view_share red_sky)" -eq 0 ] || fail "red is left in the view"
ok "pale blue"

step "the left button fires: a rocket near the centre, the shot and the explosion in the sound"
look_straight_up
sky=$(view_share sky)
[ "$sky" -ge 95 ] || fail "looking up before the shot, only $sky% of the view is sky"
quiet_from=$(audio_bytes)
sleep 1
fired_at=$(audio_bytes)
[ -z "$(bursts "$AUDIO" "$quiet_from")" ] || fail "sound before the shot: $(bursts "$AUDIO" "$quiet_from")"
click_game
clicked_at=$(audio_bytes)
frames=()
for (( i = 0; i < 8; i++ )); do
    xwd -root -silent > "$E2E_DIR/rocket-$i.xwd"
    frames+=("$E2E_DIR/rocket-$i.xwd")
done
rocket=0
for frame in "${frames[@]}"; do
    convert "xwd:$frame" -quality 10 "png:${frame%.xwd}.png" && rm "$frame"
    seen=$(( 100 - $(share "${frame%.xwd}.png" "$CENTRE" sky) ))
    [ "$seen" -gt "$rocket" ] && rocket=$seen
done
[ "$rocket" -ge 2 ] || fail "no dark sphere against the sky near the centre (at most $rocket% not sky)"
ok "rocket: up to $rocket% of the centre not sky"
wait_until 60 eval '[ "$(audio_bytes)" -ge $(( fired_at + 4 * 176400 )) ]' || fail "the recording stopped"
mapfile -t heard < <(bursts "$AUDIO" "$fired_at")
[ "${#heard[@]}" -ge 1 ] || fail "silence after the shot"
read -r first_start first_length <<< "${heard[0]}"
# Within half a second of the click, as the recording counts time; the click itself lies
# somewhere between the two readings around it.
click_ms=$(( (clicked_at - fired_at) / 176 ))
[ "$first_start" -le $(( click_ms + 500 * E2E_SLOW )) ] ||
    fail "the first sound began ${first_start} ms after the recording's place before the click (${click_ms} ms before the one after it)"
explosion=""
if [ "$first_length" -ge 1200 ]; then
    explosion="with the shot"
else
    for burst in "${heard[@]:1}"; do
        read -r start length <<< "$burst"
        [ "$length" -ge 800 ] && explosion="at $start ms, $length ms long" && break
    done
    [ "$first_length" -ge 250 ] && [ "$first_length" -le 700 ] || fail "the shot sounded $first_length ms"
fi
[ -n "$explosion" ] || fail "no explosion after the shot; sounds (start, length in ms): ${heard[*]}"
# One rocket, straight up: its shot and blast are over within 2.5 s, where a button left
# down would go on firing every 0.4 s.
read -r last_start last_length <<< "${heard[-1]}"
[ $(( last_start + last_length )) -le 2500 ] ||
    fail "sound until $(( last_start + last_length )) ms after a quick click: more than one rocket; sounds: ${heard[*]}"
ok "shot at $first_start ms; explosion $explosion; one rocket"

end_with_escape
echo "PASS: the game ran as a player sees it"
