#!/usr/bin/env bash
# Installation as a user or a package would make it: cmake --install into a fresh prefix,
# then the command on the PATH started from an unrelated folder under its own Xvfb. The
# game finds its data beside its executable through the link; the desktop entry names
# that command and an icon that is there. Usage: install.sh <build dir>
set -uo pipefail
source "$(dirname "$0")/lib/xgame.sh"
e2e_init "${1:-}" install

PREFIX=$E2E_DIR/prefix

step "cmake --install puts the game, its Data, the command, the desktop entry and the icon in place"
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
ok "installed under $PREFIX"

step "the desktop entry starts the command on the PATH and shows our icon"
entry=$PREFIX/share/applications/quorvel3d.desktop
for line in "[Desktop Entry]" "Type=Application" "Name=Quorvel 3D" "Exec=quorvel3d" "Icon=quorvel3d" "Terminal=false"; do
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
echo "PASS: installed, started from the PATH, ended"
