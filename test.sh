#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then Quorvel3D.exe cross-built for
# Windows and tested under Wine, then each fuzz target for a short run, then the release
# build, whose summary ends the output.
# The tests run on an Xvfb of their own, whatever DISPLAY says (see QUORVEL_TEST_DISPLAY).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quorvel_setup test
jobs=$(nproc)

# Our own X servers: one for the tests, and one for Wine, whose processes linger after a
# test and would hold keys on a display others use.
xvfb_pids=()
cleanup() {
    [ ${#xvfb_pids[@]} -gt 0 ] && kill "${xvfb_pids[@]}" 2>/dev/null
    [ -n "${results:-}" ] && rm -rf "$results"
    [ -n "${test_home:-}" ] && rm -rf "$test_home"
    true
}
trap cleanup EXIT
# The run has a home folder of its own: nothing it starts (Mesa's shader cache, Wine, the
# game) reads or writes the real one.
test_home=$(mktemp -d /tmp/quorvel-home.XXXXXX)
export HOME=$test_home
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
start_xvfb() {  # sets xvfb_display
    local fd pid
    exec {fd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null & echo "pid $!"; wait)
    read -r _ pid <&"$fd"
    read -r xvfb_display <&"$fd"
    xvfb_pids+=("$pid")
}
# The tests move the pointer and take the keyboard: never the caller's desktop's, unless
# QUORVEL_TEST_DISPLAY=caller asks for the caller's display on purpose.
case "${QUORVEL_TEST_DISPLAY:-}" in
    "")
        unset WAYLAND_DISPLAY
        start_xvfb
        export DISPLAY=":$xvfb_display" ;;
    caller)
        [ -n "${DISPLAY:-}" ] || { echo "test.sh: QUORVEL_TEST_DISPLAY=caller, but DISPLAY is not set" >&2; exit 1; } ;;
    *)
        echo "test.sh: QUORVEL_TEST_DISPLAY is \"$QUORVEL_TEST_DISPLAY\"; leave it unset, or set it to caller" >&2
        exit 1 ;;
esac
start_xvfb
wine_display=":$xvfb_display"

# QUORVEL_STARVE=<stopped ms>/<running ms>, e.g. 100/20: only the display, sound and
# end-to-end tests of the release build, the whole run stopped and let run in turn
# (tools/starve), as an overloaded machine runs a process; nothing else is built or run.
if [ -n "${QUORVEL_STARVE:-}" ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=ON > /dev/null
    cmake --build build --parallel "$jobs"
    build/tools/starve/starve "$QUORVEL_STARVE" \
        ctest --test-dir build -L '^(platform|gl|e2e)$' --output-on-failure --timeout 3000
    exit
fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF > /dev/null
cmake --build build-asan --parallel "$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=ON > /dev/null
cmake --build build --parallel "$jobs"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=OFF > /dev/null
DISPLAY=$wine_display cmake --build build-win --parallel "$jobs"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF > /dev/null
cmake --build build-fuzz --parallel "$jobs"

# Every build's tests run, each build's results go to a JUnit file, and the run ends with
# the failed tests by name and one line for all four. It fails on any failure, and on any
# skip that tests/expected_skips.txt does not list: a skipped test did not test anything.
results=$(mktemp -d /tmp/quorvel-results.XXXXXX)
status=0
run_tests() {  # <build folder>
    ctest --test-dir "$1" --output-on-failure --parallel "$jobs" --timeout 300 --output-junit "$results/$1.xml" || status=1
}
run_tests build-asan
DISPLAY=$wine_display run_tests build-win
run_tests build-fuzz
run_tests build

# The failed tests, each with its build, then one line for all four builds.
scripts/test_summary.sh "$results" tests/expected_skips.txt build-asan build-win build-fuzz build || status=1
exit $status
