#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, then Quorvel3D.exe cross-built for
# Windows and tested under Wine, then each fuzz target for a short run, then the release
# build, whose summary ends the output.
# Without a display the tests get their own Xvfb.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quorvel_setup test
jobs=$(nproc)

# The display comes first: making Wine's prefix during the Windows build wants one too.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null & echo "pid $!"; wait)
    read -r _ xvfb_pid <&3
    read -r display <&3
    export DISPLAY=":$display"
fi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF > /dev/null
cmake --build build-asan --parallel "$jobs"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=ON -DQUORVEL_BENCH=ON > /dev/null
cmake --build build --parallel "$jobs"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=OFF > /dev/null
cmake --build build-win --parallel "$jobs"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF > /dev/null
cmake --build build-fuzz --parallel "$jobs"

ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 300
ctest --test-dir build-win --output-on-failure --parallel "$jobs" --timeout 300
ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs" --timeout 300
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 300
