#!/bin/sh
# The WAL under sustained writes: herdhop-server (synchronous=FULL, its defaults but the limits off)
# takes Game_End on 16 connections for SECONDS while the size of its WAL file is sampled every
# second. Prints the largest and the last size beside the database's (must stay under 64 MB).
#   bench/load/wal.sh [SECONDS] [CONNECTIONS]      (defaults: 120 16)
set -eu
cd "$(dirname "$0")/../.."
BUILD="${HERDHOP_BUILD_DIR:-build/default}"
SECONDS_RUN="${1:-120}"
CONNS="${2:-16}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target herdhop-server herdhop-loadbench >/dev/null
TMP="$(mktemp -d)"
PID=""
SAMPLER=""
trap '[ -z "$SAMPLER" ] || kill "$SAMPLER" 2>/dev/null || true; [ -z "$PID" ] || kill "$PID" 2>/dev/null || true; rm -rf "$TMP"' EXIT INT TERM
"$BUILD/bench/load/herdhop-loadbench" --write-package "$TMP/package" >/dev/null
: >"$TMP/server.err"
"$BUILD/server/herdhop-server" --listen 127.0.0.1:0 --db "$TMP/wal.db" --content "$TMP/package" --no-limits \
    --access-log /dev/null 2>"$TMP/server.err" &
PID=$!
PORT=""
i=0
while [ -z "$PORT" ] && [ $i -lt 100 ]; do
    PORT="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\) .*/\1/p' "$TMP/server.err")"
    i=$((i + 1))
    [ -n "$PORT" ] || sleep 0.1
done
[ -n "$PORT" ] || { cat "$TMP/server.err" >&2; exit 1; }
(
    while :; do
        stat -c %s "$TMP/wal.db-wal" 2>/dev/null || echo 0
        sleep 1
    done
) >"$TMP/wal-sizes" &
SAMPLER=$!
"$BUILD/bench/load/herdhop-loadbench" --url "http://127.0.0.1:$PORT" --only Game_End --skip-health \
    --connections "$CONNS" --seconds "$SECONDS_RUN"
kill "$SAMPLER"
SAMPLER=""
MAX="$(sort -n "$TMP/wal-sizes" | tail -1)"
LAST="$(tail -1 "$TMP/wal-sizes")"
DB="$(stat -c %s "$TMP/wal.db")"
RUNS="$(sqlite3 "$TMP/wal.db" 'SELECT COUNT(*) FROM runs' 2>/dev/null || echo '?')"
echo "wal: ${SECONDS_RUN} s of Game_End on $CONNS connections: $RUNS runs; WAL largest $((MAX / 1048576)) MB ($MAX bytes), last $((LAST / 1048576)) MB; database $((DB / 1048576)) MB"
kill -TERM "$PID"
wait "$PID" || true
PID=""
[ "$MAX" -lt 67108864 ]
