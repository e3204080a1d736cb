#!/bin/sh
# Installs what is missing, builds, and runs the game. Extra arguments go to the game,
# e.g. ./run.sh --headless --frames 600 --dump -
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh >&2
cmake --preset default >/dev/null
# Build output goes to stderr, so that the game's own output (a dump to -, the bot's lines) stays clean.
cmake --build --preset default --target herdhop >&2
if [ "$#" -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    # No display to open a window on: show ten seconds of the game headless instead.
    echo "run.sh: no display found; running 10 s headless (pass --headless or other flags to choose)" >&2
    set -- --headless --frames 600 --dump -
fi
exec ./build/default/apps/herdhop "$@"
