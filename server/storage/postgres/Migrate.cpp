/*
 * Streams the tables listed in Tables() from SQLite into PostgreSQL and proves the result by
 * comparing figures. Both databases are first opened and closed through their storage classes,
 * then reopened as raw handles for the copy itself. For each table the source's row count and sums
 * are taken and its rows piped through COPY; once all tables are in, the same figures query runs
 * on the target. Errors are thrown as StorageError, and unwinding closes the PostgreSQL connection
 * before COMMIT, which discards the copied rows.
 */
#include "server/storage/postgres/Migrate.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>

#include "server/storage/Storage.h"
#include "server/storage/postgres/PostgresStorage.h"
#include "server/storage/sqlite/SqliteStorage.h"

namespace server::postgres {
namespace {

struct TableSpec {
    const char* name;
    // One string serves both the SELECT and the COPY, so values and columns line up by position. A
    // column that a migration adds must be added here too, or it is not copied.
    const char* columns;
    // Integer columns whose totals are compared after the copy. The first one is also shown in the
    // report, so its place matters.
    std::vector<const char*> sums;
};

// Parents before children, so the foreign keys hold at every row.
const std::vector<TableSpec>& Tables() {
    static const std::vector<TableSpec> t = {
        {"accounts",
         "id, user_code, auth_type, nick, gold, cash, box_count, double_gold, restart, quest_reset, no_ads, buff_end, "
         "next_refresh, last_bonus_day, weekly_period, created_at",
         {"gold", "box_count", "cash"}},
        {"friend_codes", "account_id, code", {"account_id"}},
        {"friend_links", "account_id, friend_id, since", {"friend_id"}},
        {"achievements", "account_id, achievement, unlocked_at", {"unlocked_at"}},
        {"board_scores", "board, account_id, score, at", {"score"}},
        {"quest_slots", "account_id, list, slot, quest_id, value, received_at, cleared_at", {"value"}},
        {"owned_characters", "account_id, char_id", {"char_id"}},
        {"owned_effects", "account_id, effect_id", {"effect_id"}},
        {"runs", "id, account_id, theme, score, gold, char_id, at", {"score", "gold"}},
        {"best_runs", "account_id, theme, score, run_id, char_id", {"score", "run_id"}},
        {"ad_views", "token, account_id, ad_type, issued, watchable_at, redeemed, spent", {"ad_type"}},
        {"analytics_events", "id, account_id, name, params, at", {"at"}},
        {"verified_replays", "id, account_id, boot_seed, run_seed, theme, score, gold, landings, verified_at, run_id",
         {"score", "gold", "run_seed"}},
        {"run_tickets", "digest, account_id, issued, used", {"issued"}},
    };
    return t;
}

// For friend_codes this gives SELECT COUNT(*), COALESCE(SUM(account_id), 0) FROM friend_codes. The
// count is result column 0 and sums[k] is column k + 1, which callers rely on. SUM over no rows is
// NULL, hence the COALESCE.
std::string FiguresSql(const TableSpec& t) {
    std::string sql = "SELECT COUNT(*)";
    for (const char* c : t.sums) sql += std::string(", COALESCE(SUM(") + c + "), 0)";
    return sql + " FROM " + t.name;
}

struct PgDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgPtr = std::unique_ptr<PGconn, PgDeleter>;
using ResPtr = std::unique_ptr<PGresult, ResDeleter>;

// Throws unless the result has exactly the wanted status: a query needs PGRES_TUPLES_OK and the
// start of a copy PGRES_COPY_IN. The message quotes only the first 60 characters of the statement.
ResPtr PgExec(PGconn* c, const std::string& sql, ExecStatusType want = PGRES_COMMAND_OK) {
    ResPtr r(PQexec(c, sql.c_str()));
    if (!r || PQresultStatus(r.get()) != want)
        throw StorageError("PostgreSQL: " + sql.substr(0, 60) + ": " + PQerrorMessage(c));
    return r;
}

// sqlite3_close refuses while statements are still open, so every StmtPtr must be gone before the
// database handle is.
struct SqliteDeleter {
    void operator()(sqlite3* d) const { sqlite3_close(d); }
};
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

StmtPtr Prepare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw StorageError("SQLite: " + sql + ": " + sqlite3_errmsg(db));
    return StmtPtr(s);
}

// One value in PostgreSQL's COPY text format.
void AppendCopyValue(std::string& out, sqlite3_stmt* s, int col) {
    // Goes by the type of the stored value, not of the column. Whatever is neither NULL nor an
    // integer is written as its text.
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_NULL: out += "\\N"; return;
        case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(s, col)); return;
        default: break;
    }
    // The text is fetched before its length: the first call may convert the value, and the second
    // then counts the bytes of that UTF-8 form.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    const int n = sqlite3_column_bytes(s, col);
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        // Tab and newline separate columns and rows in this format and a backslash starts an
        // escape, so inside a value they would break the row apart. The value a<tab>b goes out as
        // a\tb.
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

std::vector<std::int64_t> SqliteFigures(sqlite3* db, const TableSpec& t) {
    auto s = Prepare(db, FiguresSql(t));
    // An aggregate without GROUP BY yields one row even for an empty table, so anything else is an
    // error, an integer overflow in SUM included.
    if (sqlite3_step(s.get()) != SQLITE_ROW) throw StorageError(std::string("SQLite: cannot count ") + t.name);
    std::vector<std::int64_t> v;
    for (int i = 0; i < sqlite3_column_count(s.get()); ++i) v.push_back(sqlite3_column_int64(s.get(), i));
    return v;
}

std::vector<std::int64_t> PgFigures(PGconn* c, const TableSpec& t) {
    auto r = PgExec(c, FiguresSql(t), PGRES_TUPLES_OK);
    std::vector<std::int64_t> v;
    for (int i = 0; i < PQnfields(r.get()); ++i) v.push_back(std::strtoll(PQgetvalue(r.get(), 0, i), nullptr, 10));
    return v;
}

// Between the start of COPY and its final result the connection can run no other command. The
// total serves the progress lines only.
void CopyTable(sqlite3* db, PGconn* c, const TableSpec& t, std::int64_t total, const MigrateProgress& progress) {
    auto s = Prepare(db, std::string("SELECT ") + t.columns + " FROM " + t.name);
    PgExec(c, std::string("COPY ") + t.name + " (" + t.columns + ") FROM STDIN", PGRES_COPY_IN);
    const int cols = sqlite3_column_count(s.get());
    std::string buf;
    std::int64_t rows = 0;
    auto flush = [&] {
        if (!buf.empty() && PQputCopyData(c, buf.data(), static_cast<int>(buf.size())) != 1)
            throw StorageError(std::string("PostgreSQL: copying ") + t.name + ": " + PQerrorMessage(c));
        buf.clear();
    };
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            if (i) buf += '\t';
            AppendCopyValue(buf, s.get(), i);
        }
        buf += '\n';
        // Flushed between rows once past 65536 bytes, so the buffer holds at most that plus one
        // row, whatever the table's size.
        if (buf.size() > (1 << 16)) flush();
        if (++rows % 200000 == 0 && progress)
            progress(std::string(t.name) + ": " + std::to_string(rows) + " of " + std::to_string(total) + " rows");
    }
    // The loop also ends on a read error. Throwing before PQputCopyEnd keeps a partly read table
    // from being completed.
    if (rc != SQLITE_DONE) throw StorageError(std::string("SQLite: reading ") + t.name + ": " + sqlite3_errmsg(db));
    flush();
    if (PQputCopyEnd(c, nullptr) != 1)
        throw StorageError(std::string("PostgreSQL: copying ") + t.name + ": " + PQerrorMessage(c));
    // The server's verdict on the rows, such as a broken constraint, arrives here and not from
    // PQputCopyData. The remaining results are then drained, since libpq accepts the next command
    // only after a null result.
    ResPtr end(PQgetResult(c));
    if (!end || PQresultStatus(end.get()) != PGRES_COMMAND_OK)
        throw StorageError(std::string("PostgreSQL: copying ") + t.name + ": " + PQerrorMessage(c));
    while (PGresult* more = PQgetResult(c)) PQclear(more);
    if (progress) progress(std::string(t.name) + ": " + std::to_string(rows) + " rows copied");
}

}  // namespace

MigrateReport MigrateSqliteToPostgres(const std::string& sqlitePath, const std::string& postgresAddress,
                                      const MigrateProgress& progress) {
    // Opening through the backends brings both schemas to this server's version.
    { sqlite::SqliteStorage source(sqlitePath, StorageOptions{}); }
    { PostgresStorage target(postgresAddress, StorageOptions{}); }

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(sqlitePath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open usually still returns a handle, which holds the message and must be
        // closed. The text is copied first because closing frees it.
        const std::string why = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw StorageError("cannot open " + sqlitePath + ": " + why);
    }
    std::unique_ptr<sqlite3, SqliteDeleter> db(raw);
    // One read transaction: the source is copied as of one moment even if a server still writes to it.
    if (sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw StorageError(std::string("SQLite: ") + sqlite3_errmsg(db.get()));

    PgPtr pg(PQconnectdb(postgresAddress.c_str()));
    if (!pg || PQstatus(pg.get()) != CONNECTION_OK)
        throw StorageError("cannot connect to " + RedactAddress(postgresAddress) + ": " +
                           (pg ? PQerrorMessage(pg.get()) : "out of memory"));
    PgExec(pg.get(), "BEGIN");
    // No server may write to the target while it is filled and checked.
    std::string lock = "LOCK TABLE ";
    for (std::size_t i = 0; i < Tables().size(); ++i) lock += (i ? ", " : "") + std::string(Tables()[i].name);
    // EXCLUSIVE mode still admits plain reads by others. The table rank_tree is named apart
    // because it is rebuilt, not copied, and so is missing from Tables().
    PgExec(pg.get(), lock + ", rank_tree IN EXCLUSIVE MODE");
    {
        // Counted after the lock is held, so no row can slip in between this check and the copy.
        std::int64_t held = 0;
        for (const auto& t : Tables()) held += PgFigures(pg.get(), t)[0];
        if (held > 0)
            throw StorageError("the target " + RedactAddress(postgresAddress) + " already holds " + std::to_string(held) +
                               " rows; migrate copies into an empty database only and overwrites nothing");
    }

    MigrateReport report;
    std::vector<std::vector<std::int64_t>> expected;
    for (const auto& t : Tables()) {
        // BEGIN alone takes no snapshot in SQLite; the first of these reads does, and the later
        // figures and rows all come from it. expected keeps the order of Tables(), which the check
        // below indexes by.
        expected.push_back(SqliteFigures(db.get(), t));
        CopyTable(db.get(), pg.get(), t, expected.back()[0], progress);
    }
    // The rank counts are this backend's own: built from the copied best runs.
    RebuildRankTree(pg.get());
    // New rows continue after the copied ids.
    for (const char* t : {"accounts", "runs", "analytics_events", "verified_replays"})
        PgExec(pg.get(),
               std::string("SELECT setval(pg_get_serial_sequence('") + t + "', 'id'), COALESCE(MAX(id), 0) + 1, false) FROM " + t,
               PGRES_TUPLES_OK);

    for (std::size_t i = 0; i < Tables().size(); ++i) {
        const auto& t = Tables()[i];
        const auto got = PgFigures(pg.get(), t);
        // Compares the count and all sums at once: 100 rows on both sides with gold sums of 5000
        // and 4990 still fail.
        if (got != expected[i]) {
            std::string what = std::string("the copy of ") + t.name + " does not match its source (rows " +
                               std::to_string(got[0]) + " against " + std::to_string(expected[i][0]) + ")";
            for (std::size_t k = 0; k < t.sums.size(); ++k)
                what += std::string(", sum of ") + t.sums[k] + " " + std::to_string(got[k + 1]) + " against " +
                        std::to_string(expected[i][k + 1]);
            throw StorageError(what + "; nothing was kept");
        }
        TableFigures f;
        f.table = t.name;
        f.rows = got[0];
        for (std::size_t k = 0; k < t.sums.size(); ++k) {
            // Only the first sum fits the report. For accounts that is gold, while box_count and
            // cash are compared above but not reported.
            if (k == 0) {
                f.sumColumn = t.sums[k];
                f.sum = got[1];
            }
        }
        report.tables.push_back(f);
    }
    // Runs only after every table has matched; if it fails, PgExec throws and the caller gets no
    // report.
    PgExec(pg.get(), "COMMIT");
    return report;
}

}  // namespace server::postgres
