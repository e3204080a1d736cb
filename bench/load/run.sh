#!/bin/sh
# Load bench of the game server as its own process: herdhop-server pinned to 4 cores (when the machine
# has 8 or more), herdhop-loadbench on the others, both on loopback, in one run with herdhop-hello (a
# hello-world on the same HTTP layer, pinned alike). Prints req/s, p50 and p99 latency of hello,
# /health, User_Data and Game_End at 1, 4, 16 and 64 connections (the rate limits are off).
#   bench/load/run.sh [SECONDS_PER_MEASUREMENT] [full|normal]      (defaults: 3 full)
set -eu
cd "$(dirname "$0")/../.."
BUILD="${HERDHOP_BUILD_DIR:-build/default}"
SECONDS_EACH="${1:-3}"
SYNC="${2:-full}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target herdhop-server herdhop-loadbench herdhop-hello >/dev/null
SERVER="$BUILD/server/herdhop-server"
BENCH="$BUILD/bench/load/herdhop-loadbench"

TMP="$(mktemp -d)"
PID=""
HELLO=""
trap '[ -z "$PID" ] || kill "$PID" 2>/dev/null || true; [ -z "$HELLO" ] || kill "$HELLO" 2>/dev/null || true; rm -rf "$TMP"' EXIT INT TERM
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
: >"$TMP/server.err"
: >"$TMP/hello.err"
$PIN_SERVER "$SERVER" --listen 127.0.0.1:0 --db "$TMP/bench.db" --content "$TMP/package" --sync "$SYNC" \
    --no-limits --access-log "$TMP/access.log" 2>"$TMP/server.err" &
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
$PIN_SERVER "$BUILD/bench/load/herdhop-hello" --port 0 2>"$TMP/hello.err" &
HELLO=$!
HELLO_PORT=""
i=0
while [ -z "$HELLO_PORT" ] && [ $i -lt 100 ]; do
    HELLO_PORT="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\).*/\1/p' "$TMP/hello.err")"
    i=$((i + 1))
    [ -n "$HELLO_PORT" ] || sleep 0.1
done
$PIN_BENCH "$BENCH" --url "http://127.0.0.1:$PORT" --hello-url "http://127.0.0.1:$HELLO_PORT" --seconds "$SECONDS_EACH"
kill -TERM "$HELLO"
wait "$HELLO" || true
HELLO=""
kill -TERM "$PID"
wait "$PID" || true
