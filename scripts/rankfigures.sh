#!/bin/sh
# Rank figures on PostgreSQL with PLAYERS ranked players (default 1,000,000): a one-instance fleet,
# players with best distances in theme 1, then scripts/rankload.py measures User_Data,
# Get_Ranking and a 1,000-friend Friends_Ranking of the top and of the last-ranked player.
#   scripts/rankfigures.sh [PLAYERS]
set -eu
cd "$(dirname "$0")/.."
PLAYERS="${1:-1000000}"
BUILD="${HERDHOP_BUILD_DIR:-build/ci}"
BENCH="$BUILD/server/bench-load/herdhop-loadbench"
TMP="$(mktemp -d)"
chmod 755 "$TMP"  # the fleet's PostgreSQL runs as another user under root
export HERDHOP_FLEET_DIR="$TMP/fleet" HERDHOP_FLEET_PORT="${HERDHOP_FLEET_PORT:-8400}"
trap 'scripts/fleet.sh stop >/dev/null 2>&1 || true; rm -rf "$TMP"' EXIT INT TERM
"$BENCH" --write-package "$TMP/package" >/dev/null
export HERDHOP_CONTENT="$TMP/package"
# Copies of one account's requests at once and runs back to back are what the rate limits and the run
# pace check refuse; these measurements are of the storage under them.
export HERDHOP_SERVER_ARGS="--no-limits"
SERVER="$BUILD/server/herdhop-server"
# The players are generated in a SQLite file and moved with `herdhop-server migrate`, which also
# builds PostgreSQL's rank counts; so the migration is measured at this size too.
"$SERVER" --no-limits --listen 127.0.0.1:0 --db "$TMP/players.db" --content "$TMP/package" 2>"$TMP/s.err" &
SPID=$!
while ! grep -q "listening on" "$TMP/s.err"; do sleep 0.1; done
kill "$SPID"
wait "$SPID" || true
t0=$(date +%s)
# Distances spread over 0..99999 m, many players sharing one: ties are ranked by the earlier run.
sqlite3 "$TMP/players.db" "WITH RECURSIVE g(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM g WHERE x < $PLAYERS)
    INSERT INTO accounts (user_code, auth_type, nick, gold, created_at) SELECT 'rank-' || x, 0, 'p' || x, 0, 0 FROM g;
  INSERT INTO best_runs (account_id, theme, score, run_id, char_id)
    SELECT id, 1, (id * 7919) % 100000, id, 0 FROM accounts;"
echo "generated $PLAYERS ranked players in SQLite in $(( $(date +%s) - t0 )) s"
scripts/fleet.sh start 1 >/dev/null
t0=$(date +%s)
"$SERVER" migrate --from "sqlite:$TMP/players.db" --to "postgresql://herdhop@127.0.0.1:$((HERDHOP_FLEET_PORT + 99))/herdhop"
echo "migrated to PostgreSQL in $(( $(date +%s) - t0 )) s"
scripts/fleet.sh psql -q -c "VACUUM ANALYZE"
TOP="$(scripts/fleet.sh psql -tA -c "SELECT a.user_code FROM best_runs b JOIN accounts a ON a.id = b.account_id
    WHERE b.theme = 1 ORDER BY b.score DESC, b.run_id ASC LIMIT 1")"
LAST="$(scripts/fleet.sh psql -tA -c "SELECT a.user_code FROM best_runs b JOIN accounts a ON a.id = b.account_id
    WHERE b.theme = 1 ORDER BY b.score ASC, b.run_id DESC LIMIT 1")"
echo "top player $TOP, last-ranked player $LAST"
python3 scripts/rankload.py "http://127.0.0.1:$HERDHOP_FLEET_PORT" --top "$TOP" --last "$LAST" \
    --friends-prefix rank- --friends-count 1000 --requests "${HERDHOP_RANK_REQUESTS:-200}"
