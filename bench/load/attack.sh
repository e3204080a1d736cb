#!/bin/sh
# Repeatable attacks on herdhop-server with its default settings, each on a fresh server and database,
# with the figures the server must hold to:
#   slow      500 slowloris clients and 2,000 idle keep-alive connections held for SECONDS while
#             /health is probed on new connections (p99 under 50 ms, no failed probe)
#   upload    four 256 MB chunked uploads at once (413 each, server RSS under 100 MB)
#   mint      the richest possible run reported back to back for 60 s (stopped after the first)
#   accounts  new accounts from one address for 10 s (capped at 30 an hour)
#   bench/load/attack.sh [all|slow|upload|mint|accounts] [SECONDS]      (defaults: all 20)
set -eu
cd "$(dirname "$0")/../.."
BUILD="${HERDHOP_BUILD_DIR:-build/default}"
WHAT="${1:-all}"
SECONDS_SLOW="${2:-20}"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake --preset default >/dev/null
fi
cmake --build "$BUILD" --target herdhop-server herdhop-attack herdhop-loadbench >/dev/null
SERVER="$BUILD/server/herdhop-server"
ATTACK="$BUILD/bench/load/herdhop-attack"
TMP="$(mktemp -d)"
PID=""
trap '[ -z "$PID" ] || kill "$PID" 2>/dev/null || true; rm -rf "$TMP"' EXIT INT TERM
"$BUILD/bench/load/herdhop-loadbench" --write-package "$TMP/package" >/dev/null

start_server() {
    rm -f "$TMP"/attack.db*
    : >"$TMP/server.err"
    "$SERVER" --listen 127.0.0.1:0 --db "$TMP/attack.db" --content "$TMP/package" --access-log "$TMP/access.log" \
        "$@" 2>"$TMP/server.err" &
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
}
stop_server() {
    kill -TERM "$PID"
    wait "$PID" || true
    PID=""
}

status=0
run() {
    start_server
    "$ATTACK" --port "$PORT" "$@" || status=1
    stop_server
}
case "$WHAT" in all|slow) run slow --slowloris 500 --idle 2000 --seconds "$SECONDS_SLOW" ;; esac
case "$WHAT" in all|upload)
    start_server
    "$ATTACK" --port "$PORT" upload --count 4 --size-mb 256 --pid "$PID" || status=1
    stop_server ;;
esac
case "$WHAT" in all|mint) run mint --seconds 60 ;; esac
case "$WHAT" in all|accounts) run accounts --seconds 10 ;; esac
exit $status
