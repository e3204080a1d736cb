#!/bin/sh
# The races of scripts/race.py (50 copies of each paying or spending command of one account, released
# at once) on a single SQLite server, then on a PostgreSQL fleet of N instances behind haproxy.
#   scripts/race.sh [COPIES] [INSTANCES]         (defaults: 50 and 2)
set -eu
cd "$(dirname "$0")/.."
COPIES="${1:-50}"
N="${2:-2}"
BUILD="${HERDHOP_BUILD_DIR:-build/ci}"
SERVER="$BUILD/server/herdhop-server"
BENCH="$BUILD/server/bench-load/herdhop-loadbench"
TMP="$(mktemp -d)"
chmod 755 "$TMP"  # the fleet's PostgreSQL runs as another user under root
export HERDHOP_FLEET_DIR="$TMP/fleet" HERDHOP_FLEET_PORT="${HERDHOP_FLEET_PORT:-8700}"
PID=""
cleanup() {
    [ -z "$PID" ] || kill "$PID" 2>/dev/null || true
    scripts/fleet.sh stop >/dev/null 2>&1 || true
    rm -rf "$TMP"
}
trap cleanup EXIT INT TERM
"$BENCH" --write-package "$TMP/package" >/dev/null
export HERDHOP_CONTENT="$TMP/package"
# Copies of one account's requests at once and runs back to back are what the rate limits and the run
# pace check refuse; these measurements are of the storage under them.
export HERDHOP_SERVER_ARGS="--no-limits"
status=0

"$SERVER" --no-limits --listen 127.0.0.1:0 --db "$TMP/race.db" --content "$TMP/package" --access-log "$TMP/access.log" \
    2>"$TMP/server.err" &
PID=$!
PORT=""
while [ -z "$PORT" ]; do
    PORT="$(sed -n 's/.*listening on [^ ]*:\([0-9][0-9]*\) .*/\1/p' "$TMP/server.err")"
    [ -n "$PORT" ] || sleep 0.1
done
echo "== SQLite, one server, $COPIES copies each"
python3 scripts/race.py "http://127.0.0.1:$PORT" --copies "$COPIES" --tag sqlite \
    --sql "sqlite3 -cmd '.timeout 5000' $TMP/race.db" || status=1
kill "$PID"
wait "$PID" 2>/dev/null || true
PID=""

echo "== PostgreSQL, $N instances behind haproxy, $COPIES copies each"
scripts/fleet.sh start "$N" >/dev/null
python3 scripts/race.py "http://127.0.0.1:$HERDHOP_FLEET_PORT" --copies "$COPIES" --tag fleet \
    --sql "scripts/fleet.sh psql -tA -c" || status=1

echo "== the account limit (default settings) on the same fleet: one account, requests one after the other"
scripts/fleet.sh stop >/dev/null
HERDHOP_SERVER_ARGS="" scripts/fleet.sh start "$N" >/dev/null
python3 scripts/limitcheck.py "http://127.0.0.1:$HERDHOP_FLEET_PORT" --requests 200
exit $status
