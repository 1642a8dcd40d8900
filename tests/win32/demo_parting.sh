#!/usr/bin/env bash
# The scripted 60 s match with 15 bots recorded on Linux and replayed under Wine, then
# recorded under Wine and replayed on Linux; each replay prints the second at which it
# parts from its recording (the two round some maths functions differently), or that it
# matched to the end:
#   demo_parting.sh <Linux build folder> <cross build folder>
# Fails when either test program is missing or cannot record or read the demo.
set -uo pipefail
linux=$(cd "${1:?usage: demo_parting.sh <Linux build> <cross build>}" && pwd) || exit 1
cross=$(cd "${2:?usage: demo_parting.sh <Linux build> <cross build>}" && pwd) || exit 1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "demo_parting: FAILED: $*" >&2; exit 1; }
[ -x "$linux/tests/unit_tests" ] || fail "$linux/tests/unit_tests is missing: build the Linux build with its tests first"
[ -f "$cross/tests/unit_tests.exe" ] || fail "$cross/tests/unit_tests.exe is missing: build first"

work=$(mktemp -d /tmp/quorvel-demo-parting.XXXXXX)
trap 'rm -rf "$work"' EXIT
test=DemoAcrossPlatforms.SixtySecondsOfFifteenBotsReplayAsRecorded
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }
parting() {  # <log>: the replay's line
    grep -m1 '^replay of a demo recorded elsewhere: ' "$1" | sed 's/^replay of a demo recorded elsewhere: //'
}

QUORVEL_DEMO_RECORD=$work/linux.dem "$linux/tests/unit_tests" --gtest_filter=$test > "$work/linux.log" 2>&1 ||
    { cat "$work/linux.log"; fail "the Linux unit tests did not record the match"; }
QUORVEL_DEMO_REPLAY=$(windows_path "$work/linux.dem") QUORVEL_DEMO_RECORD=$(windows_path "$work/wine.dem") \
    "$here/wine_run.sh" "$cross/tests/unit_tests.exe" --gtest_filter=$test > "$work/wine.log" 2>&1 ||
    { cat "$work/wine.log"; fail "under Wine the demo recorded on Linux was not read, or the match not recorded"; }
[ -n "$(parting "$work/wine.log")" ] || { cat "$work/wine.log"; fail "under Wine no replay of the Linux demo"; }
echo "demo_parting: recorded on Linux, replayed under Wine: $(parting "$work/wine.log")"
QUORVEL_DEMO_REPLAY=$work/wine.dem "$linux/tests/unit_tests" --gtest_filter=$test > "$work/linux.log" 2>&1 ||
    { cat "$work/linux.log"; fail "on Linux the demo recorded under Wine was not read"; }
[ -n "$(parting "$work/linux.log")" ] || { cat "$work/linux.log"; fail "on Linux no replay of the Wine demo"; }
echo "demo_parting: recorded under Wine, replayed on Linux: $(parting "$work/linux.log")"
