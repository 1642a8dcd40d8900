#!/usr/bin/env bash
# Installation as a user or a package would make it: on a machine with only what the game
# needs, the README's command configures without the tests' and benchmarks' libraries;
# cmake --install into a fresh prefix (with a space in its path), the dedicated server
# beside the game with its command, run for a second from the PATH; then the command on the
# PATH started from an unrelated folder under its own Xvfb, and the desktop entry's command
# started with the prefix's bin not on the PATH. The game finds its data beside its
# executable through the link; the desktop entry names an icon that is there.
# Usage: install.sh <build dir>
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" install
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)

step "without GoogleTest and Google Benchmark the README's configure step builds neither"
cmake -S "$SOURCE" -B "$E2E_DIR/fresh" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON > "$E2E_DIR/fresh.log" 2>&1 ||
    fail "configuring failed: $(tail -n 5 "$E2E_DIR/fresh.log")"
for option in QUORVEL_TESTS QUORVEL_BENCH; do
    grep -qx "$option:BOOL=OFF" "$E2E_DIR/fresh/CMakeCache.txt" || fail "$option is not off without its libraries"
done
ok "configured with the tests and benchmarks off"
rm -rf "$E2E_DIR/fresh"

PREFIX="$E2E_DIR/my prefix"

step "cmake --install puts the game, its Data, the command, the dedicated server, the desktop entry and the icon in place"
cmake --install "$E2E_BUILD" --prefix "$PREFIX" > "$E2E_DIR/install.log" 2>&1 ||
    fail "cmake --install failed: $(tail -n 5 "$E2E_DIR/install.log")"
for path in lib/quorvel3d/quorvel3d lib/quorvel3d/Data/Enemies.dat lib/quorvel3d/Data/Font.bmp \
            lib/quorvel3d/Data/Sounds/fire.wav lib/quorvel3d/Data/textures/lava.bmp \
            share/applications/quorvel3d.desktop share/icons/hicolor/scalable/apps/quorvel3d.svg; do
    [ -s "$PREFIX/$path" ] || fail "$path is missing"
done
[ -x "$PREFIX/lib/quorvel3d/quorvel3d" ] || fail "the game is not executable"
[ -L "$PREFIX/bin/quorvel3d" ] || fail "bin/quorvel3d is not a symbolic link"
[ "$(readlink -f "$PREFIX/bin/quorvel3d")" = "$(readlink -f "$PREFIX/lib/quorvel3d/quorvel3d")" ] ||
    fail "bin/quorvel3d leads to $(readlink -f "$PREFIX/bin/quorvel3d")"
[[ $(readlink "$PREFIX/bin/quorvel3d") != /* ]] || fail "the link is absolute: the prefix cannot move"
[ -x "$PREFIX/lib/quorvel3d/quorvel3d-server" ] || fail "the dedicated server is not installed beside the game"
[ "$(readlink "$PREFIX/bin/quorvel3d-server")" = ../lib/quorvel3d/quorvel3d-server ] ||
    fail "bin/quorvel3d-server leads to $(readlink "$PREFIX/bin/quorvel3d-server")"
(cd "$E2E_DIR" && PATH=$PREFIX/bin:$PATH quorvel3d-server --port 0 --seconds 1 < /dev/null > server.out) ||
    fail "quorvel3d-server from the PATH did not end with status 0: $(cat "$E2E_DIR/server.out")"
ok "installed under $PREFIX"

step "the desktop entry starts the installed game by its path and shows our icon"
entry=$PREFIX/share/applications/quorvel3d.desktop
for line in "[Desktop Entry]" "Type=Application" "Name=Quorvel 3D" "Exec=\"$PREFIX/bin/quorvel3d\"" "Icon=quorvel3d" \
            "Terminal=false"; do
    grep -qxF "$line" "$entry" || fail "the desktop entry lacks the line $line"
done
grep -q '^Categories=.*Game;' "$entry" || fail "the desktop entry is not in the Game category"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
ok "desktop-file-validate accepts it"
icon=$PREFIX/share/icons/hicolor/scalable/apps/quorvel3d.svg
grep -q '<svg' "$icon" || fail "the icon is not an SVG picture"
xmllint --noout "$icon" 2> "$E2E_DIR/xmllint.log" || fail "the icon is not well-formed: $(cat "$E2E_DIR/xmllint.log")"
ok "entry and icon"

step "quorvel3d from the PATH, started elsewhere, shows both windows and ends with Escape"
start_xvfb
mkdir -p "$E2E_DIR/elsewhere"
PATH=$PREFIX/bin:$PATH start_game quorvel3d "$E2E_DIR/elsewhere" installed
wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
wait_until 5 shown "$CONSOLE" || fail "no window \"$CONSOLE\" on screen"
# The data was found: start-up got to its last line.
wait_until 5 console_shows_startup || fail "$CONSOLE_WHY"
ok "both windows, the start-up lines end with success"
keys_to "$CONSOLE" grave
focus_on "$MAIN"
keys_to "$MAIN" Escape
wait_until 2 game_ended || fail "still running 2 s after Escape"
[ "$(cat "$GAME_STATUS")" -eq 0 ] || fail "exit status $(cat "$GAME_STATUS")"
ok "status 0"

step "the desktop entry's command starts the game with the prefix's bin not on the PATH"
# The entry's quoting is the shell's double quotes for this path.
eval "set -- $(sed -n 's/^Exec=//p' "$entry")"
[ $# -eq 1 ] || fail "the Exec line is not one word: $(grep '^Exec=' "$entry")"
start_game "$1" "$E2E_DIR/elsewhere" from-menu
wait_until 30 shown "$MAIN" || fail "no window \"$MAIN\" on screen"
wait_until 5 console_shows_startup || fail "$CONSOLE_WHY"
keys_to "$CONSOLE" grave
focus_on "$MAIN"
keys_to "$MAIN" Escape
wait_until 2 game_ended || fail "still running 2 s after Escape"
[ "$(cat "$GAME_STATUS")" -eq 0 ] || fail "exit status $(cat "$GAME_STATUS")"
ok "started from the menu's command, status 0"
echo "PASS: installed, started from the PATH and from the menu's command, ended"
