#!/bin/sh
# Faults under load on a PostgreSQL fleet: scripts/faultload.py posts run results through the load
# balancer (16 accounts, each write acknowledged or not, every acknowledged one logged) while
#   1. one instance is killed with SIGKILL and started again,
#   2. every instance in turn is killed with SIGKILL and started again,
#   3. PostgreSQL is restarted (fast shutdown: every open connection is cut).
# After each, every acknowledged write must be stored. Prints acknowledged / lost / errors per fault.
#   scripts/faults.sh [INSTANCES] [SECONDS_PER_FAULT]          (defaults: 3 and 12)
set -eu
cd "$(dirname "$0")/.."
N="${1:-3}"
SECS="${2:-12}"
BUILD="${HERDHOP_BUILD_DIR:-build/ci}"
BENCH="$BUILD/server/bench-load/herdhop-loadbench"
TMP="$(mktemp -d)"
chmod 755 "$TMP"  # the fleet's PostgreSQL runs as another user under root
export HERDHOP_FLEET_DIR="$TMP/fleet" HERDHOP_FLEET_PORT="${HERDHOP_FLEET_PORT:-8600}"
trap 'scripts/fleet.sh stop >/dev/null 2>&1 || true; rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --write-package "$TMP/package" >/dev/null
export HERDHOP_CONTENT="$TMP/package"
# Copies of one account's requests at once and runs back to back are what the rate limits and the run
# pace check refuse; these measurements are of the storage under them.
export HERDHOP_SERVER_ARGS="--no-limits"
scripts/fleet.sh start "$N"
URL="http://127.0.0.1:$HERDHOP_FLEET_PORT"
SQL="scripts/fleet.sh psql -tA -F | -c"
status=0

load() {  # tag: runs the load in the background
    python3 scripts/faultload.py "$URL" --sql "$SQL" --seconds "$SECS" --tag "$1" >"$TMP/$1.out" 2>&1 &
    LOAD=$!
}
finish() {  # name
    wait "$LOAD" || status=1
    printf '%-40s %s\n' "$1:" "$(cat "$TMP/$2.out")"
}

load none
finish "no fault" none

load one
sleep 3
scripts/fleet.sh kill 1
sleep 3
scripts/fleet.sh revive 1
finish "kill -9 of instance 1" one

load each
sleep 2
i=1
while [ $i -le "$N" ]; do
    scripts/fleet.sh kill $i
    sleep 1.5
    scripts/fleet.sh revive $i
    sleep 1
    i=$((i + 1))
done
finish "kill -9 of every instance in turn" each

load db
sleep 3
scripts/fleet.sh restart-db
finish "restart of PostgreSQL" db

for i in $(seq 1 "$N"); do
    printf 'instance %d: ' "$i"
    curl -s "http://127.0.0.1:$((HERDHOP_FLEET_PORT + i))/metrics" | grep -E '^herdhop_storage_(retries|pool_waits)_total' | tr '\n' ' '
    echo
done
exit $status
