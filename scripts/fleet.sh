#!/bin/sh
# The game server as a fleet on this machine: one PostgreSQL cluster, N herdhop-server instances on
# loopback ports, and haproxy in front of them, checking each instance's /health every half second.
# Instances keep no state of their own, so any of them answers any request.
#
#   scripts/fleet.sh start [N]          start PostgreSQL, N instances (default 2) and the load balancer
#   scripts/fleet.sh stop               stop them all (and keep the database folder)
#   scripts/fleet.sh status             what runs, and the balancer's view of each instance
#   scripts/fleet.sh kill I             kill -9 instance I (1..N)
#   scripts/fleet.sh revive I           start instance I again
#   scripts/fleet.sh restart-db         restart PostgreSQL (fast shutdown: open connections are cut)
#   scripts/fleet.sh psql [ARGS...]     psql on the fleet's database
#   scripts/fleet.sh clean              stop, then remove the fleet's folder
#
# Settings (environment): HERDHOP_FLEET_DIR (default /tmp/herdhop-fleet), HERDHOP_FLEET_PORT (the
# balancer, default 8800; instances take the next N ports, PostgreSQL PORT+99), HERDHOP_BUILD_DIR
# (default build/ci), HERDHOP_CONTENT (packaged content; default the server's own), HERDHOP_DB_POOL
# (connections per instance, default 16), HERDHOP_THREADS (HTTP threads per instance, default 32;
# the balancer opens at most 4 fewer connections to each), HERDHOP_SERVER_ARGS (more flags for every
# instance, e.g. --no-limits).
#
# A game points at the fleet with `herdhop --server http://127.0.0.1:8800/`.
set -eu
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
DIR="${HERDHOP_FLEET_DIR:-/tmp/herdhop-fleet}"
PORT="${HERDHOP_FLEET_PORT:-8800}"
PGPORT=$((PORT + 99))
BUILD="${HERDHOP_BUILD_DIR:-build/ci}"
SERVER="$ROOT/$BUILD/server/herdhop-server"
POOL="${HERDHOP_DB_POOL:-16}"
THREADS="${HERDHOP_THREADS:-32}"
DB="postgresql://herdhop@127.0.0.1:$PGPORT/herdhop"

pg_bin() {
    if [ -n "${HERDHOP_PG_BINDIR:-}" ]; then echo "$HERDHOP_PG_BINDIR"; return; fi
    d="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
    if [ -z "$d" ]; then
        echo "fleet: PostgreSQL is not installed (scripts/deps.sh installs it)" >&2
        exit 1
    fi
    echo "$d"
}

# PostgreSQL refuses to run as root: under root it runs as the postgres system user.
as_pg() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# (Shell functions share the caller's variables: each keeps to names of its own.)
wait_health() {  # port, seconds
    wh=0
    while [ $wh -lt $(($2 * 10)) ]; do
        if curl -fsS -o /dev/null "http://127.0.0.1:$1/health" 2>/dev/null; then return 0; fi
        wh=$((wh + 1))
        sleep 0.1
    done
    return 1
}

start_db() {
    BIN="$(pg_bin)"
    mkdir -p "$DIR"
    if [ ! -d "$DIR/pg" ]; then
        mkdir -p "$DIR/pg"
        if [ "$(id -u)" -eq 0 ]; then
            chown postgres:postgres "$DIR/pg"
            as_pg test -w "$DIR/pg" ||
                { echo "fleet: user postgres cannot reach $DIR (its folders must be searchable)" >&2; exit 1; }
        fi
        as_pg "$BIN/initdb" -D "$DIR/pg" -U herdhop -A trust -E UTF8 --locale=C --no-instructions >"$DIR/initdb.log" 2>&1 ||
            { cat "$DIR/initdb.log" >&2; exit 1; }
    fi
    if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$DIR"; fi
    as_pg "$BIN/pg_ctl" -D "$DIR/pg" -l "$DIR/pg.log" -w -t 30 \
        -o "-p $PGPORT -k $DIR -c listen_addresses=127.0.0.1 -c max_connections=300" start >/dev/null
    as_pg "$BIN/psql" -h 127.0.0.1 -p "$PGPORT" -U herdhop -d postgres -tAc \
        "SELECT 1 FROM pg_database WHERE datname = 'herdhop'" | grep -q 1 ||
        as_pg "$BIN/createdb" -h 127.0.0.1 -p "$PGPORT" -U herdhop herdhop
}

start_instance() {  # index
    idx="$1"
    p=$((PORT + idx))
    set -- "$SERVER" --listen "127.0.0.1:$p" --db "$DB" --db-pool "$POOL" --access-log "$DIR/s$idx.access"
    if [ -n "${HERDHOP_CONTENT:-}" ]; then set -- "$@" --content "$HERDHOP_CONTENT"; fi
    set -- "$@" --threads "$THREADS" --trusted-proxy 127.0.0.1
    # shellcheck disable=SC2086
    if [ -n "${HERDHOP_SERVER_ARGS:-}" ]; then set -- "$@" $HERDHOP_SERVER_ARGS; fi
    nohup "$@" >"$DIR/s$idx.err" 2>&1 &
    echo $! >"$DIR/s$idx.pid"
    wait_health "$p" 20 || { echo "fleet: instance $idx did not answer /health:" >&2; cat "$DIR/s$idx.err" >&2; exit 1; }
}

write_lb() {  # count
    {
        echo "global"
        echo "    maxconn 4000"
        echo "defaults"
        echo "    mode http"
        echo "    timeout connect 2s"
        echo "    timeout client 60s"
        echo "    timeout server 60s"
        echo "    option http-keep-alive"
        # The instances count their limits per address by the client's address, not the balancer's.
        echo "    option forwardfor"
        # A request is resent elsewhere only when it never reached an instance; a request that did is
        # not replayed (it may have been applied).
        echo "    retries 3"
        echo "    option redispatch"
        echo "    timeout queue 10s"
        echo "frontend game"
        echo "    bind 127.0.0.1:$PORT"
        echo "    default_backend herd"
        echo "backend herd"
        echo "    balance roundrobin"
        echo "    option httpchk GET /health"
        echo "    http-check expect status 200"
        # The balancer sends each instance at most 4 requests fewer than it has threads to run them
        # and queues the rest itself: an instance is never flooded, and its health check is answered
        # at once.
        echo "    http-reuse always"
        echo "    default-server inter 500ms fastinter 200ms downinter 500ms fall 2 rise 1 maxconn $((THREADS - 4))"
        lb=1
        while [ $lb -le "$1" ]; do
            echo "    server s$lb 127.0.0.1:$((PORT + lb)) check"
            lb=$((lb + 1))
        done
        echo "frontend stats"
        echo "    bind 127.0.0.1:$((PORT + 98))"
        echo "    stats enable"
        echo "    stats uri /stats"
        echo "    stats show-legends"
    } >"$DIR/haproxy.cfg"
}

cmd="${1:-}"
case "$cmd" in
start)
    N="${2:-2}"
    [ -x "$SERVER" ] || { echo "fleet: no server at $SERVER (build it first)" >&2; exit 1; }
    command -v haproxy >/dev/null || { echo "fleet: haproxy is not installed (scripts/deps.sh)" >&2; exit 1; }
    if [ -f "$DIR/haproxy.pid" ] && kill -0 "$(cat "$DIR/haproxy.pid")" 2>/dev/null; then
        echo "fleet: already running (scripts/fleet.sh stop first)" >&2
        exit 1
    fi
    start_db
    echo "$N" >"$DIR/count"
    # The first instance migrates the schema; the others find it done.
    start_instance 1
    i=2
    while [ $i -le "$N" ]; do start_instance $i; i=$((i + 1)); done
    write_lb "$N"
    haproxy -f "$DIR/haproxy.cfg" -D -p "$DIR/haproxy.pid"
    wait_health "$PORT" 10
    echo "fleet: $N instances behind http://127.0.0.1:$PORT/ (database $DB, balancer stats http://127.0.0.1:$((PORT + 98))/stats)"
    ;;
stop | clean)
    if [ -f "$DIR/haproxy.pid" ]; then kill "$(cat "$DIR/haproxy.pid")" 2>/dev/null || true; rm -f "$DIR/haproxy.pid"; fi
    for f in "$DIR"/s*.pid; do
        [ -f "$f" ] || continue
        pid="$(cat "$f")"
        kill -TERM "$pid" 2>/dev/null || true
        i=0
        while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
        rm -f "$f"
    done
    if [ -f "$DIR/pg/postmaster.pid" ]; then as_pg "$(pg_bin)/pg_ctl" -D "$DIR/pg" -m fast -w stop >/dev/null || true; fi
    if [ "$cmd" = clean ]; then rm -rf "$DIR"; fi
    echo "fleet: stopped"
    ;;
status)
    [ -f "$DIR/count" ] || { echo "fleet: not started"; exit 0; }
    N="$(cat "$DIR/count")"
    i=1
    while [ $i -le "$N" ]; do
        if curl -fsS -o /dev/null "http://127.0.0.1:$((PORT + i))/health" 2>/dev/null; then s=up; else s=down; fi
        echo "instance $i on port $((PORT + i)): $s"
        i=$((i + 1))
    done
    as_pg "$(pg_bin)/pg_ctl" -D "$DIR/pg" status >/dev/null 2>&1 && echo "postgresql on port $PGPORT: up" ||
        echo "postgresql on port $PGPORT: down"
    ;;
kill)
    kill -KILL "$(cat "$DIR/s$2.pid")"
    ;;
revive)
    start_instance "$2"
    ;;
restart-db)
    as_pg "$(pg_bin)/pg_ctl" -D "$DIR/pg" -m fast -w restart -l "$DIR/pg.log" \
        -o "-p $PGPORT -k $DIR -c listen_addresses=127.0.0.1 -c max_connections=300" >/dev/null
    ;;
psql)
    shift
    as_pg "$(pg_bin)/psql" -h 127.0.0.1 -p "$PGPORT" -U herdhop -d herdhop "$@"
    ;;
*)
    sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
    [ -z "$cmd" ] || [ "$cmd" = "-h" ] || [ "$cmd" = "--help" ] || exit 2
    ;;
esac
