#!/bin/sh
# Installs what is missing, builds, and runs the game. Extra arguments go to the game,
# e.g. ./run.sh --headless --frames 600 --dump -
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target herdhop
if [ "$#" -eq 0 ]; then
    # No window front end in this build yet: show ten seconds of the game headless.
    set -- --headless --frames 600 --dump -
fi
exec ./build/default/apps/herdhop "$@"
