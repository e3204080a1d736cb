#!/bin/sh
# Rank figures on PostgreSQL with PLAYERS ranked players (default 1,000,000): a one-instance fleet,
# players generated in SQL with best distances in theme 1, then scripts/rankload.py measures User_Data,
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
scripts/fleet.sh start 1 >/dev/null
t0=$(date +%s)
# Distances spread over 0..99999 m, many players sharing one: ties are ranked by the earlier run.
scripts/fleet.sh psql -q -c "INSERT INTO accounts (user_code, auth_type, nick, gold, created_at)
    SELECT 'rank-' || g, 0, 'p' || g, 0, 0 FROM generate_series(1, $PLAYERS) g;
  INSERT INTO best_runs (account_id, theme, score, run_id, char_id)
    SELECT id, 1, (id * 7919) % 100000, id, 0 FROM accounts WHERE user_code LIKE 'rank-%';
  VACUUM ANALYZE accounts; VACUUM ANALYZE best_runs;"
echo "generated $PLAYERS ranked players in $(( $(date +%s) - t0 )) s"
TOP="$(scripts/fleet.sh psql -tA -c "SELECT a.user_code FROM best_runs b JOIN accounts a ON a.id = b.account_id
    WHERE b.theme = 1 ORDER BY b.score DESC, b.run_id ASC LIMIT 1")"
LAST="$(scripts/fleet.sh psql -tA -c "SELECT a.user_code FROM best_runs b JOIN accounts a ON a.id = b.account_id
    WHERE b.theme = 1 ORDER BY b.score ASC, b.run_id DESC LIMIT 1")"
echo "top player $TOP, last-ranked player $LAST"
python3 scripts/rankload.py "http://127.0.0.1:$HERDHOP_FLEET_PORT" --top "$TOP" --last "$LAST" \
    --friends-prefix rank- --friends-count 1000 --requests "${HERDHOP_RANK_REQUESTS:-200}"
