#!/bin/bash
# Records bot runs (seeds 1..N in every theme, each in a fresh process) as replays, then measures a
# server that verifies runs under them (scripts/verifyload.py). Usage:
#   scripts/verifyload.sh [BUILD_DIR] [SEEDS] [WORKERS] [LEVELS] [DB]   (default build/ci, 24, 2, 1,4,16, a new
#   SQLite file; DB may be an empty PostgreSQL database, postgresql://...)
set -eu
build=${1:-build/ci}
seeds=${2:-24}
workers=${3:-2}
levels=${4:-1,4,16}
db=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/replays"
record() {
    local t=$1 s=$2 d="$work/r-t$1s$2"
    # At the real time: the server takes a replay only at a clock its run ticket can have met.
    "$build/apps/herdhop" --headless --bot --seed "$s" --theme "$t" --device-id "load-$t-$s" --data-dir "$d" \
        > "$d.line" 2> "$d.err"
    cp "$d/replays/last-1.hhr" "$work/replays/t$t-s$s.hhr"
    sqlite3 "$d/server.db" "SELECT char_id FROM runs LIMIT 1" > "$work/replays/char-$t" 2>/dev/null || true
}
export -f record; export build work
for t in 1 2 3 4; do for s in $(seq 1 "$seeds"); do echo "$t $s"; done; done | xargs -P3 -n2 bash -c 'record "$0" "$1"'
python3 - "$work/replays" <<'PY'
import json, os, sys
d = sys.argv[1]
json.dump({t: int(open(os.path.join(d, "char-%d" % t)).read().split()[0]) for t in (1, 2, 3, 4)},
          open(os.path.join(d, "chars.json"), "w"))
PY
python3 "$(dirname "$0")/verifyload.py" "$build/server/herdhop-server" "$work/replays" --levels "$levels" --workers "$workers" \
    ${db:+--db "$db"} ${VERIFYLOAD_WHY:+--why}
