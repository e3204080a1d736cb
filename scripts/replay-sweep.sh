#!/bin/bash
# Determinism sweep: for seeds 1..N in every theme, a live bot session of several runs is
# recorded, then every run of it is played again from its replay file in a fresh process (a fresh
# data folder and embedded server): each run's JSON line must be the live one, and the last run's
# end-of-session dump the live dump. Runs after the first start from the lobby the runs before
# them left, which their replays re-create. Then the same sessions are played against one
# herdhop-server with --verify-runs (each from a new account): the game posts each run's replay,
# the server plays it again, and every run must be stored as verified. Usage:
#   scripts/replay-sweep.sh [HERDHOP_BINARY] [SEEDS] [RUNS]  (default build/ci/apps/herdhop, 20, 3)
set -u
bin=${1:-build/ci/apps/herdhop}
server_bin=${HERDHOP_SERVER:-$(dirname "$bin")/../server/herdhop-server}
seeds=${2:-20}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
one() {
    local t=$1 s=$2 d="$work/t$1s$2"
    mkdir -p "$d/live"
    local now="2024-05-01 09:00:00"
    "$bin" --headless --bot --runs "$runs" --seed "$s" --theme "$t" --device-id sweep --data-dir "$d/live" --now "$now" \
        --dump "$d/live.json" > "$d/live.lines" 2>"$d/live.err" || { echo "t$t s$s: live session failed"; return 1; }
    local i
    for i in $(seq 1 "$runs"); do
        # last-1 is the newest run: the session's last line.
        local want
        want=$(sed -n "$((runs - i + 1))p" "$d/live.lines")
        mkdir -p "$d/again$i"
        "$bin" --headless --replay "$d/live/replays/last-$i.hhr" --device-id sweep --data-dir "$d/again$i" --now "$now" \
            --dump "$d/again$i.json" > "$d/again$i.line" 2>"$d/again$i.err" ||
            { echo "t$t s$s run $((runs - i + 1)): replay failed: $(cat "$d/again$i.err")"; return 1; }
        if [ "$want" != "$(cat "$d/again$i.line")" ]; then
            echo "t$t s$s run $((runs - i + 1)): lines differ"; echo "  live:   $want"; echo "  replay: $(cat "$d/again$i.line")"
            return 1
        fi
    done
    # The simulation's part of the dumps (the server picks its quests at random, so the user
    # record's quest list and what was sent about it are its own).
    python3 - "$d/live.json" "$d/again1.json" <<'PY' || { echo "t$t s$s: dumps differ"; return 1; }
import json, sys
a, b = (json.load(open(p)) for p in sys.argv[1:3])
keys = ["frame", "time", "game", "scenes", "rider", "hud", "popup", "world"]
bad = [k for k in keys if a.get(k) != b.get(k)]
if bad:
    print("differs in", bad)
    sys.exit(1)
PY
}
export -f one; export bin work runs
for t in 1 2 3 4; do for s in $(seq 1 "$seeds"); do echo "$t $s"; done; done |
    xargs -P3 -n2 bash -c 'one "$0" "$1"' || fail=1
if [ $fail -eq 0 ]; then
    echo "replay sweep: $((seeds * 4)) sessions of $runs runs, every run live and replayed identical"
else
    echo "replay sweep: FAILED"; exit 1
fi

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
    local t=$1 s=$2 d="$work/srv-t$1s$2" url="http://127.0.0.1:$port/" dev="sweep-$1-$2"
    mkdir -p "$d"
    # The bot puts on the theme's first character without buying it, and the server takes a run
    # only with a character the account owns: the account comes up first and is given it.
    # Against a server the game keeps the real time: the server holds a replay's clock to its tickets.
    "$bin" --headless --frames 120 --device-id "$dev" --data-dir "$d" --server "$url" \
        > /dev/null 2> "$d/err" || { echo "t$t s$s: the account did not come up: $(tail -3 "$d/err")"; return 1; }
    sqlite3 -cmd ".timeout 5000" "$work/verify.db" "INSERT OR IGNORE INTO owned_characters (account_id, char_id)
        SELECT id, $(((t - 1) * 4)) FROM accounts WHERE user_code = '$dev'" > /dev/null || return 1
    "$bin" --headless --bot --runs "$runs" --seed "$s" --theme "$t" --device-id "$dev" --data-dir "$d" --server "$url" \
        > "$d/line" 2> "$d/err" || { echo "t$t s$s: session against the server failed: $(tail -3 "$d/err")"; return 1; }
}
export -f served; export port
for t in 1 2 3 4; do for s in $(seq 1 "$seeds"); do echo "$t $s"; done; done |
    xargs -P3 -n2 bash -c 'served "$0" "$1"' || fail=1
total=$((seeds * 4 * runs))
stored=$(sqlite3 "$work/verify.db" "SELECT COUNT(*) FROM runs")
proved=$(sqlite3 "$work/verify.db" "SELECT COUNT(*) FROM verified_replays WHERE run_id IS NOT NULL")
if [ $fail -eq 0 ] && [ "$stored" = "$total" ] && [ "$proved" = "$stored" ]; then
    echo "replay sweep: $stored runs against herdhop-server --verify-runs, all verified"
else
    echo "replay sweep: on the server $stored runs stored, $proved verified, of $total: FAILED"; exit 1
fi
