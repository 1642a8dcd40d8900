#!/usr/bin/env bash
# What a player downloads, checked without running it:
#   package_test.sh <cross build folder> <the game's version>
# Quorvel3D.zip holds Quorvel3D.exe, the dedicated server Quorvel3D-server.exe, README.txt
# and the whole Data folder, nothing else;
# README.txt has Windows line endings and says where the settings are; the exe carries
# no debug sections or symbols (they are in Quorvel3D.debug beside the build; the server's
# in Quorvel3D-server.debug), but an
# icon at 16, 32, 48 and 256 pixels and the version information.
set -uo pipefail
build=$(cd "${1:?usage: package_test.sh <cross build folder> <version>}" && pwd)
version=${2:?usage: package_test.sh <cross build folder> <version>}
mingw=x86_64-w64-mingw32
work=$(mktemp -d /tmp/quorvel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0  # the failures counted when the last part passed
fail() { echo "package_test: FAILED: $*" >&2; failures=$((failures + 1)); }
ok() {  # after each part: what it showed, when nothing in it failed
    [ "$failures" -eq "$passed" ] && echo "package_test: $*"
    passed=$failures
}

(cd "$work" && cmake -E tar xf "$build/Quorvel3D.zip") || { fail "the zip does not unpack"; exit 1; }
exe=$work/Quorvel3D.exe

# ---- the contents ----------------------------------------------------------------------
expected=$( (echo Quorvel3D.exe; echo Quorvel3D-server.exe; echo README.txt; cd "$build" && find Data -type f) | sort)
found=$(cd "$work" && find . -type f | cut -c3- | sort)
[ "$found" = "$expected" ] || fail "the zip holds other files than Quorvel3D.exe, Quorvel3D-server.exe, README.txt and Data: $(diff <(echo "$expected") <(echo "$found") | grep '^[<>]' | head -n 5 | tr '\n' ' ')"
for file in $(cd "$build" && find Data -type f); do
    cmp -s "$build/$file" "$work/$file" || fail "$file in the zip is not the one the build made"
done
ok "the zip holds Quorvel3D.exe, Quorvel3D-server.exe, README.txt and the $(cd "$build" && find Data -type f | wc -l) files of Data"

# ---- README.txt ------------------------------------------------------------------------
readme=$work/README.txt
[ -f "$readme" ] || { fail "no README.txt"; readme=/dev/null; }
lines=$(wc -l < "$readme")
crlf=$(grep -c $'\r$' "$readme")
[ "$lines" -gt 10 ] && [ "$crlf" -eq "$lines" ] || fail "README.txt: $crlf of $lines lines end with CR LF"
[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' ')" = 0d0a ] || fail "README.txt does not end with a line end"
[ "$(head -n 1 "$readme")" = "Quorvel 3D $version"$'\r' ] || fail "README.txt does not start with the name and version $version"
for words in 'config.cfg' '%APPDATA%\Quorvel3D\' 'QUORVEL_CONFIG_DIR' 'Quorvel3D.exe' 'damaged'; do
    grep -q -F "$words" "$readme" || fail "README.txt does not mention $words"
done
ok "README.txt: $lines lines, all ending with CR LF; settings and damaged files explained"

# ---- the exe ---------------------------------------------------------------------------
sections=$($mingw-objdump -h "$exe") || { fail "objdump cannot read Quorvel3D.exe"; exit 1; }
if echo "$sections" | grep -q -E 'DEBUGGING|\.debug_'; then
    fail "Quorvel3D.exe carries debug sections: $(echo "$sections" | grep -o '\.debug_[a-z]*' | tr '\n' ' ')"
fi
# (Counted rather than grep -q: a reader that stops early would fail objdump's pipe.)
[ "$($mingw-objdump -t "$exe" | grep -c '^\[')" -eq 0 ] || fail "Quorvel3D.exe carries a symbol table"
size=$(stat -c %s "$exe")
# Stripped, the game with the server it hosts is about 2.1 MB; its debug sections alone are 1.9.
[ "$size" -lt 3000000 ] || fail "Quorvel3D.exe is $size bytes: not stripped"
[ "$($mingw-objdump -h "$build/Quorvel3D.debug" | grep -c '\.debug_info')" -eq 1 ] ||
    fail "Quorvel3D.debug lacks the debug information"
[ "$($mingw-objdump -t "$build/Quorvel3D.debug" | grep -c 'TfrmMain10FormCreate')" -gt 0 ] ||
    fail "Quorvel3D.debug lacks the game's symbols"
ok "Quorvel3D.exe: $size bytes, no debug sections, no symbols; they are in Quorvel3D.debug"
server=$work/Quorvel3D-server.exe
[ -f "$server" ] && [ "$($mingw-objdump -t "$server" | grep -c '^\[')" -eq 0 ] ||
    fail "Quorvel3D-server.exe is missing or carries a symbol table"
[ "$($mingw-objdump -h "$build/Quorvel3D-server.debug" | grep -c '\.debug_info')" -eq 1 ] ||
    fail "Quorvel3D-server.debug lacks the debug information"
ok "Quorvel3D-server.exe: $(stat -c %s "$server") bytes, no symbols; they are in Quorvel3D-server.debug"

wrestool -x --type=group_icon "$exe" > "$work/icon.ico" 2> /dev/null
sizes=$(icotool -l "$work/icon.ico" 2> /dev/null | grep -o -- '--width=[0-9]*' | cut -d= -f2 | sort -n | tr '\n' ' ')
[ "$sizes" = "16 32 48 256 " ] || fail "the icon has the sizes '$sizes', not 16 32 48 256"
icotool -x -w 256 -o "$work/icon-256.png" "$work/icon.ico" 2> /dev/null
lava=$(convert "$work/icon-256.png" -depth 8 rgba:- 2> /dev/null | od -An -v -tu1 -w4 |
       awk '$1 > 150 && $2 >= 60 && $2 <= 140 && $3 < 70 && $4 > 200 { n++ } END { print n + 0 }')
[ "$lava" -gt 5000 ] || fail "the 256-pixel icon shows no lava ($lava orange pixels): not the game's picture"
ok "the icon: ${sizes% } pixels, $lava lava pixels at 256"

# The strings of the version resource, in UTF-16, one a line: each name (after the binary
# lengths of its entry), then its value.
strings=$(wrestool -x --raw --type=version "$exe" 2> /dev/null | iconv -f UTF-16LE -t UTF-8 -c | tr '\0' '\n' | grep -a .)
for pair in "ProductName=Quorvel 3D" "FileDescription=Quorvel 3D, a first-person arena shooter" \
            "FileVersion=$version" "ProductVersion=$version" "OriginalFilename=Quorvel3D.exe"; do
    echo "$strings" | grep -a -A1 "${pair%%=*}\$" | grep -a -q -x -F "${pair#*=}" ||
        fail "the version information lacks ${pair%%=*} \"${pair#*=}\""
done
ok "the version information: Quorvel 3D $version, its description and file name"

[ "$failures" -eq 0 ] || exit 1
echo "package_test: passed"
