#!/bin/sh
# Installs what is missing, builds, and runs the game. Extra arguments go to the game,
# e.g. ./run.sh --headless --frames 600 --dump -
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target herdhop
exec ./build/default/apps/herdhop "$@"
