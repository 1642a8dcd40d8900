#!/usr/bin/env bash
# Runs the game (or the dedicated server) and sends it SIGTERM a delay after it first catches
# that signal, as its libraries are still being initialised or a little later; ends with the
# program's status.
# Usage: term_when_caught.sh <program> [arguments...] (QUORVEL_END_DELAY: seconds, 0 at once;
# the wall clock in nanoseconds just before the signal goes to the file QUORVEL_END_STAMP
# names; QUORVEL_END_SIGNAL: another signal to send, which the program catches with SIGTERM).
# It looks with the shell's own commands only, many times a millisecond: the program catches
# the signal a millisecond or two before its own code runs.
"$@" &
game=$!
trap 'kill -TERM "$game"; wait "$game"; exit' TERM

# The program, no longer the shell that starts it, catches SIGTERM (15, bit 14 of the mask).
catches_term() {
    local key mask
    [ "/proc/$game/exe" -ef "$1" ] || return 1
    while read -r key mask; do
        [ "$key" = SigCgt: ] && { (( (0x$mask >> 14) & 1 )); return; }
    done < "/proc/$game/status"
    return 1
} 2> /dev/null

give_up=$(( ${EPOCHREALTIME/./} + 10000000 ))
until catches_term "$1"; do
    (( ${EPOCHREALTIME/./} < give_up )) || { echo "term_when_caught.sh: SIGTERM is never caught" >&2; break; }
done
[ "${QUORVEL_END_DELAY:-0}" = 0 ] || sleep "$QUORVEL_END_DELAY"
date +%s%N > "$QUORVEL_END_STAMP"
kill -"${QUORVEL_END_SIGNAL:-TERM}" "$game"
wait "$game"
