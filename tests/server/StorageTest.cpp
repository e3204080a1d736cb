// The SQLite backend through the storage interface: schema, migrations, transactions, rankings.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <random>

#include "server/storage/Storage.h"
#include "server/storage/sqlite/SqliteStorage.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using server::TransactionMode;

// Runs one statement on a connection of its own, so a test sees the file as another process would.
// The result is the first column of the first row as text, "NULL" for an SQL null, and "?" when
// the statement fails or gives no row. It steps once, which is enough to carry out a DROP or
// DELETE fully; those return "?".
std::string Scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::string out = "?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // The text belongs to the statement, so it is copied into out before the finalize below
        // frees it.
        out = t ? t : "NULL";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// The code is the only part that varies. The 300 gold is what the schema test expects to read back
// after reopening.
server::Account NewAccount(const std::string& code) {
    server::Account a;
    a.userCode = code;
    a.nick = "dummy";
    a.gold = 300;
    return a;
}

class StorageTest : public ::testing::Test {
protected:
    // Each call opens the same file again, which is how a test closes the storage and looks at
    // what was kept.
    std::unique_ptr<server::Storage> Open() { return server::OpenStorage(path_, {false, 2000}); }
    // Must stay declared before path_, whose initializer reads it: members are built in the order
    // of declaration.
    TempDir dir_;
    std::string path_ = (dir_.path() / "s.db").string();
};

TEST_F(StorageTest, CreatesTheSchemaInWalModeAndKeepsDataAcrossOpens) {
    {
        // The inner block ends the transaction and then the storage, in reverse order of
        // declaration, so the checks below read a closed database and a second opening.
        auto st = Open();
        auto tx = st->Begin(TransactionMode::Write);
        auto a = tx->CreateAccount(NewAccount("u1"));
        EXPECT_GT(a.id, 0);
        tx->AddCharacter(a.id, 2);
        tx->Commit();
        EXPECT_EQ(st->Describe(), "sqlite:" + path_);
    }
    EXPECT_EQ(Scalar(path_, "PRAGMA journal_mode"), "wal");
    // Relies on the last entry of Migrations() carrying the highest version.
    EXPECT_EQ(Scalar(path_, "SELECT MAX(version) FROM schema_migrations"),
              std::to_string(server::sqlite::Migrations().back().version));
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Read);
    const auto a = tx->FindAccount("u1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->gold, 300);
    EXPECT_EQ(tx->OwnedCharacters(a->id), std::vector<int>{2});
    // Counted after the second opening: a migration recorded again would make more rows than there
    // are migrations.
    EXPECT_EQ(Scalar(path_, "SELECT COUNT(*) FROM schema_migrations"),
              std::to_string(server::sqlite::Migrations().size()))
        << "migrations run once";
}

TEST_F(StorageTest, UncommittedTransactionsLeaveNoTrace) {
    auto st = Open();
    {
        // Dropped at the end of the block without Commit, which must undo the new account.
        auto tx = st->Begin(TransactionMode::Write);
        tx->CreateAccount(NewAccount("ghost"));
    }
    auto tx = st->Begin(TransactionMode::Read);
    EXPECT_FALSE(tx->FindAccount("ghost"));
}

TEST_F(StorageTest, ForeignKeysAndChecksHold) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    // The database is new and has no account 999, so the quest row has no owner. The transaction
    // must stay usable after a StorageError, because the next calls go on with the same one.
    EXPECT_THROW(tx->SaveQuest(999, server::QuestListKind::Daily, server::QuestSlot{}), server::StorageError);
    auto a = tx->CreateAccount(NewAccount("u"));
    a.gold = -1;
    EXPECT_THROW(tx->UpdateAccount(a), server::StorageError);
    EXPECT_THROW(tx->CreateAccount(NewAccount("u")), server::StorageError) << "user codes are unique";
}

TEST_F(StorageTest, RefusesANewerSchemaAndUnusableFiles) {
    { Open(); }
    {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        // 999 stands above the versions of the known migrations, so the next opening meets a
        // schema it cannot know.
        sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (999, 'future', 0)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    try {
        // Caught by hand instead of with EXPECT_THROW, so that the message can be checked too: it
        // has to say that the schema is newer, not just that opening failed.
        Open();
        ADD_FAILURE() << "opened a newer schema";
    } catch (const server::StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    // SQLite creates a missing file but not missing folders, so this path cannot be opened.
    const std::string missingDir = (dir_.path() / "no" / "such" / "dir" / "x.db").string();
    EXPECT_THROW(server::OpenStorage(missingDir, {}), server::StorageError);
    const std::string notDb = (dir_.path() / "text.db").string();
    {
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // the opening below.
        std::ofstream(notDb) << "this is not a database, just some text that is long enough to be a header";
    }
    EXPECT_THROW(server::OpenStorage(notDb, {}), server::StorageError);
    EXPECT_THROW(server::OpenStorage(dir_.path().string(), {}), server::StorageError) << "a folder";
    EXPECT_THROW(server::OpenStorage("postgresql://127.0.0.1:1/db", {}), server::StorageError) << "nothing listens there";
}

TEST_F(StorageTest, RankingOrdersByDistanceThenEarlierRun) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    std::vector<server::Account> acc;
    for (const char* c : {"a", "b", "c", "d"}) acc.push_back(tx->CreateAccount(NewAccount(c)));
    // Stores a run and makes it the account's best, using the id AddRun returned. The runs share
    // one date, so only the order of these calls can tell equal scores apart.
    auto run = [&](std::size_t who, int score) {
        const auto id = tx->AddRun({acc[who].id, 1, score, 0, 0, common::MinDateTime()});
        tx->SetBestRun(acc[who].id, {1, score, id, 0});
    };
    // c runs before b although its account was created after b's. The expected order a, c, b, d
    // therefore fails if ties are broken by account instead of by run.
    run(2, 100);  // c first at 100
    run(0, 300);
    run(1, 100);  // b later at 100
    run(3, 50);
    // A limit of 3 among four ranked players leaves out d with its 50.
    const auto top = tx->TopRanking(1, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].accountId, acc[0].id);
    EXPECT_EQ(top[1].accountId, acc[2].id);
    EXPECT_EQ(top[2].accountId, acc[1].id);
    EXPECT_EQ(tx->RankOf(acc[1].id, 1)->rank, 3);
    EXPECT_EQ(tx->RankOf(acc[3].id, 1)->rank, 4);
    // d has a best run on theme 1 only, so there is no rank to give on theme 2.
    EXPECT_FALSE(tx->RankOf(acc[3].id, 2));
    // Ranks here count within the group: b with 100 comes first and d with 50 second, though they
    // are 3 and 4 in the whole theme. The order of the list plays no part, and the unknown "zz" is
    // dropped.
    const std::vector<std::string> group = {"d", "b", "zz"};
    const auto among = tx->RankingAmong(1, group);
    ASSERT_EQ(among.size(), 2u);
    EXPECT_EQ(among[0].accountId, acc[1].id);
    EXPECT_EQ(among[0].rank, 1);
    EXPECT_EQ(among[1].rank, 2);
    tx->Commit();
}


// The maintained rank counts agree with counting the players ahead, through new bests, improved
// bests, ties and themes, and are rebuilt when an older database gains them.
TEST_F(StorageTest, RanksFromTheMaintainedCountsMatchCountingAhead) {
    // What the database should hold for one account and theme. The run id is kept because it
    // settles ties.
    struct Best {
        std::int64_t score, runId;
    };
    std::map<std::int64_t, std::map<int, Best>> model;  // account -> theme -> best
    std::vector<server::Account> acc;
    // The fixed seed gives the same runs each time, so a failure can be repeated.
    std::mt19937 rng(7);
    {
        auto st = Open();
        auto tx = st->Begin(TransactionMode::Write);
        for (int i = 0; i < 120; ++i) acc.push_back(tx->CreateAccount(NewAccount("r" + std::to_string(i))));
        for (int step = 0; step < 600; ++step) {
            const auto& a = acc[rng() % acc.size()];
            const int theme = 1 + static_cast<int>(rng() % 2);
            // Few distinct distances, so that ties are common; now and then the largest a run can give.
            const std::int64_t score = step % 97 == 0 ? 100000 : 1 + static_cast<std::int64_t>(rng() % 40) * 5;
            // Every run is stored, also those that are no best. Steps 0, 97, 194 and so on to 582
            // score 100000; the others score from 1 to 196 in steps of 5.
            const auto runId = tx->AddRun({a.id, theme, score, 0, 0, common::MinDateTime()});
            auto it = model[a.id].find(theme);
            // Strictly greater, so an equal later run leaves the earlier one standing: after 51 in
            // run 10, another 51 in run 20 changes nothing. Accepting it would move the player
            // behind others with the same score.
            if (it == model[a.id].end() || score > it->second.score) {
                tx->SetBestRun(a.id, {theme, score, runId, 0});
                model[a.id][theme] = {score, runId};
            }
        }
        tx->Commit();
    }
    // Works out each rank the slow way from the model and compares it with RankOf. Ahead are the
    // higher scores and the equal scores with a lower run id; the player itself matches neither.
    // With 51 in run 4, 51 in run 9 and 36 in run 12, the ranks are 1, 2 and 3.
    auto expectRank = [&](server::Transaction& tx) {
        for (const auto& [id, themes] : model)
            for (const auto& [theme, b] : themes) {
                std::int64_t ahead = 0;
                for (const auto& [oid, othemes] : model)
                    if (auto o = othemes.find(theme); o != othemes.end())
                        ahead += o->second.score > b.score || (o->second.score == b.score && o->second.runId < b.runId);
                const auto e = tx.RankOf(id, theme);
                // Leaves only the lambda when it fails; the test itself goes on.
                ASSERT_TRUE(e);
                EXPECT_EQ(e->rank, ahead + 1) << "account " << id << " theme " << theme;
            }
    };
    {
        auto st = Open();
        auto tx = st->Begin(TransactionMode::Read);
        expectRank(*tx);
    }
    // An older database: no rank counts yet. Opening it builds them from the best runs.
    Scalar(path_, "DROP TABLE rank_tree");
    // These drops take the schema back to match the DELETE below, which forgets the migrations
    // from version 2 on. The storage was closed by the block above, so no open connection is in
    // the way.
    Scalar(path_, "DROP INDEX runs_account_at");
    Scalar(path_, "DROP TABLE ad_views");
    Scalar(path_, "DROP TABLE analytics_events");
    Scalar(path_, "DROP INDEX runs_at");
    for (const char* table : {"friend_codes", "friend_links", "achievements", "board_scores", "verified_replays", "run_tickets"})
        Scalar(path_, std::string("DROP TABLE ") + table);
    // With these rows gone the database counts as one at version 1, and the next opening runs the
    // later migrations again.
    Scalar(path_, "DELETE FROM schema_migrations WHERE version >= 2");
    {
        auto st = Open();
        EXPECT_NE(Scalar(path_, "SELECT COUNT(*) FROM rank_tree"), "0");
        auto tx = st->Begin(TransactionMode::Read);
        expectRank(*tx);
    }
}

TEST_F(StorageTest, FriendsAreLookedUpOncePerCodeWithoutScanningTheRanking) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    for (int i = 0; i < 5; ++i) {
        const auto a = tx->CreateAccount(NewAccount("f" + std::to_string(i)));
        // f0 to f4 score 10, 20, 30, 40 and 50.
        const auto id = tx->AddRun({a.id, 1, 10 * (i + 1), 0, 0, common::MinDateTime()});
        tx->SetBestRun(a.id, {1, 10 * (i + 1), id, 0});
    }
    const std::vector<std::string> group = {"f1", "f3", "f1", "nobody", "f3", "f0"};
    const auto among = tx->RankingAmong(1, group);
    ASSERT_EQ(among.size(), 3u);  // duplicates and unknown codes dropped
    EXPECT_EQ(among[0].score, 40);
    EXPECT_EQ(among[1].score, 20);
    EXPECT_EQ(among[2].score, 10);
    // Third of the three listed. In the whole theme f0 would be fifth, so this shows that the rank
    // is counted within the group.
    EXPECT_EQ(among[2].rank, 3);
    tx->Commit();
    // The plan walks the list and looks each code up; it never scans the theme's ranking.
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    // EXPLAIN QUERY PLAN describes the statement without running it. SQLite keeps the tables of a
    // CROSS JOIN in the written order, so the list of codes drives the lookups in accounts and
    // best_runs.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "EXPLAIN QUERY PLAN SELECT b.score FROM (SELECT DISTINCT value AS code FROM "
                                 "json_each('[\"f1\"]')) j CROSS JOIN accounts a ON a.user_code = j.code CROSS JOIN "
                                 "best_runs b ON b.account_id = a.id AND b.theme = 1",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::string details;
    while (sqlite3_step(s) == SQLITE_ROW) details += std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))) + "\n";
    sqlite3_finalize(s);
    sqlite3_close(db);
    // SQLite words a walk over a whole table as SCAN and a lookup through a key or index as
    // SEARCH, followed by the alias.
    EXPECT_EQ(details.find("SCAN b"), std::string::npos) << details;
    EXPECT_EQ(details.find("SCAN a"), std::string::npos) << details;
}

TEST_F(StorageTest, RecentRunsAreTheAccountsNewestSinceATime) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    const auto a = tx->CreateAccount(NewAccount("p"));
    const auto b = tx->CreateAccount(NewAccount("q"));
    const common::DateTime t0 = common::MinDateTime() + std::chrono::hours(24 * 365);
    // Scores 100 to 104 at minutes 0 to 4, so the score tells which run came back.
    for (int i = 0; i < 5; ++i) tx->AddRun({a.id, 1, 100 + i, i, 0, t0 + std::chrono::minutes(i)});
    // As new as the newest run of the first account; it would show up below if accounts were
    // mixed.
    tx->AddRun({b.id, 1, 999, 9, 0, t0 + std::chrono::minutes(4)});
    // The start time is included: minutes 2, 3 and 4 match and come back newest first, as 104,
    // 103, 102.
    const auto runs = tx->RecentRuns(a.id, t0 + std::chrono::minutes(2), 10);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].score, 104);
    EXPECT_EQ(runs[2].score, 102);
    // All five runs match from t0 on, and the limit cuts them to two.
    EXPECT_EQ(tx->RecentRuns(a.id, t0, 2).size(), 2u);
    tx->Commit();
}

// Steady writes keep the log bounded by starting it over: once it reaches its limit (16 MB) it is
// reused from its beginning, so it neither grows on nor is cut back to nothing and grown again.
TEST_F(StorageTest, TheLogIsReusedAtItsLimitUnderSteadyWrites) {
    auto st = Open();
    std::int64_t id = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        id = tx->CreateAccount(NewAccount("writer")).id;
        tx->Commit();
    }
    // SQLite keeps the write-ahead log beside the database under this suffix while the database is
    // open.
    const std::string wal = path_ + "-wal";
    constexpr std::uintmax_t kLimit = 16u << 20;
    const common::DateTime t0 = common::MinDateTime() + std::chrono::hours(24 * 365);
    // The smallest size starts at the largest possible value, so the first size measured after the
    // limit replaces it.
    std::uintmax_t largest = 0, smallestAfterLimit = ~std::uintmax_t{0};
    int commitsAfterLimit = 0;
    // Ends after 6000 commits past the limit, long enough to watch what becomes of the log, or
    // after 40000 commits in all if the limit is never reached.
    for (int i = 0; i < 40000 && commitsAfterLimit < 6000; ++i) {
        auto tx = st->Begin(TransactionMode::Write);
        for (int k = 0; k < 8; ++k) tx->AddRun({id, 1 + k % 4, i, k, 0, t0 + std::chrono::seconds(i)});
        tx->Commit();
        std::error_code ec;
        // Measured after each commit. The error code turns a missing log into a failed assertion
        // with a message instead of an exception.
        const auto size = std::filesystem::file_size(wal, ec);
        ASSERT_FALSE(ec) << ec.message();
        largest = std::max(largest, size);
        // Tests the largest size so far, not the present one. Once the limit is reached, later
        // commits count even if the file has shrunk, and that is how a cut would be noticed.
        if (largest >= kLimit) {
            ++commitsAfterLimit;
            smallestAfterLimit = std::min(smallestAfterLimit, size);
        }
    }
    // Without this check a log that stayed small would leave smallestAfterLimit at its starting
    // value, and the last check would pass with nothing measured.
    ASSERT_GT(commitsAfterLimit, 0) << "the log never reached its limit";
    EXPECT_LT(largest, 2 * kLimit) << "the log grew on past its limit";
    // Starting over at the beginning of the log leaves the file its size, so it should not drop
    // below 8 MB; the check above allows it to overshoot to just under 32 MB.
    EXPECT_GE(smallestAfterLimit, kLimit / 2) << "the log was cut instead of reused";
}

}  // namespace
}  // namespace servertest
