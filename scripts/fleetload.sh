#!/bin/sh
# Load of the fleet beside a single SQLite server, in one run of the machine: herdhop-loadbench
# (User_Data and Game_End at 1, 4, 16 and 64 connections, each beside /health, the HTTP stack's
# hello-world) against
#   1. one herdhop-server on a SQLite file (synchronous=FULL),
#   2. the PostgreSQL fleet of MAX instances through haproxy,
# then Game_End and User_Data at 64 connections through haproxy with 1, 2, 4 ... MAX instances.
#   scripts/fleetload.sh [SECONDS_PER_MEASUREMENT] [MAX_INSTANCES]      (defaults: 3 and 4)
set -eu
cd "$(dirname "$0")/.."
SECS="${1:-3}"
MAX="${2:-4}"
BUILD="${HERDHOP_BUILD_DIR:-build/ci}"
SERVER="$BUILD/server/herdhop-server"
BENCH="$BUILD/server/bench-load/herdhop-loadbench"
TMP="$(mktemp -d)"
chmod 755 "$TMP"  # the fleet's PostgreSQL runs as another user under root
export HERDHOP_FLEET_DIR="$TMP/fleet" HERDHOP_FLEET_PORT="${HERDHOP_FLEET_PORT:-8500}"
PID=""
trap '[ -z "$PID" ] || kill "$PID" 2>/dev/null; scripts/fleet.sh stop >/dev/null 2>&1 || true; rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --write-package "$TMP/package" >/dev/null
export HERDHOP_CONTENT="$TMP/package"
# Copies of one account's requests at once and runs back to back are what the rate limits and the run
# pace check refuse; these measurements are of the storage under them.
export HERDHOP_SERVER_ARGS="--no-limits"
echo "machine: $(nproc) cores; every process shares them"

"$SERVER" --no-limits --listen 127.0.0.1:0 --db "$TMP/single.db" --content "$TMP/package" --access-log "$TMP/access.log" \
    2>"$TMP/server.err" &
PID=$!
PORT=""
while [ -z "$PORT" ]; do
    PORT="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\) .*/\1/p' "$TMP/server.err")"
    [ -n "$PORT" ] || sleep 0.1
done
echo "== one server, SQLite"
"$BENCH" --url "http://127.0.0.1:$PORT" --seconds "$SECS" --connections 1 4 16 64
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""

echo "== fleet: $MAX instances, PostgreSQL, haproxy"
scripts/fleet.sh start "$MAX" >/dev/null
"$BENCH" --url "http://127.0.0.1:$HERDHOP_FLEET_PORT" --seconds "$SECS" --connections 1 4 16 64
scripts/fleet.sh stop >/dev/null

n=1
while [ $n -le "$MAX" ]; do
    echo "== fleet: $n instance(s), 64 connections"
    scripts/fleet.sh clean >/dev/null
    scripts/fleet.sh start "$n" >/dev/null
    "$BENCH" --url "http://127.0.0.1:$HERDHOP_FLEET_PORT" --seconds "$SECS" --connections 64
    scripts/fleet.sh stop >/dev/null
    n=$((n * 2))
done
