#!/bin/sh
# Load bench of the game server as its own process: herdhop-server pinned to 4 cores (when the machine
# has 8 or more), herdhop-loadbench on the others, both on loopback. Prints req/s and p99 latency of
# User_Data and Game_End at 1, 4 and 16 connections, each as a ratio to /health.
#   bench/load/run.sh [SECONDS_PER_MEASUREMENT] [full|normal]      (defaults: 3 full)
set -eu
cd "$(dirname "$0")/../.."
BUILD="${HERDHOP_BUILD_DIR:-build/default}"
SECONDS_EACH="${1:-3}"
SYNC="${2:-full}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target herdhop-server herdhop-loadbench >/dev/null
SERVER="$BUILD/server/herdhop-server"
BENCH="$BUILD/bench/load/herdhop-loadbench"

TMP="$(mktemp -d)"
trap 'kill "$PID" 2>/dev/null || true; rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --write-package "$TMP/package" >/dev/null

CORES="$(nproc)"
PIN_SERVER=""
PIN_BENCH=""
if [ "$CORES" -ge 8 ] && command -v taskset >/dev/null 2>&1; then
    PIN_SERVER="taskset -c 0-3"
    PIN_BENCH="taskset -c 4-$((CORES - 1))"
    echo "server on cores 0-3, bench on cores 4-$((CORES - 1)); synchronous=$SYNC"
else
    echo "fewer than 8 cores: server and bench share the machine; synchronous=$SYNC"
fi
$PIN_SERVER "$SERVER" --listen 127.0.0.1:0 --db "$TMP/bench.db" --content "$TMP/package" --sync "$SYNC" \
    --access-log "$TMP/access.log" 2>"$TMP/server.err" &
PID=$!
PORT=""
i=0
while [ -z "$PORT" ] && [ $i -lt 100 ]; do
    PORT="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\) .*/\1/p' "$TMP/server.err")"
    i=$((i + 1))
    [ -n "$PORT" ] || sleep 0.1
done
if [ -z "$PORT" ]; then
    cat "$TMP/server.err" >&2
    exit 1
fi
$PIN_BENCH "$BENCH" --url "http://127.0.0.1:$PORT" --seconds "$SECONDS_EACH"
kill -TERM "$PID"
wait "$PID" || true
