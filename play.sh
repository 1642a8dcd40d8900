#!/usr/bin/env bash
# Installs what is missing, builds a release build into build/ and starts the game.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
quorvel_setup
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF > /dev/null
cmake --build build --parallel "$(nproc)" --target quorvel3d
exec ./build/quorvel3d
