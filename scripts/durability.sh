#!/bin/sh
# Kills the game server with SIGKILL in the middle of a burst of Game_End requests, restarts it on the
# same database, and checks that every acknowledged run is stored and that the database passes its
# integrity check; rounds alternate synchronous=FULL and NORMAL. Prints the figures of each round.
#   scripts/durability.sh [ROUNDS] [WRITES_BEFORE_EACH_KILL]     (defaults: 10 and 5000)
set -eu
cd "$(dirname "$0")/.."
BUILD="${HERDHOP_BUILD_DIR:-build/default}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target test_server herdhop-server
HERDHOP_DURABILITY_ROUNDS="${1:-10}" HERDHOP_DURABILITY_WRITES="${2:-5000}" \
    "$BUILD/tests/test_server" --gtest_filter='Durability.*'
