// The SQLite backend through the storage interface: schema, migrations, transactions, rankings.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "server/storage/Storage.h"
#include "server/storage/sqlite/SqliteStorage.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using server::TransactionMode;

std::string Scalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::string out = "?";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out = t ? t : "NULL";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

server::Account NewAccount(const std::string& code) {
    server::Account a;
    a.userCode = code;
    a.nick = "dummy";
    a.gold = 300;
    return a;
}

class StorageTest : public ::testing::Test {
protected:
    std::unique_ptr<server::Storage> Open() { return server::OpenStorage(path_, {false, 2000}); }
    TempDir dir_;
    std::string path_ = (dir_.path() / "s.db").string();
};

TEST_F(StorageTest, CreatesTheSchemaInWalModeAndKeepsDataAcrossOpens) {
    {
        auto st = Open();
        auto tx = st->Begin(TransactionMode::Write);
        auto a = tx->CreateAccount(NewAccount("u1"));
        EXPECT_GT(a.id, 0);
        tx->AddCharacter(a.id, 2);
        tx->Commit();
        EXPECT_EQ(st->Describe(), "sqlite:" + path_);
    }
    EXPECT_EQ(Scalar(path_, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(path_, "SELECT MAX(version) FROM schema_migrations"),
              std::to_string(server::sqlite::Migrations().back().version));
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Read);
    const auto a = tx->FindAccount("u1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->gold, 300);
    EXPECT_EQ(tx->OwnedCharacters(a->id), std::vector<int>{2});
    EXPECT_EQ(Scalar(path_, "SELECT COUNT(*) FROM schema_migrations"),
              std::to_string(server::sqlite::Migrations().size()))
        << "migrations run once";
}

TEST_F(StorageTest, UncommittedTransactionsLeaveNoTrace) {
    auto st = Open();
    {
        auto tx = st->Begin(TransactionMode::Write);
        tx->CreateAccount(NewAccount("ghost"));
    }
    auto tx = st->Begin(TransactionMode::Read);
    EXPECT_FALSE(tx->FindAccount("ghost"));
}

TEST_F(StorageTest, ForeignKeysAndChecksHold) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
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
        sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (999, 'future', 0)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    try {
        Open();
        ADD_FAILURE() << "opened a newer schema";
    } catch (const server::StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    const std::string missingDir = (dir_.path() / "no" / "such" / "dir" / "x.db").string();
    EXPECT_THROW(server::OpenStorage(missingDir, {}), server::StorageError);
    const std::string notDb = (dir_.path() / "text.db").string();
    {
        std::ofstream(notDb) << "this is not a database, just some text that is long enough to be a header";
    }
    EXPECT_THROW(server::OpenStorage(notDb, {}), server::StorageError);
    EXPECT_THROW(server::OpenStorage(dir_.path().string(), {}), server::StorageError) << "a folder";
    EXPECT_THROW(server::OpenStorage("postgresql://host/db", {}), server::StorageError);
}

TEST_F(StorageTest, RankingOrdersByDistanceThenEarlierRun) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    std::vector<server::Account> acc;
    for (const char* c : {"a", "b", "c", "d"}) acc.push_back(tx->CreateAccount(NewAccount(c)));
    auto run = [&](std::size_t who, int score) {
        const auto id = tx->AddRun({acc[who].id, 1, score, 0, 0, common::MinDateTime()});
        tx->SetBestRun(acc[who].id, {1, score, id, 0});
    };
    run(2, 100);  // c first at 100
    run(0, 300);
    run(1, 100);  // b later at 100
    run(3, 50);
    const auto top = tx->TopRanking(1, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].accountId, acc[0].id);
    EXPECT_EQ(top[1].accountId, acc[2].id);
    EXPECT_EQ(top[2].accountId, acc[1].id);
    EXPECT_EQ(tx->RankOf(acc[1].id, 1)->rank, 3);
    EXPECT_EQ(tx->RankOf(acc[3].id, 1)->rank, 4);
    EXPECT_FALSE(tx->RankOf(acc[3].id, 2));
    const std::vector<std::string> group = {"d", "b", "zz"};
    const auto among = tx->RankingAmong(1, group);
    ASSERT_EQ(among.size(), 2u);
    EXPECT_EQ(among[0].accountId, acc[1].id);
    EXPECT_EQ(among[0].rank, 1);
    EXPECT_EQ(among[1].rank, 2);
    tx->Commit();
}

}  // namespace
}  // namespace servertest
