#!/usr/bin/env bash
# Writes the seed inputs of every fuzz target into OUT/<target>/: the game's own
# generated data, and small cases made here that reach the corners of each format.
# The demo target's seeds come from demo_seeds, which writes them after this.
# Usage: seeds.sh DATA_DIR OUT
set -euo pipefail
data=$1
out=$2
rm -rf "$out"
mkdir -p "$out"/{command,console,keys,roster,bitmap,font,sound,wave}

# Little-endian fields as printf escapes.
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# COUNT bytes of varied content, the same every time.
filler() { head -c "$1" <(cd "$data" && tail -q -c +55 textures/grass.bmp textures/lava.bmp textures/grave.bmp Font.bmp); }

# --- command: the first byte's low bit is reportUnknown ('1' from the console, '0' from a key).
n=0
while IFS= read -r line; do
    n=$((n + 1))
    printf '1%s' "$line" > "$out/command/typed$n"
    printf '0%s' "$line" > "$out/command/bound$n"
done <<'LINES'
help; console
about
exit
fov
fov 9
fov 120
fov 99999999999999999999
sensitivity 25
sensitivity -3
cl_forwardspeed 1000
cl_sidespeed 0
cl_sidespeed 4294967297
+moveleft;+moveright;+forward;+back;-moveleft;-moveright;-forward;-back
+up;+down;+left;+right;-up;-down;-left;-right
kill;;+attack;+attack;-attack
jump;jump
bind
bind f1
bind f2 name Bob x y z
bind nosuchkey help
name
name First Last
;HeLp ; KILL ;
   fov   100   extra   words   here   more
LINES

# --- console: the first byte's bit 1 sets frmCon, bit 2 starts with a long typed line; then two
# bytes an event: 3 = a character, 0 = a key down (13 Enter, 8 Backspace, 27 Escape), 7 = deactivate.
typed() { local s=$1 i; for ((i = 0; i < ${#s}; i++)); do printf '\x03%s' "${s:i:1}"; done; }
{ printf '\x01'; typed "help"; printf '\x00\x0d'; } > "$out/console/help"
{ printf '\x00'; typed "name Zed; bind f2 about; bind f2"; printf '\x00\x0d'; } > "$out/console/bind"
{ printf '\x01'; typed "kill"; printf '\x00\x08\x00\x08'; typed "ll"; printf '\x00\x0d\x03~\x03`\x00\x1b\x07\x00'; } > "$out/console/edit"
{ printf '\x01'; for i in $(seq 40); do typed "console"; printf '\x00\x0d'; done; } > "$out/console/scroll"
{ printf '\x01'; for i in $(seq 70); do printf '\x03x'; done; printf '\x03\xa8\x03\xb8\x03\xff\x03\x09\x00\x0d'; } > "$out/console/long"
printf '\x03\x03y\x00\x08\x00\x0d' > "$out/console/overlong"  # starts with a prompt longer than the buffer

# --- keys: every key name, some in capitals, and names that are not quite keys.
for name in leftmouse rightmouse a z 0 9 num_0 num_9 'num_*' num_+ num_- num_del num_/ f1 f12 space enter \
            escape backspace shift control alt pause caps pageup pagedown end home left up right down \
            insert delete l_win r_win menu num scroll : = , - . / '`' '[' '\' ']' "'" \
            LEFTMOUSE F1 Num_Del '' ' ' f13 num_ leftmous 'a b' $'\xc0' $'\xe9'; do
    printf '%s' "$name" > "$out/keys/key-$(printf '%s' "$name" | od -An -tx1 | tr -d ' \n')"
done

# --- roster
cp "$data/Enemies.dat" "$out/roster/generated"
printf 'Alpha\nBeta' > "$out/roster/lf"
printf '%0100d\r\n\r\n  spaced  \r\nnul\0after\nnext' 0 > "$out/roster/edges"
printf '..\n.\n../up\na\\b\nok\n' > "$out/roster/unsafe"
printf '%079d\n%078d\r\n' 0 0 > "$out/roster/exact"

# --- bitmap: BM header and BITMAPINFOHEADER, then palette and pixels.
bmp() {  # name width height bits palette_entries pixel_bytes [compression [pixels, as printf escapes]]
    local name=$1 w=$2 h=$3 bits=$4 colours=$5 bytes=$6 compression=${7:-0} pixels=${8:-}
    local offset=$((54 + 4 * colours))
    {
        printf "BM$(le32 $((offset + bytes)))\\x00\\x00\\x00\\x00$(le32 $offset)"
        printf "$(le32 40)$(le32 "$w")$(le32 "$h")$(le16 1)$(le16 "$bits")$(le32 "$compression")$(le32 "$bytes")"
        printf "$(le32 2835)$(le32 2835)$(le32 "$colours")$(le32 0)"
        if [ -n "$pixels" ]; then filler $((4 * colours)); printf "$pixels"; else filler $((4 * colours + bytes)); fi
    } > "$out/bitmap/$name"
}
skin=$(find "$data/Skins" -mindepth 1 -maxdepth 1 -type d | sort | head -n 1)
for f in "$data"/textures/*.bmp "$skin"/*.bmp; do
    cp "$f" "$out/bitmap/$(basename "$(dirname "$f")")-$(basename "$f")"
done
bmp rgb24-3x2 3 2 24 0 24
bmp topdown-4x4 4 -4 24 0 48
bmp pal8-5x4 5 4 8 256 32
bmp pal4-5x3 5 3 4 16 12
bmp mono-9x2 9 2 1 2 8
bmp rgb32-2x2 2 2 32 0 16
bmp rgb16-3x3 3 3 16 0 24
bmp wide-4097 4097 1 24 0 64
bmp tall-4097 1 4097 24 0 64
bmp huge 60000 60000 24 0 64
bmp zero-width 0 8 24 0 16
bmp min-height 8 $((0x80000000)) 24 0 16
for bits in 1 4 8 16 24 32; do
    bmp "one-pixel-$bits" 1 1 "$bits" $((bits <= 8 ? 1 << bits : 0)) 4
done
bmp bitfields16-3x2 3 2 16 3 16 3  # the three masks stand where the colour table would
bmp bitfields32-3x1 3 1 32 3 12 3
# Runs, the end of a row, a move, colours as they are (padded to a word), the end of the picture.
bmp rle8-5x3 5 3 8 4 24 1 '\x03\x01\x02\x02\x00\x00\x00\x03\x01\x02\x03\x00\x00\x02\x01\x01\x02\x03\x00\x01'
bmp rle4-7x2 7 2 4 16 16 2 '\x05\x12\x00\x00\x00\x05\x12\x34\x50\x00\x00\x02\x01\x00\x02\x34\x00\x01'
bmp rle8-unended 4 2 8 2 4 1 '\x04\x01\x00\x00'
bmp rle8-topdown 4 -2 8 2 4 1 '\x04\x01\x00\x01'
bmp palette-past-end 2 2 8 200 8
truncate -s 300 "$out/bitmap/palette-past-end"
head -c 100 "$data/textures/lava.bmp" > "$out/bitmap/truncated"
# The pixels claimed to start past the end, and a core (12-byte) header.
{ head -c 10 "$data/textures/grass.bmp"; printf "$(le32 100000)"; tail -c +15 "$data/textures/grass.bmp"; } > "$out/bitmap/offset-past-end"
printf "BM$(le32 38)$(le32 0)$(le32 32)$(le32 12)$(le16 2)$(le16 1)$(le16 1)$(le16 24)\\xff\\x00\\x00\\x00\\xff\\x00\\x00\\x00" \
    > "$out/bitmap/core-2x1"

# --- font: the generated font and the pictures.
cp "$data/Font.bmp" "$out/font/generated"
cp "$out"/bitmap/* "$out/font/"

# --- sound: RIFF, WAVE, "fmt " and "data" chunks.
wav() {  # name channels rate bits data_bytes claimed_bytes
    local name=$1 ch=$2 rate=$3 bits=$4 bytes=$5 claimed=${6:-$5}
    local align=$((ch * bits / 8))
    {
        printf "RIFF$(le32 $((36 + claimed)))WAVEfmt $(le32 16)$(le16 1)$(le16 "$ch")$(le32 "$rate")"
        printf "$(le32 $((rate * align)))$(le16 $align)$(le16 "$bits")data$(le32 "$claimed")"
        filler "$bytes"
    } > "$out/sound/$name"
}
wav mono16 1 22050 16 64
wav stereo8 2 11025 8 48
wav stereo16 2 44100 16 96
wav overclaim 1 22050 16 16 1000000000
wav odd 1 22050 16 7
for rate in 0 1 7999 8000 96000 96001 4294967295; do
    wav "rate-$rate" 1 "$rate" 16 32
done
wav one-hertz-6k 1 1 16 6000
wav one-hertz-100k 1 1 16 100000
wav zero-channels 0 22050 16 32
wav three-channels 3 22050 16 36
wav bits-12 1 22050 12 32
wav bits-24 2 22050 24 48
# An odd-sized chunk before the samples, padded to an even size as RIFF wants.
{
    printf "RIFF$(le32 64)WAVEfmt $(le32 16)$(le16 1)$(le16 1)$(le32 8000)$(le32 8000)$(le16 1)$(le16 8)"
    printf "LIST$(le32 3)abc\\x00data$(le32 16)"
    filler 16
} > "$out/sound/odd-chunk-first"
head -c 300 "$data/Sounds/fire.wav" > "$out/sound/fire-head"
head -c 200 "$data/textures/grass.bmp" > "$out/sound/bitmap"
cp "$out"/sound/* "$out/wave/"  # the Windows layer reads the same files
