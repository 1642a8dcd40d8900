#!/usr/bin/env bash
# Runs a test program on an Xvfb of its own with a window manager on it, as a player's
# desktop has one. Usage: under_wm.sh <build dir> <twm|openbox> <program> [arguments...]
set -uo pipefail
source "$(dirname "$0")/xgame.sh"
export QUORVEL_WM=$2
e2e_init "$1" "$(basename "$3")"
shift 2
start_xvfb
"$@"
