#include "server/storage/sqlite/SqliteStorage.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

namespace server::sqlite {
namespace {

// Times are stored as whole seconds since the epoch of the server clock; NULL for "none".
std::int64_t ToSeconds(common::DateTime t) { return t.time_since_epoch().count(); }
common::DateTime FromSeconds(std::int64_t s) { return common::DateTimeFromSeconds(s); }

const char* kMigration1 = R"sql(
CREATE TABLE accounts (
    id             INTEGER PRIMARY KEY,
    user_code      TEXT    NOT NULL UNIQUE,
    auth_type      INTEGER NOT NULL,
    nick           TEXT    NOT NULL,
    gold           INTEGER NOT NULL CHECK (gold >= 0),
    cash           INTEGER NOT NULL DEFAULT 0,
    box_count      INTEGER NOT NULL DEFAULT 0 CHECK (box_count >= 0),
    double_gold    INTEGER NOT NULL DEFAULT 0,
    restart        INTEGER NOT NULL DEFAULT 0,
    quest_reset    INTEGER NOT NULL DEFAULT 0,
    no_ads         INTEGER NOT NULL DEFAULT 0,
    buff_end       INTEGER,
    next_refresh   INTEGER,
    last_bonus_day INTEGER,
    weekly_period  INTEGER,
    created_at     INTEGER NOT NULL
);
CREATE TABLE quest_slots (
    account_id  INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    list        INTEGER NOT NULL,
    slot        INTEGER NOT NULL,
    quest_id    INTEGER NOT NULL,
    value       INTEGER NOT NULL,
    received_at INTEGER NOT NULL,
    cleared_at  INTEGER NOT NULL,
    PRIMARY KEY (account_id, list, slot)
) WITHOUT ROWID;
CREATE TABLE owned_characters (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    char_id    INTEGER NOT NULL,
    PRIMARY KEY (account_id, char_id)
) WITHOUT ROWID;
CREATE TABLE owned_effects (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    effect_id  INTEGER NOT NULL,
    PRIMARY KEY (account_id, effect_id)
) WITHOUT ROWID;
CREATE TABLE runs (
    id         INTEGER PRIMARY KEY,  -- runs are never deleted, so ids only grow
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    theme      INTEGER NOT NULL,
    score      INTEGER NOT NULL,
    gold       INTEGER NOT NULL,
    char_id    INTEGER NOT NULL,
    at         INTEGER NOT NULL
);
CREATE TABLE best_runs (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    theme      INTEGER NOT NULL,
    score      INTEGER NOT NULL,
    run_id     INTEGER NOT NULL,
    char_id    INTEGER NOT NULL,
    PRIMARY KEY (account_id, theme)
) WITHOUT ROWID;
CREATE INDEX best_runs_rank ON best_runs(theme, score DESC, run_id);
)sql";

// Runs by account and time for the pace checks; per theme a Fenwick tree over best distances, indexed
// from the top (a distance d sits at position kTreeSize - d; node i counts the best runs whose
// position lies in (i - lowbit(i), i]), so the players ahead of a distance are one prefix sum: at most
// 21 lookups whatever the number of players.
const char* kMigration2 = R"sql(
CREATE INDEX runs_account_at ON runs(account_id, at);
CREATE TABLE rank_tree (
    theme INTEGER NOT NULL,
    node  INTEGER NOT NULL,
    count INTEGER NOT NULL,
    PRIMARY KEY (theme, node)
) WITHOUT ROWID;
)sql";

// Rewarded-ad views: looked up by token, and per account and purpose among the redeemed, unspent ones.
const char* kMigration3 = R"sql(
CREATE TABLE ad_views (
    token        TEXT    PRIMARY KEY,
    account_id   INTEGER NOT NULL REFERENCES accounts(id),
    ad_type      INTEGER NOT NULL,
    issued       INTEGER NOT NULL,
    watchable_at INTEGER NOT NULL,
    redeemed     INTEGER,
    spent        INTEGER
) WITHOUT ROWID;
CREATE INDEX ad_views_unspent ON ad_views(account_id, ad_type, redeemed) WHERE spent IS NULL AND redeemed IS NOT NULL;
)sql";

// Analytics events as the clients sent them; read by time for the report (runs by time as well).
const char* kMigration4 = R"sql(
CREATE TABLE analytics_events (
    id         INTEGER PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id),
    name       TEXT    NOT NULL,
    params     TEXT    NOT NULL,
    at         INTEGER NOT NULL
);
CREATE INDEX analytics_events_at ON analytics_events(at);
CREATE INDEX runs_at ON runs(at);
)sql";

// Friend codes and mutual friend links (a row each way), achievements unlocked once, and the
// leaderboards: one best score per account and board.
const char* kMigration5 = R"sql(
CREATE TABLE friend_codes (
    account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
    code       TEXT    NOT NULL UNIQUE
);
CREATE TABLE friend_links (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    friend_id  INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    since      INTEGER NOT NULL,
    PRIMARY KEY (account_id, friend_id),
    CHECK (account_id <> friend_id)
) WITHOUT ROWID;
CREATE TABLE achievements (
    account_id  INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    achievement TEXT    NOT NULL,
    unlocked_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, achievement)
) WITHOUT ROWID;
CREATE TABLE board_scores (
    board      INTEGER NOT NULL,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    score      INTEGER NOT NULL CHECK (score >= 0),
    at         INTEGER NOT NULL,
    PRIMARY KEY (board, account_id)
) WITHOUT ROWID;
CREATE INDEX board_scores_rank ON board_scores(board, score DESC, at, account_id);
)sql";

// Replays the server played again and found genuine; each proves one run (run_id, once spent). A
// run is known by its seeds and theme: whoever posts it first owns it.
const char* kMigration6 = R"sql(
CREATE TABLE verified_replays (
    id          INTEGER PRIMARY KEY,
    account_id  INTEGER NOT NULL REFERENCES accounts(id),
    boot_seed   INTEGER NOT NULL,
    run_seed    INTEGER NOT NULL,
    theme       INTEGER NOT NULL,
    score       INTEGER NOT NULL,
    gold        INTEGER NOT NULL,
    landings    INTEGER NOT NULL,
    verified_at INTEGER NOT NULL,
    run_id      INTEGER REFERENCES runs(id),
    UNIQUE (boot_seed, run_seed, theme)
);
CREATE INDEX verified_replays_unspent ON verified_replays(account_id, theme, score, gold) WHERE run_id IS NULL;
CREATE UNIQUE INDEX verified_replays_run ON verified_replays(run_id) WHERE run_id IS NOT NULL;
)sql";

// Run tickets by the digest of the ticket, and per account by the time they were issued (for pruning).
const char* kMigration7 = R"sql(
CREATE TABLE run_tickets (
    digest     TEXT    PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    issued     INTEGER NOT NULL,
    used       INTEGER
) WITHOUT ROWID;
CREATE INDEX run_tickets_account ON run_tickets(account_id, issued);
)sql";

constexpr std::int64_t kTreeSize = kMaxRankedScore + 1;  // a power of two: node kTreeSize counts all

// ---------------------------------------------------------------------------------------------------

[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    std::string msg(what);
    if (db) {
        msg += ": ";
        msg += sqlite3_errmsg(db);
    }
    throw StorageError(msg);
}

// A prepared statement borrowed from a connection's cache; reset and cleared when it goes out of
// scope.
class Stmt {
public:
    Stmt(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    ~Stmt() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, std::int64_t v) {
        Check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& Bind(int i, std::string_view v) {
        Check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& Bind(int i, const std::optional<common::DateTime>& t) {
        if (t)
            Check(sqlite3_bind_int64(s_, i, ToSeconds(*t)));
        else
            Check(sqlite3_bind_null(s_, i));
        return *this;
    }
    // True while a row is available.
    bool Step() {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, "query failed");
    }
    void Run() {
        while (Step()) {
        }
    }
    std::int64_t Int(int col) const { return sqlite3_column_int64(s_, col); }
    std::string Text(int col) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    sqlite3_stmt* get() const { return s_; }
    std::optional<common::DateTime> Time(int col) const {
        if (sqlite3_column_type(s_, col) == SQLITE_NULL) return std::nullopt;
        return FromSeconds(sqlite3_column_int64(s_, col));
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "bind failed");
    }
    sqlite3* db_;
    sqlite3_stmt* s_;
};

const char* const kBeginImmediate = "BEGIN IMMEDIATE";
const char* const kSavepoint = "SAVEPOINT request";
const char* const kRelease = "RELEASE request";
const char* const kCommit = "COMMIT";

class Connection {
public:
    Connection(const std::string& path, const StorageOptions& options) {
        const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = "cannot open database " + path + ": " +
                              (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError(msg);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, options.busyTimeoutMs);
        try {
            Exec("PRAGMA foreign_keys = ON");
            // Reads through a memory map of the file: an index walk over a large database costs no
            // system call per page.
            Exec("PRAGMA mmap_size = 1073741824");
            Exec(options.syncFull ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
        } catch (const StorageError&) {
            // A file that is not a database fails its first statement here; the destructor will not
            // run for us.
            std::string msg = "cannot open database " + path + ": " + sqlite3_errmsg(db_);
            sqlite3_close(db_);
            db_ = nullptr;
            throw StorageError(msg);
        }
    }
    ~Connection() {
        for (auto& [sql, s] : cache_) sqlite3_finalize(s);
        sqlite3_close(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }

    void Exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string msg = std::string("statement failed (") + sql + "): " + (err ? err : "?");
            sqlite3_free(err);
            throw StorageError(msg);
        }
    }

    // Runs a statement without results through the cache (BEGIN, SAVEPOINT, COMMIT...).
    void Run(const char* sql) { Prepare(sql).Run(); }

    // Statements are cached by the address of their (static) text.
    Stmt Prepare(const char* sql) { return Stmt(db_, Cached(sql)); }
    sqlite3_stmt* Cached(const char* sql) {
        auto it = cache_.find(sql);
        if (it == cache_.end()) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                Fail(db_, std::string("cannot prepare ") + sql);
            it = cache_.emplace(sql, s).first;
        }
        return it->second;
    }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// --- SQL --------------------------------------------------------------------------------------------

const char* const kFindAccount =
    "SELECT id, user_code, auth_type, nick, gold, cash, box_count, double_gold, restart, quest_reset, "
    "no_ads, buff_end, next_refresh, last_bonus_day, weekly_period, created_at FROM accounts WHERE "
    "user_code = ?1";
const char* const kInsertAccount =
    "INSERT INTO accounts (user_code, auth_type, nick, gold, cash, box_count, double_gold, restart, "
    "quest_reset, no_ads, buff_end, next_refresh, last_bonus_day, weekly_period, created_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";
// The identity and the creation time are left out: they change only through MoveAccount, so the unique
// index on user_code is not rewritten by every update.
const char* const kUpdateAccount =
    "UPDATE accounts SET auth_type = ?2, nick = ?3, gold = ?4, cash = ?5, box_count = ?6, double_gold = ?7, "
    "restart = ?8, quest_reset = ?9, no_ads = ?10, buff_end = ?11, next_refresh = ?12, last_bonus_day = ?13, "
    "weekly_period = ?14 WHERE id = ?16";
const char* const kMoveAccount = "UPDATE accounts SET user_code = ?1, auth_type = ?2 WHERE id = ?3";
const char* const kLoadQuests =
    "SELECT slot, quest_id, value, received_at, cleared_at FROM quest_slots WHERE account_id = ?1 AND "
    "list = ?2 ORDER BY slot";
const char* const kSaveQuest =
    "INSERT INTO quest_slots (account_id, list, slot, quest_id, value, received_at, cleared_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (account_id, list, slot) DO UPDATE SET quest_id = "
    "excluded.quest_id, value = excluded.value, received_at = excluded.received_at, cleared_at = "
    "excluded.cleared_at";
const char* const kOwnedCharacters =
    "SELECT char_id FROM owned_characters WHERE account_id = ?1 ORDER BY char_id";
const char* const kOwnedEffects = "SELECT effect_id FROM owned_effects WHERE account_id = ?1 ORDER BY effect_id";
const char* const kAddCharacter =
    "INSERT INTO owned_characters (account_id, char_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING";
const char* const kAddEffect =
    "INSERT INTO owned_effects (account_id, effect_id) VALUES (?1, ?2) ON CONFLICT DO NOTHING";
const char* const kAddRun =
    "INSERT INTO runs (account_id, theme, score, gold, char_id, at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
const char* const kBestRuns =
    "SELECT theme, score, run_id, char_id FROM best_runs WHERE account_id = ?1 ORDER BY theme";
const char* const kSetBestRun =
    "INSERT INTO best_runs (account_id, theme, score, run_id, char_id) VALUES (?1, ?2, ?3, ?4, ?5) ON "
    "CONFLICT (account_id, theme) DO UPDATE SET score = excluded.score, run_id = excluded.run_id, char_id "
    "= excluded.char_id";
const char* const kTopRanking =
    "SELECT b.score, b.char_id, a.nick, a.auth_type, a.id FROM best_runs b JOIN accounts a ON a.id = "
    "b.account_id WHERE b.theme = ?1 ORDER BY b.score DESC, b.run_id ASC LIMIT ?2";
const char* const kOwnBest =
    "SELECT b.score, b.run_id, b.char_id, a.nick, a.auth_type FROM best_runs b JOIN accounts a ON a.id = "
    "b.account_id WHERE b.account_id = ?1 AND b.theme = ?2";
// Players at the same distance who ran earlier: a range of the rank index.
const char* const kCountTiedAhead =
    "SELECT COUNT(*) FROM best_runs WHERE theme = ?1 AND score = ?2 AND run_id < ?3";
const char* const kTreeNode = "SELECT count FROM rank_tree WHERE theme = ?1 AND node = ?2";
const char* const kTreeAdd =
    "INSERT INTO rank_tree (theme, node, count) VALUES (?1, ?2, ?3) ON CONFLICT (theme, node) DO UPDATE SET "
    "count = count + excluded.count";
const char* const kOldBestScore = "SELECT score FROM best_runs WHERE account_id = ?1 AND theme = ?2";
// The group's codes come as one JSON array parameter; CROSS JOIN keeps SQLite walking the list and
// looking each code up, instead of scanning the theme's ranking.
const char* const kRankingAmong =
    "SELECT b.score, b.char_id, a.nick, a.auth_type, a.id FROM (SELECT DISTINCT value AS code FROM "
    "json_each(?2)) j CROSS JOIN accounts a ON a.user_code = j.code CROSS JOIN best_runs b ON b.account_id = "
    "a.id AND b.theme = ?1 ORDER BY b.score DESC, b.run_id ASC";
const char* const kFriendCodeOf = "SELECT code FROM friend_codes WHERE account_id = ?1";
const char* const kSetFriendCode = "INSERT INTO friend_codes (account_id, code) VALUES (?1, ?2) ON CONFLICT DO NOTHING";
const char* const kAccountByFriendCode = "SELECT a.user_code FROM friend_codes f JOIN accounts a ON a.id = "
                                         "f.account_id WHERE f.code = ?1";
const char* const kAddFriendLink =
    "INSERT INTO friend_links (account_id, friend_id, since) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING";
const char* const kCountFriends = "SELECT COUNT(*) FROM friend_links WHERE account_id = ?1";
const char* const kFriends =
    "SELECT a.id, a.nick, COALESCE(f.code, ''), l.since FROM friend_links l JOIN accounts a ON a.id = l.friend_id "
    "LEFT JOIN friend_codes f ON f.account_id = a.id WHERE l.account_id = ?1 ORDER BY l.since, a.id LIMIT ?2";
const char* const kAddAchievement = "INSERT INTO achievements (account_id, achievement, unlocked_at) VALUES (?1, "
                                    "?2, ?3) ON CONFLICT DO NOTHING";
const char* const kAchievements = "SELECT achievement, unlocked_at FROM achievements WHERE account_id = ?1 ORDER "
                                  "BY unlocked_at, achievement";
const char* const kBoardScoreOf =
    "SELECT b.score, b.at, a.nick, a.auth_type FROM board_scores b JOIN accounts a ON a.id = b.account_id "
    "WHERE b.board = ?1 AND b.account_id = ?2";
// The entries ahead of a score: a range of the board's index.
const char* const kBoardAhead =
    "SELECT COUNT(*) FROM board_scores WHERE board = ?1 AND (score > ?2 OR (score = ?2 AND (at < ?3 OR (at = ?3 "
    "AND account_id < ?4))))";
const char* const kSetBoardScore =
    "INSERT INTO board_scores (board, account_id, score, at) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (board, "
    "account_id) DO UPDATE SET score = excluded.score, at = excluded.at";
const char* const kTopBoard =
    "SELECT b.score, b.at, a.nick, a.auth_type, a.id FROM board_scores b JOIN accounts a ON a.id = b.account_id "
    "WHERE b.board = ?1 ORDER BY b.score DESC, b.at, b.account_id LIMIT ?2";
const char* const kAddAdView =
    "INSERT INTO ad_views (token, account_id, ad_type, issued, watchable_at, redeemed, spent) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
const char* const kFindAdView =
    "SELECT token, account_id, ad_type, issued, watchable_at, redeemed, spent FROM ad_views WHERE token = ?1";
const char* const kUpdateAdView = "UPDATE ad_views SET redeemed = ?2, spent = ?3 WHERE token = ?1";
const char* const kFindRedeemedAdView =
    "SELECT token, account_id, ad_type, issued, watchable_at, redeemed, spent FROM ad_views "
    "WHERE account_id = ?1 AND ad_type = ?2 AND spent IS NULL AND redeemed IS NOT NULL AND redeemed >= ?3 "
    "ORDER BY redeemed LIMIT 1";
const char* const kAddEvent = "INSERT INTO analytics_events (account_id, name, params, at) VALUES (?1, ?2, ?3, ?4)";
const char* const kEventsBetween =
    "SELECT account_id, name, params, at FROM analytics_events WHERE at >= ?1 AND at < ?2 ORDER BY at, id";
const char* const kRunsBetween =
    "SELECT account_id, theme, score, gold, char_id, at FROM runs WHERE at >= ?1 AND at < ?2 ORDER BY at, id";
const char* const kRecentRuns =
    "SELECT account_id, theme, score, gold, char_id, at FROM runs WHERE account_id = ?1 AND at >= ?2 ORDER BY "
    "at DESC, id DESC LIMIT ?3";

const char* const kAddVerifiedReplay =
    "INSERT OR IGNORE INTO verified_replays (account_id, boot_seed, run_seed, theme, score, gold, landings, "
    "verified_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
const char* const kFindUnspentReplay =
    "SELECT id, account_id, boot_seed, run_seed, theme, score, gold, landings, verified_at FROM verified_replays "
    "WHERE account_id = ?1 AND theme = ?2 AND score = ?3 AND gold = ?4 AND run_id IS NULL ORDER BY id LIMIT 1";
const char* const kSpendReplay = "UPDATE verified_replays SET run_id = ?2 WHERE id = ?1 AND run_id IS NULL";
const char* const kBestRunVerified =
    "SELECT 1 FROM best_runs b JOIN verified_replays v ON v.run_id = b.run_id WHERE b.account_id = ?1 AND "
    "b.theme = ?2";

const char* const kAddRunTicket = "INSERT INTO run_tickets (digest, account_id, issued, used) VALUES (?1, ?2, ?3, ?4)";
const char* const kFindRunTicket = "SELECT digest, account_id, issued, used FROM run_tickets WHERE digest = ?1";
const char* const kUseRunTicket = "UPDATE run_tickets SET used = ?2 WHERE digest = ?1 AND used IS NULL";
const char* const kDropRunTickets = "DELETE FROM run_tickets WHERE account_id = ?1 AND issued < ?2";

void BindAccount(Stmt& s, const Account& a, bool withIdentity) {
    if (withIdentity) s.Bind(1, a.userCode).Bind(15, ToSeconds(a.createdAt));
    s
        .Bind(2, static_cast<std::int64_t>(a.authType))
        .Bind(3, a.nick)
        .Bind(4, a.gold)
        .Bind(5, a.cash)
        .Bind(6, a.boxCount)
        .Bind(7, static_cast<std::int64_t>(a.doubleGold))
        .Bind(8, static_cast<std::int64_t>(a.restart))
        .Bind(9, static_cast<std::int64_t>(a.questReset))
        .Bind(10, static_cast<std::int64_t>(a.noAds))
        .Bind(11, a.buffEnd)
        .Bind(12, a.nextRefresh)
        .Bind(13, a.lastBonusDay)
        .Bind(14, a.weeklyPeriod);
}

}  // namespace

// --- Storage ------------------------------------------------------------------------------------------

// One request's turn on the write connection, queued for the writer thread: either work the writer
// runs itself (Storage::Write) or a caller's own transaction (Begin(Write)), which the writer lends
// the connection to until it commits or rolls back.
struct WriteJob {
    enum State { kQueued, kGranted, kDone };
    const std::function<void(Transaction&)>* work = nullptr;  // null: a lent turn
    std::mutex m;
    std::condition_variable cv;
    State state = kQueued;        // under m
    std::exception_ptr error;     // what failed the request, set before kDone

    // Waits (the caller's side) until the state has left `from`.
    State WaitPast(State from) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return state != from; });
        return state;
    }
    // The writer's side. The caller may destroy the job as soon as it sees the new state, so the
    // writer does not touch it after this.
    void Set(State s) {
        std::lock_guard lock(m);
        state = s;
        cv.notify_one();
    }
};

struct SqliteStorage::Impl {
    std::string path;
    StorageOptions options;

    // Read connections, pooled.
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Connection>> idle;

    // The one write connection belongs to the writer thread. Requests queue their work; the writer
    // takes what is queued into one transaction, each request in a savepoint of its own (a request
    // that fails rolls back its savepoint only), and commits once when the queue is empty or the
    // batch is full: the requests that queued during a commit's flush share the next one. A request
    // hears its outcome only once its batch is durable; a batch whose commit fails fails every
    // request in it. Running the work on one thread spares a thread switch per request in the part
    // that is serial anyway.
    //
    // With synchronous=FULL the flush is the flusher thread's: the writer commits without waiting for
    // the disk (the connection runs at NORMAL) and hands the batch over; the flusher syncs the log
    // file and only then answers the batch's requests. Meanwhile the writer runs the requests that
    // arrive into the next batch, which it commits as soon as the flusher is free, so the disk is
    // kept busy with one flush after the other and a request waits for at most the flush under way
    // and its own. What is answered is on the disk as with FULL; the log's checkpoints and its
    // restarts sync on their own as SQLite does at NORMAL.
    std::unique_ptr<Connection> writer;
    std::thread writerThread;
    std::mutex queueMutex;
    std::condition_variable queueWake;
    std::deque<WriteJob*> queue;       // under queueMutex
    bool writerIdle = false;           // under queueMutex: the writer sleeps on queueWake
    bool writerStopping = false;       // under queueMutex
    static constexpr std::size_t kMaxBatch = 128;

    bool flushes = false;              // the flusher syncs what the writer commits (synchronous=FULL)
    std::thread flusherThread;
    std::condition_variable flushWake;
    std::vector<WriteJob*> flushPending;  // under queueMutex: committed, not yet on the disk
    bool flushing = false;             // under queueMutex: the flusher is syncing
    bool flusherStopping = false;      // under queueMutex
    std::string flushFailure;          // under queueMutex: once a sync failed, nothing more is written
    int walFd = -1;                    // the flusher's handle of the log file

    // A lent turn hands the connection back through these (the caller may be gone right after).
    enum class Lent { kOut, kKept, kDropped };
    std::mutex lendMutex;
    std::condition_variable lendWake;
    Lent lent = Lent::kOut;            // under lendMutex

    // Counts, for tests and the bench.
    std::atomic<std::uint64_t> batches{0};
    std::atomic<std::uint64_t> batchedRequests{0};
    // Asked before every commit when set (tests make a commit fail through it).
    std::mutex commitCheckMutex;
    std::function<bool()> commitCheck;  // under commitCheckMutex
    std::atomic<bool> hasCommitCheck{false};
    std::function<bool()> flushCheck;   // under commitCheckMutex: asked before each sync of the log
    std::atomic<bool> hasFlushCheck{false};

    // WAL checkpoints run on a thread of their own, off the request path.
    std::thread checkpointer;
    std::mutex checkpointMutex;
    std::mutex checkpointRun;  // held while the checkpointer copies
    std::atomic<bool> writerWantsPass{false};  // the writer waits to copy the rest itself: no new copy
    std::condition_variable checkpointWake;
    bool stopping = false;
    std::atomic<int> walPages{0};
    static constexpr int kCheckpointPages = 2000;
    static constexpr int kTruncatePages = 4096;   // 16 MB of 4 KB pages
    std::atomic<long> walTruncations{0};

    std::unique_ptr<Connection> Acquire() {
        {
            std::lock_guard lock(poolMutex);
            if (!idle.empty()) {
                auto c = std::move(idle.back());
                idle.pop_back();
                return c;
            }
        }
        return std::make_unique<Connection>(path, options);
    }
    void Release(std::unique_ptr<Connection> c) {
        std::lock_guard lock(poolMutex);
        idle.push_back(std::move(c));
    }

    // Queues a request's turn. Work running on the writer thread cannot wait for another turn: that
    // would wait for itself.
    void Enqueue(WriteJob& job);
    // The caller of a lent turn gives the connection back: kept (its savepoint released into the
    // batch) or dropped (rolled back; the writer forgets the job).
    void GiveBack(Lent how) {
        std::lock_guard lock(lendMutex);
        lent = how;
        lendWake.notify_one();
    }

    void StartWriter() {
        if (flushes) flusherThread = std::thread([this] { FlusherLoop(); });
        writerThread = std::thread([this] { WriterLoop(); });
    }
    void StopWriter() {
        {
            std::lock_guard lock(queueMutex);
            writerStopping = true;
        }
        queueWake.notify_one();
        if (writerThread.joinable()) writerThread.join();
        {
            std::lock_guard lock(queueMutex);
            flusherStopping = true;
        }
        flushWake.notify_one();
        if (flusherThread.joinable()) flusherThread.join();
        if (walFd >= 0) ::close(walFd);
    }
    void WriterLoop();
    void FlusherLoop();
    // The next queued job. With an empty batch, sleeps until there is one (null once stopping with
    // none left); with an open batch, null when the batch is to be committed now: nothing is queued
    // and the flusher can take it.
    WriteJob* Next(bool batchOpen) {
        std::unique_lock lock(queueMutex);
        if (!batchOpen) {
            writerIdle = true;
            queueWake.wait(lock, [&] { return !queue.empty() || writerStopping; });
            writerIdle = false;
        } else if (flushes && queue.empty() && flushing) {
            writerIdle = true;
            queueWake.wait(lock, [&] { return !queue.empty() || !flushing; });
            writerIdle = false;
        }
        if (queue.empty()) return nullptr;
        WriteJob* job = queue.front();
        queue.pop_front();
        return job;
    }
    // Runs one job in its savepoint of the open batch; false when the job left nothing to wait for
    // (a lent turn rolled back by its caller).
    bool Run(WriteJob& job);
    // Commits the batch and tells its requests; or fails them all with `failure`.
    void EndBatch(std::vector<WriteJob*>& batch, const std::string& failure = {}) {
        std::string error = failure;
        if (error.empty()) {
            if (sqlite3_step(writer->Cached(kCommit)) != SQLITE_DONE) {
                error = std::string("commit failed: ") + sqlite3_errmsg(writer->db());
                sqlite3_reset(writer->Cached(kCommit));
                sqlite3_exec(writer->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            }
            sqlite3_reset(writer->Cached(kCommit));
        }
        if (error.empty()) {
            ++batches;
            batchedRequests += batch.size();
            if (flushes) {
                {
                    std::lock_guard lock(queueMutex);
                    flushPending.insert(flushPending.end(), batch.begin(), batch.end());
                }
                flushWake.notify_one();
                batch.clear();
                return;
            }
        }
        Answer(batch, error);
        batch.clear();
    }
    // Tells each request of a batch its outcome: stored, or the batch's failure.
    static void Answer(const std::vector<WriteJob*>& jobs, const std::string& failure) {
        const auto failed = failure.empty() ? std::exception_ptr() : std::make_exception_ptr(StorageError(failure));
        for (WriteJob* job : jobs) {
            if (failed) job->error = failed;
            job->Set(WriteJob::kDone);
        }
    }
    // Syncs the log file: every batch committed before the call is then on the disk.
    std::string Flush() {
        if (hasFlushCheck.load()) {
            std::lock_guard lock(commitCheckMutex);
            if (flushCheck && !flushCheck()) return "cannot flush the write-ahead log " + path + "-wal: refused by the flush check";
        }
        if (walFd < 0) {
            walFd = ::open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
            if (walFd < 0) return "cannot open the write-ahead log " + path + "-wal: " + std::strerror(errno);
        }
        if (::fdatasync(walFd) != 0) return "cannot flush the write-ahead log " + path + "-wal: " + std::strerror(errno);
        return {};
    }

    // Passive checkpoints on their own thread copy the log into the database, but the log only starts
    // over when a checkpoint has copied all of it and no reader still needs it, which steady traffic
    // never allows: new batches keep arriving while the checkpointer copies. So past the limit the
    // writer (between batches) copies what the checkpointer has not copied yet, which is little, and
    // the next batch starts the log over from its beginning: the file is reused, not cut (cutting it
    // and the flushes around that held the writer for 20 to 50 ms under load). Up to half the limit
    // past it the attempt never waits: it is skipped while the checkpointer is copying and gives up
    // at once when a reader is in the way; the next batch tries again. Beyond that the checkpointer
    // has held its copy through many batches (a starved machine: its thread gets no time, or the disk
    // is slow to flush), so the writer waits for that one copy to end, which costs less than cutting
    // the log would. Only a log twice the limit is checkpointed and truncated however long the
    // readers take.
    void KeepWalBounded() {
        const int pages = walPages.load();
        if (pages < kTruncatePages) return;
        int log = 0, done = 0;
        if (pages >= 2 * kTruncatePages) {
            std::lock_guard copying(checkpointRun);
            if (sqlite3_wal_checkpoint_v2(writer->db(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log, &done) == SQLITE_OK) {
                walPages = 0;
                ++walTruncations;
            }
            writerWantsPass = false;
            return;
        }
        // A passive checkpoint never waits for readers; a reader in the way only leaves frames uncopied.
        // The checkpointer starts no new copy meanwhile, so its current one is the longest to wait.
        writerWantsPass = true;
        std::unique_lock copying(checkpointRun, std::defer_lock);
        if (pages >= kTruncatePages + kTruncatePages / 2) {
            copying.lock();
        } else if (!copying.try_lock()) {
            return;
        }
        sqlite3_wal_checkpoint_v2(writer->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
        writerWantsPass = false;
    }

    void StartCheckpointer() {
        sqlite3_wal_hook(
            writer->db(),
            [](void* arg, sqlite3*, const char*, int pages) -> int {
                auto* self = static_cast<Impl*>(arg);
                self->walPages = pages;
                if (pages >= kCheckpointPages) self->checkpointWake.notify_one();
                return SQLITE_OK;
            },
            this);
        checkpointer = std::thread([this] {
            std::unique_ptr<Connection> c;
            try {
                c = std::make_unique<Connection>(path, options);
            } catch (const StorageError&) {
                return;  // checkpoints then happen when the last connection closes
            }
            std::unique_lock lock(checkpointMutex);
            while (!stopping) {
                checkpointWake.wait_for(lock, std::chrono::seconds(1));
                if (stopping) break;
                if (walPages.load() == 0 || writerWantsPass.load()) continue;
                lock.unlock();
                int log = 0, done = 0;
                {
                    std::lock_guard copying(checkpointRun);
                    sqlite3_wal_checkpoint_v2(c->db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &done);
                }
                lock.lock();
            }
        });
    }
    void StopCheckpointer() {
        {
            std::lock_guard lock(checkpointMutex);
            stopping = true;
        }
        checkpointWake.notify_all();
        if (checkpointer.joinable()) checkpointer.join();
    }
};

namespace {

class SqliteTransaction : public Transaction {
public:
    // A read transaction on a pooled connection, or a caller's own write transaction: a lent turn
    // on the write connection, in a savepoint of the writer's open batch.
    SqliteTransaction(SqliteStorage::Impl& impl, TransactionMode mode) : impl_(impl), kind_(mode == TransactionMode::Write ? Kind::Lent : Kind::Read) {
        if (kind_ == Kind::Lent) {
            job_ = std::make_unique<WriteJob>();
            impl.Enqueue(*job_);
            if (job_->WaitPast(WriteJob::kQueued) == WriteJob::kDone) std::rethrow_exception(job_->error);
            conn_ = impl.writer.get();
            try {
                conn_->Run(kSavepoint);
            } catch (...) {
                impl.GiveBack(SqliteStorage::Impl::Lent::kDropped);
                throw;
            }
        } else {
            owned_ = impl.Acquire();
            owned_->Exec("BEGIN");
            conn_ = owned_.get();
        }
        open_ = true;
    }
    // The writer's own work for a queued request, in the savepoint the writer opened for it.
    SqliteTransaction(SqliteStorage::Impl& impl, Connection& writer) : impl_(impl), kind_(Kind::Batched), conn_(&writer) {}

    ~SqliteTransaction() override {
        switch (kind_) {
            case Kind::Read:
                if (open_ && sqlite3_exec(conn_->db(), "ROLLBACK", nullptr, nullptr, nullptr) != SQLITE_OK) owned_.reset();
                if (owned_) impl_.Release(std::move(owned_));
                break;
            case Kind::Lent:
                if (open_) {
                    // This request's work is undone; the batch and the other requests in it stay.
                    RollBackSavepoint(*conn_);
                    impl_.GiveBack(SqliteStorage::Impl::Lent::kDropped);
                }
                break;
            case Kind::Batched:
                break;
        }
    }

    // Undoes a request's savepoint (nothing to undo when the database rolled the whole batch back).
    static void RollBackSavepoint(Connection& c) {
        if (sqlite3_get_autocommit(c.db())) return;
        sqlite3_exec(c.db(), "ROLLBACK TO request", nullptr, nullptr, nullptr);
        sqlite3_exec(c.db(), "RELEASE request", nullptr, nullptr, nullptr);
    }

    std::optional<Account> FindAccount(std::string_view userCode) override {
        auto s = conn_->Prepare(kFindAccount);
        s.Bind(1, userCode);
        if (!s.Step()) return std::nullopt;
        Account a;
        a.id = s.Int(0);
        a.userCode = s.Text(1);
        a.authType = static_cast<int>(s.Int(2));
        a.nick = s.Text(3);
        a.gold = s.Int(4);
        a.cash = s.Int(5);
        a.boxCount = s.Int(6);
        a.doubleGold = static_cast<int>(s.Int(7));
        a.restart = static_cast<int>(s.Int(8));
        a.questReset = static_cast<int>(s.Int(9));
        a.noAds = static_cast<int>(s.Int(10));
        a.buffEnd = s.Time(11);
        a.nextRefresh = s.Time(12);
        a.lastBonusDay = s.Time(13);
        a.weeklyPeriod = s.Time(14);
        a.createdAt = FromSeconds(s.Int(15));
        return a;
    }

    Account CreateAccount(const Account& account) override {
        auto s = conn_->Prepare(kInsertAccount);
        BindAccount(s, account, true);
        s.Run();
        Account a = account;
        a.id = sqlite3_last_insert_rowid(conn_->db());
        return a;
    }

    void UpdateAccount(const Account& account) override {
        auto s = conn_->Prepare(kUpdateAccount);
        BindAccount(s, account, false);
        s.Bind(16, account.id);
        s.Run();
    }

    void MoveAccount(std::int64_t accountId, std::string_view newUserCode, int authType) override {
        auto s = conn_->Prepare(kMoveAccount);
        s.Bind(1, newUserCode).Bind(2, static_cast<std::int64_t>(authType)).Bind(3, accountId);
        s.Run();
    }

    std::vector<QuestSlot> LoadQuests(std::int64_t accountId, QuestListKind list) override {
        auto s = conn_->Prepare(kLoadQuests);
        s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(list));
        std::vector<QuestSlot> out;
        while (s.Step()) {
            QuestSlot q;
            q.slot = static_cast<int>(s.Int(0));
            q.questId = static_cast<int>(s.Int(1));
            q.value = s.Int(2);
            q.received = FromSeconds(s.Int(3));
            q.cleared = FromSeconds(s.Int(4));
            out.push_back(q);
        }
        return out;
    }

    void SaveQuest(std::int64_t accountId, QuestListKind list, const QuestSlot& q) override {
        auto s = conn_->Prepare(kSaveQuest);
        s.Bind(1, accountId)
            .Bind(2, static_cast<std::int64_t>(list))
            .Bind(3, static_cast<std::int64_t>(q.slot))
            .Bind(4, static_cast<std::int64_t>(q.questId))
            .Bind(5, q.value)
            .Bind(6, ToSeconds(q.received))
            .Bind(7, ToSeconds(q.cleared));
        s.Run();
    }

    std::vector<int> OwnedCharacters(std::int64_t accountId) override { return Ids(kOwnedCharacters, accountId); }
    std::vector<int> OwnedEffects(std::int64_t accountId) override { return Ids(kOwnedEffects, accountId); }
    bool AddCharacter(std::int64_t accountId, int charId) override { return Add(kAddCharacter, accountId, charId); }
    bool AddEffect(std::int64_t accountId, int effectId) override { return Add(kAddEffect, accountId, effectId); }

    std::int64_t AddRun(const RunRecord& run) override {
        auto s = conn_->Prepare(kAddRun);
        s.Bind(1, run.accountId)
            .Bind(2, static_cast<std::int64_t>(run.theme))
            .Bind(3, run.score)
            .Bind(4, run.gold)
            .Bind(5, static_cast<std::int64_t>(run.charId))
            .Bind(6, ToSeconds(run.at));
        s.Run();
        return sqlite3_last_insert_rowid(conn_->db());
    }

    std::vector<BestRun> BestRuns(std::int64_t accountId) override {
        auto s = conn_->Prepare(kBestRuns);
        s.Bind(1, accountId);
        std::vector<BestRun> out;
        while (s.Step())
            out.push_back({static_cast<int>(s.Int(0)), s.Int(1), s.Int(2), static_cast<int>(s.Int(3))});
        return out;
    }

    void SetBestRun(std::int64_t accountId, const BestRun& b) override {
        if (b.score < 0 || b.score > kMaxRankedScore)
            throw StorageError("a best distance of " + std::to_string(b.score) + " m is beyond the rank structure");
        std::optional<std::int64_t> old;
        {
            auto s = conn_->Prepare(kOldBestScore);
            s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(b.theme));
            if (s.Step()) old = s.Int(0);
        }
        auto s = conn_->Prepare(kSetBestRun);
        s.Bind(1, accountId)
            .Bind(2, static_cast<std::int64_t>(b.theme))
            .Bind(3, b.score)
            .Bind(4, b.runId)
            .Bind(5, static_cast<std::int64_t>(b.charId));
        s.Run();
        if (old && *old == b.score) return;
        if (old) TreeAdd(b.theme, *old, -1);
        TreeAdd(b.theme, b.score, +1);
    }

    std::vector<RunRecord> RecentRuns(std::int64_t accountId, common::DateTime since, int limit) override {
        auto s = conn_->Prepare(kRecentRuns);
        s.Bind(1, accountId).Bind(2, ToSeconds(since)).Bind(3, static_cast<std::int64_t>(limit));
        std::vector<RunRecord> out;
        while (s.Step())
            out.push_back(RunRecord{s.Int(0), static_cast<int>(s.Int(1)), s.Int(2), s.Int(3), static_cast<int>(s.Int(4)),
                                    FromSeconds(s.Int(5))});
        return out;
    }

    std::vector<RankEntry> TopRanking(int theme, int limit) override {
        auto s = conn_->Prepare(kTopRanking);
        s.Bind(1, static_cast<std::int64_t>(theme)).Bind(2, static_cast<std::int64_t>(limit));
        return Entries(s);
    }

    std::optional<RankEntry> RankOf(std::int64_t accountId, int theme) override {
        RankEntry e;
        std::int64_t runId = 0;
        {
            auto s = conn_->Prepare(kOwnBest);
            s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(theme));
            if (!s.Step()) return std::nullopt;
            e.score = s.Int(0);
            runId = s.Int(1);
            e.charId = static_cast<int>(s.Int(2));
            e.nick = s.Text(3);
            e.authType = static_cast<int>(s.Int(4));
            e.accountId = accountId;
        }
        // Ahead: every best run above this distance (the positions before its own), then the ties
        // that ran earlier.
        const std::int64_t above = TreePrefix(theme, kTreeSize - e.score - 1);
        auto c = conn_->Prepare(kCountTiedAhead);
        c.Bind(1, static_cast<std::int64_t>(theme)).Bind(2, e.score).Bind(3, runId);
        c.Step();
        e.rank = above + c.Int(0) + 1;
        return e;
    }

    std::vector<RankEntry> RankingAmong(int theme, std::span<const std::string> userCodes) override {
        nlohmann::json codes = nlohmann::json::array();
        for (const auto& code : userCodes) codes.push_back(code);
        auto s = conn_->Prepare(kRankingAmong);
        s.Bind(1, static_cast<std::int64_t>(theme)).Bind(2, codes.dump());
        return Entries(s);
    }

    void Commit() override {
        switch (kind_) {
            case Kind::Read:
                conn_->Exec("COMMIT");
                open_ = false;
                return;
            case Kind::Batched:
                throw std::logic_error("work given to Storage::Write is committed by the storage");
            case Kind::Lent:
                break;
        }
        conn_->Run(kRelease);  // on failure the destructor rolls this request back
        open_ = false;
        impl_.GiveBack(SqliteStorage::Impl::Lent::kKept);
        job_->WaitPast(WriteJob::kGranted);
        if (job_->error) std::rethrow_exception(job_->error);
    }

    void AddAdView(const AdView& v) override {
        auto s = conn_->Prepare(kAddAdView);
        s.Bind(1, v.token)
            .Bind(2, v.accountId)
            .Bind(3, static_cast<std::int64_t>(v.adType))
            .Bind(4, ToSeconds(v.issued))
            .Bind(5, ToSeconds(v.watchableAt))
            .Bind(6, v.redeemed)
            .Bind(7, v.spent);
        s.Run();
    }
    std::optional<AdView> FindAdView(std::string_view token) override {
        auto s = conn_->Prepare(kFindAdView);
        s.Bind(1, token);
        return s.Step() ? std::optional<AdView>(ReadAdView(s)) : std::nullopt;
    }
    void UpdateAdView(const AdView& v) override {
        auto s = conn_->Prepare(kUpdateAdView);
        s.Bind(1, v.token).Bind(2, v.redeemed).Bind(3, v.spent);
        s.Run();
    }
    std::optional<AdView> FindRedeemedAdView(std::int64_t accountId, int adType, common::DateTime since) override {
        auto s = conn_->Prepare(kFindRedeemedAdView);
        s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(adType)).Bind(3, ToSeconds(since));
        return s.Step() ? std::optional<AdView>(ReadAdView(s)) : std::nullopt;
    }

    std::optional<std::string> FriendCodeOf(std::int64_t accountId) override {
        auto s = conn_->Prepare(kFriendCodeOf);
        s.Bind(1, accountId);
        return s.Step() ? std::optional<std::string>(s.Text(0)) : std::nullopt;
    }
    bool SetFriendCode(std::int64_t accountId, std::string_view code) override {
        auto s = conn_->Prepare(kSetFriendCode);
        s.Bind(1, accountId).Bind(2, code);
        s.Run();
        return sqlite3_changes(conn_->db()) == 1;
    }
    std::optional<Account> FindAccountByFriendCode(std::string_view code) override {
        std::string userCode;
        {
            auto s = conn_->Prepare(kAccountByFriendCode);
            s.Bind(1, code);
            if (!s.Step()) return std::nullopt;
            userCode = s.Text(0);
        }
        return FindAccount(userCode);
    }
    bool AddFriendLink(std::int64_t accountId, std::int64_t friendId, common::DateTime at) override {
        auto s = conn_->Prepare(kAddFriendLink);
        s.Bind(1, accountId).Bind(2, friendId).Bind(3, ToSeconds(at));
        s.Run();
        const bool added = sqlite3_changes(conn_->db()) == 1;
        sqlite3_reset(s.get());
        s.Bind(1, friendId).Bind(2, accountId).Bind(3, ToSeconds(at));
        s.Run();
        return added || sqlite3_changes(conn_->db()) == 1;
    }
    std::int64_t CountFriends(std::int64_t accountId) override {
        auto s = conn_->Prepare(kCountFriends);
        s.Bind(1, accountId);
        return s.Step() ? s.Int(0) : 0;
    }
    std::vector<FriendEntry> Friends(std::int64_t accountId, int limit) override {
        auto s = conn_->Prepare(kFriends);
        s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(limit));
        std::vector<FriendEntry> out;
        while (s.Step()) out.push_back({s.Int(0), s.Text(1), s.Text(2), FromSeconds(s.Int(3))});
        return out;
    }
    bool AddAchievement(std::int64_t accountId, std::string_view achievement, common::DateTime at) override {
        auto s = conn_->Prepare(kAddAchievement);
        s.Bind(1, accountId).Bind(2, achievement).Bind(3, ToSeconds(at));
        s.Run();
        return sqlite3_changes(conn_->db()) == 1;
    }
    std::vector<AchievementRecord> Achievements(std::int64_t accountId) override {
        auto s = conn_->Prepare(kAchievements);
        s.Bind(1, accountId);
        std::vector<AchievementRecord> out;
        while (s.Step()) out.push_back({s.Text(0), FromSeconds(s.Int(1))});
        return out;
    }
    std::optional<BoardEntry> BoardScoreOf(int board, std::int64_t accountId) override {
        BoardEntry e;
        {
            auto s = conn_->Prepare(kBoardScoreOf);
            s.Bind(1, static_cast<std::int64_t>(board)).Bind(2, accountId);
            if (!s.Step()) return std::nullopt;
            e.score = s.Int(0);
            e.at = FromSeconds(s.Int(1));
            e.nick = s.Text(2);
            e.authType = static_cast<int>(s.Int(3));
            e.accountId = accountId;
        }
        auto c = conn_->Prepare(kBoardAhead);
        c.Bind(1, static_cast<std::int64_t>(board)).Bind(2, e.score).Bind(3, ToSeconds(e.at)).Bind(4, accountId);
        e.rank = (c.Step() ? c.Int(0) : 0) + 1;
        return e;
    }
    void SetBoardScore(int board, std::int64_t accountId, std::int64_t score, common::DateTime at) override {
        auto s = conn_->Prepare(kSetBoardScore);
        s.Bind(1, static_cast<std::int64_t>(board)).Bind(2, accountId).Bind(3, score).Bind(4, ToSeconds(at));
        s.Run();
    }
    std::vector<BoardEntry> TopBoard(int board, int limit) override {
        auto s = conn_->Prepare(kTopBoard);
        s.Bind(1, static_cast<std::int64_t>(board)).Bind(2, static_cast<std::int64_t>(limit));
        std::vector<BoardEntry> out;
        while (s.Step()) {
            BoardEntry e;
            e.rank = static_cast<std::int64_t>(out.size()) + 1;
            e.score = s.Int(0);
            e.at = FromSeconds(s.Int(1));
            e.nick = s.Text(2);
            e.authType = static_cast<int>(s.Int(3));
            e.accountId = s.Int(4);
            out.push_back(std::move(e));
        }
        return out;
    }

    void AddAnalyticsEvents(std::span<const AnalyticsEvent> events) override {
        auto s = conn_->Prepare(kAddEvent);
        for (const auto& ev : events) {
            s.Bind(1, ev.accountId).Bind(2, ev.name).Bind(3, ev.params).Bind(4, ToSeconds(ev.at));
            s.Run();
            sqlite3_reset(s.get());
        }
    }
    std::vector<AnalyticsEvent> AnalyticsEvents(common::DateTime from, common::DateTime to) override {
        auto s = conn_->Prepare(kEventsBetween);
        s.Bind(1, ToSeconds(from)).Bind(2, ToSeconds(to));
        std::vector<AnalyticsEvent> out;
        while (s.Step()) out.push_back({s.Int(0), s.Text(1), s.Text(2), FromSeconds(s.Int(3))});
        return out;
    }
    std::vector<RunRecord> RunsBetween(common::DateTime from, common::DateTime to) override {
        auto s = conn_->Prepare(kRunsBetween);
        s.Bind(1, ToSeconds(from)).Bind(2, ToSeconds(to));
        std::vector<RunRecord> out;
        while (s.Step())
            out.push_back(RunRecord{s.Int(0), static_cast<int>(s.Int(1)), s.Int(2), s.Int(3), static_cast<int>(s.Int(4)),
                                    FromSeconds(s.Int(5))});
        return out;
    }

    bool AddVerifiedReplay(const VerifiedReplay& v) override {
        auto s = conn_->Prepare(kAddVerifiedReplay);
        s.Bind(1, v.accountId)
            .Bind(2, static_cast<std::int64_t>(v.bootSeed))
            .Bind(3, static_cast<std::int64_t>(v.runSeed))
            .Bind(4, static_cast<std::int64_t>(v.theme))
            .Bind(5, v.score)
            .Bind(6, v.gold)
            .Bind(7, v.landings)
            .Bind(8, ToSeconds(v.verifiedAt));
        s.Run();
        return sqlite3_changes(conn_->db()) > 0;
    }
    std::optional<VerifiedReplay> FindUnspentReplay(std::int64_t accountId, int theme, std::int64_t score,
                                                    std::int64_t gold) override {
        auto s = conn_->Prepare(kFindUnspentReplay);
        s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(theme)).Bind(3, score).Bind(4, gold);
        if (!s.Step()) return std::nullopt;
        VerifiedReplay v;
        v.id = s.Int(0);
        v.accountId = s.Int(1);
        v.bootSeed = static_cast<std::uint32_t>(s.Int(2));
        v.runSeed = static_cast<std::uint32_t>(s.Int(3));
        v.theme = static_cast<int>(s.Int(4));
        v.score = s.Int(5);
        v.gold = s.Int(6);
        v.landings = s.Int(7);
        v.verifiedAt = FromSeconds(s.Int(8));
        return v;
    }
    void SpendReplay(std::int64_t replayId, std::int64_t runId) override {
        auto s = conn_->Prepare(kSpendReplay);
        s.Bind(1, replayId).Bind(2, runId);
        s.Run();
        if (sqlite3_changes(conn_->db()) != 1) throw StorageError("the verified replay proves another run already");
    }
    bool BestRunVerified(std::int64_t accountId, int theme) override {
        auto s = conn_->Prepare(kBestRunVerified);
        s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(theme));
        return s.Step();
    }

    void AddRunTicket(const RunTicket& t) override {
        auto s = conn_->Prepare(kAddRunTicket);
        s.Bind(1, t.digest).Bind(2, t.accountId).Bind(3, ToSeconds(t.issued)).Bind(4, t.used);
        s.Run();
    }
    std::optional<RunTicket> FindRunTicket(std::string_view digest) override {
        auto s = conn_->Prepare(kFindRunTicket);
        s.Bind(1, digest);
        if (!s.Step()) return std::nullopt;
        RunTicket t;
        t.digest = s.Text(0);
        t.accountId = s.Int(1);
        t.issued = FromSeconds(s.Int(2));
        t.used = s.Time(3);
        return t;
    }
    bool UseRunTicket(std::string_view digest, common::DateTime at) override {
        auto s = conn_->Prepare(kUseRunTicket);
        s.Bind(1, digest).Bind(2, ToSeconds(at));
        s.Run();
        return sqlite3_changes(conn_->db()) == 1;
    }
    void DropRunTickets(std::int64_t accountId, common::DateTime before) override {
        auto s = conn_->Prepare(kDropRunTickets);
        s.Bind(1, accountId).Bind(2, ToSeconds(before));
        s.Run();
    }

private:
    static AdView ReadAdView(const Stmt& s) {
        AdView v;
        v.token = s.Text(0);
        v.accountId = s.Int(1);
        v.adType = static_cast<int>(s.Int(2));
        v.issued = FromSeconds(s.Int(3));
        v.watchableAt = FromSeconds(s.Int(4));
        v.redeemed = s.Time(5);
        v.spent = s.Time(6);
        return v;
    }
    // The number of best runs of the theme at positions 1 to `node` (distances of kTreeSize - node and
    // more).
    std::int64_t TreePrefix(int theme, std::int64_t node) {
        std::int64_t sum = 0;
        auto s = conn_->Prepare(kTreeNode);
        for (; node > 0; node -= node & -node) {
            s.Bind(1, static_cast<std::int64_t>(theme)).Bind(2, node);
            if (s.Step()) sum += s.Int(0);
            sqlite3_reset(s.get());
        }
        return sum;
    }
    void TreeAdd(int theme, std::int64_t score, std::int64_t delta) {
        auto s = conn_->Prepare(kTreeAdd);
        for (std::int64_t node = kTreeSize - score; node <= kTreeSize; node += node & -node) {
            s.Bind(1, static_cast<std::int64_t>(theme)).Bind(2, node).Bind(3, delta);
            s.Run();
            sqlite3_reset(s.get());
        }
    }

    std::vector<int> Ids(const char* sql, std::int64_t accountId) {
        auto s = conn_->Prepare(sql);
        s.Bind(1, accountId);
        std::vector<int> out;
        while (s.Step()) out.push_back(static_cast<int>(s.Int(0)));
        return out;
    }
    bool Add(const char* sql, std::int64_t accountId, int item) {
        auto s = conn_->Prepare(sql);
        s.Bind(1, accountId).Bind(2, static_cast<std::int64_t>(item));
        s.Run();
        return sqlite3_changes(conn_->db()) > 0;
    }
    static std::vector<RankEntry> Entries(Stmt& s) {
        std::vector<RankEntry> out;
        while (s.Step()) {
            RankEntry e;
            e.rank = static_cast<std::int64_t>(out.size()) + 1;
            e.score = s.Int(0);
            e.charId = static_cast<int>(s.Int(1));
            e.nick = s.Text(2);
            e.authType = static_cast<int>(s.Int(3));
            e.accountId = s.Int(4);
            out.push_back(std::move(e));
        }
        return out;
    }

    enum class Kind { Read, Lent, Batched };
    SqliteStorage::Impl& impl_;
    const Kind kind_;
    std::unique_ptr<WriteJob> job_;      // a lent turn's place in the writer's queue
    std::unique_ptr<Connection> owned_;  // a pooled read connection
    Connection* conn_ = nullptr;
    bool open_ = false;
};

thread_local const SqliteStorage::Impl* tlWriterOf = nullptr;  // set on a storage's writer thread

}  // namespace

void SqliteStorage::Impl::Enqueue(WriteJob& job) {
    if (tlWriterOf == this) throw StorageError("a write transaction cannot wait for another one of the same storage");
    bool wake = false;
    {
        std::lock_guard lock(queueMutex);
        if (writerStopping) throw StorageError("the storage is closing");
        queue.push_back(&job);
        wake = writerIdle;
    }
    if (wake) queueWake.notify_one();
}

bool SqliteStorage::Impl::Run(WriteJob& job) {
    if (!job.work) {
        {
            std::lock_guard lock(lendMutex);
            lent = Lent::kOut;
        }
        job.Set(WriteJob::kGranted);  // the caller runs its statements on the connection now
        std::unique_lock lock(lendMutex);
        lendWake.wait(lock, [&] { return lent != Lent::kOut; });
        return lent == Lent::kKept;
    }
    SqliteTransaction tx(*this, *writer);
    try {
        writer->Run(kSavepoint);
        (*job.work)(tx);
        writer->Run(kRelease);
    } catch (...) {
        job.error = std::current_exception();
        SqliteTransaction::RollBackSavepoint(*writer);
    }
    return true;
}

void SqliteStorage::Impl::FlusherLoop() {
    pthread_setname_np(pthread_self(), "sqlite-flusher");
    std::vector<WriteJob*> mine;
    std::unique_lock lock(queueMutex);
    for (;;) {
        flushWake.wait(lock, [&] { return !flushPending.empty() || flusherStopping; });
        if (flushPending.empty()) return;
        mine.swap(flushPending);
        // A failed sync may have lost what it was to write, and a later one would not say so: no
        // batch is answered as stored after it (the later ones may rest on what was lost), and the
        // storage takes no more writes (a restart recovers the log from what reached the disk).
        std::string error = flushFailure;
        flushing = error.empty();
        lock.unlock();
        if (error.empty()) error = Flush();
        lock.lock();
        if (!error.empty() && flushFailure.empty()) flushFailure = error + "; the server takes no more writes until it restarts";
        flushing = false;
        const bool wakeWriter = writerIdle;
        lock.unlock();
        if (wakeWriter) queueWake.notify_one();  // the writer commits what it gathered meanwhile
        Answer(mine, error);
        mine.clear();
        lock.lock();
    }
}

void SqliteStorage::Impl::WriterLoop() {
    tlWriterOf = this;
    pthread_setname_np(pthread_self(), "sqlite-writer");
    std::vector<WriteJob*> batch;
    batch.reserve(kMaxBatch);
    for (;;) {
        WriteJob* job = Next(!batch.empty() || !sqlite3_get_autocommit(writer->db()));
        if (!job) {
            if (!batch.empty()) {
                EndBatch(batch);
                KeepWalBounded();
            } else if (!sqlite3_get_autocommit(writer->db())) {
                sqlite3_exec(writer->db(), "ROLLBACK", nullptr, nullptr, nullptr);  // only dropped turns: nothing to store
            } else {
                return;  // stopping, nothing left
            }
            continue;
        }
        if (batch.empty() && sqlite3_get_autocommit(writer->db())) {
            try {
                if (flushes) {
                    std::lock_guard lock(queueMutex);
                    if (!flushFailure.empty()) throw StorageError(flushFailure);
                }
                writer->Run(kBeginImmediate);
            } catch (...) {
                job->error = std::current_exception();
                job->Set(WriteJob::kDone);
                continue;
            }
        }
        if (Run(*job)) batch.push_back(job);
        // A failure that ends the whole transaction (a full disk, an I/O error) took the requests
        // before this one in the batch with it: none of them is stored.
        if (sqlite3_get_autocommit(writer->db())) {
            EndBatch(batch, std::string("the transaction was rolled back by the database: ") + sqlite3_errmsg(writer->db()));
            continue;
        }
        if (batch.size() >= kMaxBatch) {
            EndBatch(batch);
            KeepWalBounded();
        }
    }
}

namespace {

// Fills rank_tree from best_runs (once, when the table is created on an existing database).
void RebuildRankTree(Connection& conn) {
    conn.Exec("BEGIN IMMEDIATE");
    try {
        std::map<int, std::vector<std::int64_t>> trees;
        {
            auto s = conn.Prepare("SELECT theme, score FROM best_runs");
            while (s.Step()) {
                const std::int64_t score = s.Int(1);
                if (score < 0 || score > kMaxRankedScore) continue;
                auto& t = trees[static_cast<int>(s.Int(0))];
                if (t.empty()) t.assign(static_cast<std::size_t>(kTreeSize) + 1, 0);
                for (std::int64_t node = kTreeSize - score; node <= kTreeSize; node += node & -node)
                    ++t[static_cast<std::size_t>(node)];
            }
        }
        conn.Exec("DELETE FROM rank_tree");
        auto ins = conn.Prepare("INSERT INTO rank_tree (theme, node, count) VALUES (?1, ?2, ?3)");
        for (const auto& [theme, t] : trees)
            for (std::size_t node = 1; node < t.size(); ++node)
                if (t[node]) {
                    ins.Bind(1, static_cast<std::int64_t>(theme))
                        .Bind(2, static_cast<std::int64_t>(node))
                        .Bind(3, t[node]);
                    ins.Run();
                    sqlite3_reset(ins.get());
                }
        conn.Exec("COMMIT");
    } catch (...) {
        sqlite3_exec(conn.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> list = {
        {1, "accounts, quests, owned items, runs and best runs", kMigration1},
        {2, "runs by account and time, rank counts per theme", kMigration2},
        {3, "rewarded-ad views", kMigration3},
        {4, "analytics events, runs by time", kMigration4},
        {5, "friend codes and links, achievements, leaderboards", kMigration5},
        {6, "verified replays", kMigration6},
        {7, "run tickets", kMigration7},
    };
    return list;
}

SqliteStorage::SqliteStorage(std::string path, const StorageOptions& options)
    : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
    if (path_.empty()) throw StorageError("no database path given");
    impl_->path = path_;
    impl_->options = options;

    auto conn = std::make_unique<Connection>(path_, options);
    // WAL survives a killed process: a committed transaction is in the log before COMMIT returns.
    {
        auto s = conn->Prepare("PRAGMA journal_mode = WAL");
        if (!s.Step()) Fail(conn->db(), "cannot set the journal mode of " + path_);
        if (s.Text(0) != "wal")
            throw StorageError("cannot use write-ahead logging on " + path_ + " (journal mode " + s.Text(0) + ")");
    }
    conn->Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
               "applied_at INTEGER NOT NULL)");
    int current = 0;
    {
        auto s = conn->Prepare("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        s.Step();
        current = static_cast<int>(s.Int(0));
    }
    const auto& migrations = Migrations();
    const int latest = migrations.empty() ? 0 : migrations.back().version;
    if (current > latest)
        throw StorageError("database " + path_ + " has schema version " + std::to_string(current) +
                           ", newer than this server's " + std::to_string(latest));
    const int before = current;
    for (const auto& m : migrations) {
        if (m.version <= current) continue;
        conn->Exec("BEGIN IMMEDIATE");
        try {
            conn->Exec(m.sql);
            auto s = conn->Prepare("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, ?2, "
                                   "CAST(strftime('%s','now') AS INTEGER))");
            s.Bind(1, static_cast<std::int64_t>(m.version)).Bind(2, std::string_view(m.name));
            s.Run();
            conn->Exec("COMMIT");
        } catch (...) {
            sqlite3_exec(conn->db(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        current = m.version;
    }
    if (before < 2 && current >= 2) RebuildRankTree(*conn);
    // Proves the file is writable even when nothing had to be migrated.
    conn->Exec("BEGIN IMMEDIATE");
    conn->Exec("COMMIT");
    schemaVersion_ = current;
    impl_->Release(std::move(conn));
    impl_->writer = std::make_unique<Connection>(path_, options);
    // A log that did start over is cut back to this size.
    impl_->writer->Exec("PRAGMA journal_size_limit = 67108864");
    if (options.syncFull) {
        // The flusher thread syncs each committed batch before it is answered (see Impl).
        impl_->writer->Exec("PRAGMA synchronous = NORMAL");
        impl_->flushes = true;
    }
    sqlite3_commit_hook(
        impl_->writer->db(),
        [](void* arg) -> int {
            auto* self = static_cast<Impl*>(arg);
            if (!self->hasCommitCheck.load()) return 0;
            std::lock_guard lock(self->commitCheckMutex);
            return self->commitCheck && !self->commitCheck() ? 1 : 0;  // non-zero turns the commit into a rollback
        },
        impl_.get());
    impl_->StartCheckpointer();
    impl_->StartWriter();
}

SqliteStorage::~SqliteStorage() {
    impl_->StopWriter();
    impl_->StopCheckpointer();
    if (impl_->writer) sqlite3_wal_hook(impl_->writer->db(), nullptr, nullptr);
}

std::unique_ptr<Transaction> SqliteStorage::Begin(TransactionMode mode) {
    return std::make_unique<SqliteTransaction>(*impl_, mode);
}

void SqliteStorage::Write(const std::function<void(Transaction&)>& work) {
    WriteJob job;
    job.work = &work;
    impl_->Enqueue(job);
    job.WaitPast(WriteJob::kQueued);
    if (job.error) std::rethrow_exception(job.error);
}

SqliteStorage::BatchStats SqliteStorage::Batches() const {
    std::lock_guard lock(impl_->queueMutex);
    return {impl_->batches.load(), impl_->batchedRequests.load(), impl_->queue.size()};
}

void SqliteStorage::SetFlushCheck(std::function<bool()> check) {
    std::lock_guard lock(impl_->commitCheckMutex);
    impl_->flushCheck = std::move(check);
    impl_->hasFlushCheck = static_cast<bool>(impl_->flushCheck);
}

void SqliteStorage::SetCommitCheck(std::function<bool()> check) {
    std::lock_guard lock(impl_->commitCheckMutex);
    impl_->commitCheck = std::move(check);
    impl_->hasCommitCheck = static_cast<bool>(impl_->commitCheck);
}

}  // namespace server::sqlite
