#!/bin/bash
# Determinism sweep: for seeds 1..N in every theme, a live bot run is recorded, then played again
# from its replay file in a fresh process (a fresh data folder and embedded server); the run's
# JSON line and the whole end-of-run dump must be identical. Then the same runs are played against
# one herdhop-server with --verify-runs (each from a new account): the game posts each replay, the
# server plays it again, and every run must be stored as verified. Usage:
#   scripts/replay-sweep.sh [HERDHOP_BINARY] [SEEDS]     (default build/ci/apps/herdhop, 20)
set -u
bin=${1:-build/ci/apps/herdhop}
server_bin=${HERDHOP_SERVER:-$(dirname "$bin")/../server/herdhop-server}
seeds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
one() {
    local t=$1 s=$2 d="$work/t$1s$2"
    mkdir -p "$d/live" "$d/again"
    local now="2024-05-01 09:00:00"
    "$bin" --headless --bot --seed "$s" --theme "$t" --device-id sweep --data-dir "$d/live" --now "$now" \
        --dump "$d/live.json" > "$d/live.line" 2>"$d/live.err" || { echo "t$t s$s: live run failed"; return 1; }
    "$bin" --headless --replay "$d/live/replays/last-1.hhr" --device-id sweep --data-dir "$d/again" --now "$now" \
        --dump "$d/again.json" > "$d/again.line" 2>"$d/again.err" || { echo "t$t s$s: replay failed: $(cat "$d/again.err")"; return 1; }
    if ! cmp -s "$d/live.line" "$d/again.line"; then echo "t$t s$s: lines differ"; diff "$d/live.line" "$d/again.line"; return 1; fi
    # The simulation's part of the dumps (the server picks its quests at random, so the user
    # record's quest list and what was sent about it are its own).
    python3 - "$d/live.json" "$d/again.json" <<'PY' || { echo "t$t s$s: dumps differ"; return 1; }
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:3])
keys = ["frame", "time", "game", "scenes", "rider", "hud", "popup", "world"]
bad = [k for k in keys if a.get(k) != b.get(k)]
if bad:
    print("differs in", bad)
    sys.exit(1)
PY
}
export -f one; export bin work
for t in 1 2 3 4; do for s in $(seq 1 "$seeds"); do echo "$t $s"; done; done |
    xargs -P3 -n2 bash -c 'one "$0" "$1"' || fail=1
if [ $fail -eq 0 ]; then echo "replay sweep: $((seeds * 4)) runs, live and replayed identical"; else echo "replay sweep: FAILED"; exit 1; fi

# On the server: every run verified and stored.
"$server_bin" --listen 127.0.0.1:0 --db "$work/verify.db" --verify-runs --no-limits --access-log "$work/access.log" \
    2> "$work/server.err" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null; rm -rf "$work"' EXIT
port=""
for _ in $(seq 1 100); do
    port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/server.err")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "replay sweep: the server did not start: $(cat "$work/server.err")"; exit 1; }
served() {
    local t=$1 s=$2 d="$work/srv-t$1s$2"
    mkdir -p "$d"
    "$bin" --headless --bot --seed "$s" --theme "$t" --device-id "sweep-$t-$s" --data-dir "$d" --server "http://127.0.0.1:$port/" \
        --now "2024-05-01 09:00:00" > "$d/line" 2> "$d/err" || { echo "t$t s$s: run against the server failed: $(tail -3 "$d/err")"; return 1; }
}
export -f served; export port
for t in 1 2 3 4; do for s in $(seq 1 "$seeds"); do echo "$t $s"; done; done |
    xargs -P3 -n2 bash -c 'served "$0" "$1"' || fail=1
runs=$(sqlite3 "$work/verify.db" "SELECT COUNT(*) FROM runs")
proved=$(sqlite3 "$work/verify.db" "SELECT COUNT(*) FROM verified_replays WHERE run_id IS NOT NULL")
if [ $fail -eq 0 ] && [ "$runs" = "$((seeds * 4))" ] && [ "$proved" = "$runs" ]; then
    echo "replay sweep: $runs runs against herdhop-server --verify-runs, all verified"
else
    echo "replay sweep: on the server $runs runs stored, $proved verified, of $((seeds * 4)): FAILED"; exit 1
fi
