// The storage contract, proven on every backend: SQLite in a temporary file and PostgreSQL in a
// throwaway cluster of this process (skipped, and said so, when PostgreSQL is not installed).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>

#include "server/Catalogue.h"
#include "server/Form.h"
#include "server/rules/GameService.h"
#include "server/storage/Storage.h"
#include "server/storage/postgres/Migrate.h"
#include "server/storage/postgres/PostgresStorage.h"
#include "server/storage/sqlite/SqliteStorage.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/storage/PgCluster.h"

namespace servertest {
namespace {

using server::TransactionMode;
using namespace std::chrono_literals;

std::string SqliteScalar(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_busy_timeout(db, 5000);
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

server::Account NewAccount(const std::string& code, std::int64_t gold = 300) {
    server::Account a;
    a.userCode = code;
    a.nick = "dummy";
    a.gold = gold;
    return a;
}

class StorageContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (Pg()) {
            auto& pg = PgCluster::Shared();
            if (!pg.Available()) GTEST_SKIP() << "PostgreSQL backend not tested: " << pg.Why();
            location_ = pg.CreateDatabase();
            ASSERT_FALSE(location_.empty()) << "cannot create a test database";
        } else {
            location_ = (dir_.path() / "s.db").string();
        }
    }
    bool Pg() const { return GetParam() == "postgresql"; }
    std::unique_ptr<server::Storage> Open() {
        server::StorageOptions o;
        o.syncFull = false;
        o.busyTimeoutMs = 5000;
        o.poolSize = 8;
        return server::OpenStorage(location_, o);
    }
    std::string Scalar(const std::string& sql) const {
        return Pg() ? PgCluster::Scalar(location_, sql) : SqliteScalar(location_, sql);
    }
    void Exec(const std::string& sql) const {
        if (Pg()) {
            ASSERT_EQ(PgCluster::Exec(location_, sql), "") << sql;
        } else {
            sqlite3* db = nullptr;
            sqlite3_open(location_.c_str(), &db);
            sqlite3_busy_timeout(db, 5000);
            ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
            sqlite3_close(db);
        }
    }

    TempDir dir_;
    std::string location_;
};

std::string BackendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

TEST_P(StorageContract, CreatesTheSchemaOnceAndKeepsDataAcrossOpens) {
    {
        auto st = Open();
        auto tx = st->Begin(TransactionMode::Write);
        auto a = tx->CreateAccount(NewAccount("u1"));
        EXPECT_GT(a.id, 0);
        tx->AddCharacter(a.id, 2);
        tx->Commit();
        EXPECT_EQ(st->Describe().rfind(Pg() ? "postgresql://herdhop@127.0.0.1:" : "sqlite:", 0), 0u) << st->Describe();
    }
    const auto latest = Pg() ? server::postgres::Migrations().back().version : server::sqlite::Migrations().back().version;
    EXPECT_EQ(Scalar("SELECT MAX(version) FROM schema_migrations"), std::to_string(latest));
    if (!Pg()) {
        EXPECT_EQ(Scalar("PRAGMA journal_mode"), "wal");
    }
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Read);
    const auto a = tx->FindAccount("u1");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->gold, 300);
    EXPECT_EQ(tx->OwnedCharacters(a->id), std::vector<int>{2});
    const auto count = Pg() ? server::postgres::Migrations().size() : server::sqlite::Migrations().size();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM schema_migrations"), std::to_string(count)) << "migrations run once";
}

TEST_P(StorageContract, EveryAccountFieldRoundTrips) {
    auto st = Open();
    server::Account in = NewAccount("round", 1234);
    in.authType = 2;
    in.nick = "Ünïcødé 'quoted'; DROP TABLE accounts; --";
    in.cash = 7;
    in.boxCount = 3;
    in.doubleGold = 1;
    in.restart = 1;
    in.questReset = 1;
    in.noAds = 1;
    in.buffEnd = common::DateTime(std::chrono::seconds(1'700'000'000));
    in.lastBonusDay = common::DateTime(std::chrono::seconds(1'699'999'000));
    in.createdAt = common::DateTime(std::chrono::seconds(1'600'000'000));
    std::int64_t id = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        id = tx->CreateAccount(in).id;
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Read);
        auto out = tx->FindAccount("round");
        ASSERT_TRUE(out);
        EXPECT_EQ(out->id, id);
        EXPECT_EQ(out->nick, in.nick);
        EXPECT_EQ(out->authType, 2);
        EXPECT_EQ(out->gold, 1234);
        EXPECT_EQ(out->cash, 7);
        EXPECT_EQ(out->boxCount, 3);
        EXPECT_EQ(out->doubleGold + out->restart + out->questReset + out->noAds, 4);
        EXPECT_EQ(out->buffEnd, in.buffEnd);
        EXPECT_EQ(out->lastBonusDay, in.lastBonusDay);
        EXPECT_FALSE(out->nextRefresh);
        EXPECT_FALSE(out->weeklyPeriod);
        EXPECT_EQ(out->createdAt, in.createdAt);
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        auto a = *tx->FindAccount("round");
        a.buffEnd.reset();
        a.nextRefresh = common::DateTime(std::chrono::seconds(5));
        a.gold = 0;
        tx->UpdateAccount(a);
        tx->MoveAccount(a.id, "social-1", 1);
        tx->Commit();
    }
    auto tx = st->Begin(TransactionMode::Read);
    EXPECT_FALSE(tx->FindAccount("round"));
    auto moved = tx->FindAccount("social-1");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->id, id);
    EXPECT_EQ(moved->authType, 1);
    EXPECT_EQ(moved->gold, 0);
    EXPECT_FALSE(moved->buffEnd);
    EXPECT_EQ(moved->nextRefresh, common::DateTime(std::chrono::seconds(5)));
    EXPECT_EQ(moved->createdAt, in.createdAt) << "the creation time is not rewritten";
}

TEST_P(StorageContract, QuestSlotsOwnedItemsRunsAndBestRuns) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    const auto a = tx->CreateAccount(NewAccount("q"));
    const auto t0 = common::DateTime(std::chrono::seconds(1000));
    tx->SaveQuest(a.id, server::QuestListKind::Daily, {0, 3, 10, t0, common::MinDateTime()});
    tx->SaveQuest(a.id, server::QuestListKind::Daily, {2, 5, 0, t0, common::MinDateTime()});
    tx->SaveQuest(a.id, server::QuestListKind::Daily, {0, 3, 25, t0, t0});  // the same slot again: replaced
    tx->SaveQuest(a.id, server::QuestListKind::Weekly, {0, 6, 1, t0, common::MinDateTime()});
    const auto daily = tx->LoadQuests(a.id, server::QuestListKind::Daily);
    ASSERT_EQ(daily.size(), 2u);
    EXPECT_EQ(daily[0].slot, 0);
    EXPECT_EQ(daily[0].value, 25);
    EXPECT_EQ(daily[0].cleared, t0);
    EXPECT_EQ(daily[1].questId, 5);
    EXPECT_EQ(daily[1].cleared, common::MinDateTime());
    EXPECT_EQ(tx->LoadQuests(a.id, server::QuestListKind::Weekly).size(), 1u);

    EXPECT_TRUE(tx->AddCharacter(a.id, 3));
    EXPECT_FALSE(tx->AddCharacter(a.id, 3)) << "already owned";
    EXPECT_TRUE(tx->AddCharacter(a.id, 1));
    EXPECT_TRUE(tx->AddEffect(a.id, 0));
    EXPECT_EQ(tx->OwnedCharacters(a.id), (std::vector<int>{1, 3}));
    EXPECT_EQ(tx->OwnedEffects(a.id), std::vector<int>{0});

    const auto r1 = tx->AddRun({a.id, 2, 100, 5, 0, t0});
    const auto r2 = tx->AddRun({a.id, 2, 50, 5, 0, t0});
    EXPECT_GT(r2, r1) << "run ids grow";
    tx->SetBestRun(a.id, {2, 100, r1, 3});
    tx->SetBestRun(a.id, {1, 40, r2, 1});
    tx->SetBestRun(a.id, {2, 120, r2, 1});
    const auto best = tx->BestRuns(a.id);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].theme, 1);
    EXPECT_EQ(best[1].score, 120);
    EXPECT_EQ(best[1].runId, r2);
    EXPECT_EQ(best[1].charId, 1);
    tx->Commit();
}

TEST_P(StorageContract, UncommittedAndFailedTransactionsLeaveNoTrace) {
    auto st = Open();
    {
        auto tx = st->Begin(TransactionMode::Write);
        tx->CreateAccount(NewAccount("ghost"));
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        auto a = tx->CreateAccount(NewAccount("half"));
        tx->AddCharacter(a.id, 1);
        a.gold = -5;
        EXPECT_THROW(tx->UpdateAccount(a), server::StorageError);
    }
    auto tx = st->Begin(TransactionMode::Read);
    EXPECT_FALSE(tx->FindAccount("ghost"));
    EXPECT_FALSE(tx->FindAccount("half"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM owned_characters"), "0");
}

TEST_P(StorageContract, ForeignKeysChecksAndUniqueCodesHold) {
    auto st = Open();
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->SaveQuest(999, server::QuestListKind::Daily, server::QuestSlot{}), server::StorageError);
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        tx->CreateAccount(NewAccount("u"));
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        auto a = *tx->FindAccount("u");
        a.boxCount = -1;
        EXPECT_THROW(tx->UpdateAccount(a), server::StorageError);
    }
    auto tx = st->Begin(TransactionMode::Write);
    EXPECT_THROW(tx->CreateAccount(NewAccount("u")), server::StorageError) << "user codes are unique";
}

TEST_P(StorageContract, RefusesASchemaNewerThanTheServer) {
    { Open(); }
    Exec("INSERT INTO schema_migrations (version, name, applied_at) VALUES (999, 'future', 0)");
    try {
        Open();
        ADD_FAILURE() << "opened a newer schema";
    } catch (const server::StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
}

TEST_P(StorageContract, RankingOrdersByDistanceThenEarlierRun) {
    auto st = Open();
    {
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
        tx->Commit();
    }
    auto tx = st->Begin(TransactionMode::Read);
    const auto id = [&](const char* c) { return tx->FindAccount(c)->id; };
    const auto top = tx->TopRanking(1, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].accountId, id("a"));
    EXPECT_EQ(top[1].accountId, id("c"));
    EXPECT_EQ(top[2].accountId, id("b"));
    EXPECT_EQ(top[2].rank, 3);
    EXPECT_EQ(tx->RankOf(id("b"), 1)->rank, 3);
    EXPECT_EQ(tx->RankOf(id("c"), 1)->rank, 2);
    EXPECT_EQ(tx->RankOf(id("d"), 1)->rank, 4);
    EXPECT_FALSE(tx->RankOf(id("d"), 2));
    const std::vector<std::string> group = {"d", "b", "zz", "it's \"quoted\""};
    const auto among = tx->RankingAmong(1, group);
    ASSERT_EQ(among.size(), 2u);
    EXPECT_EQ(among[0].accountId, id("b"));
    EXPECT_EQ(among[0].rank, 1);
    EXPECT_EQ(among[1].accountId, id("d"));
    EXPECT_EQ(among[1].rank, 2);
}

// The rank of every player against a count of the players ahead, with many ties, players who beat
// their best (the old distance leaves the rank counts), the ends of the distance range.
TEST_P(StorageContract, RanksMatchACountOfThePlayersAheadAsBestsChange) {
    auto st = Open();
    std::mt19937 rng(11);
    struct Player {
        std::int64_t id = 0, score = -1, runId = 0;
    };
    std::vector<Player> players(120);
    {
        auto tx = st->Begin(TransactionMode::Write);
        for (std::size_t i = 0; i < players.size(); ++i)
            players[i].id = tx->CreateAccount(NewAccount("r" + std::to_string(i))).id;
        for (int round = 0; round < 3; ++round)
            for (auto& p : players) {
                std::int64_t score = std::uniform_int_distribution<int>(0, 40)(rng) * 25;  // many ties
                if (&p == &players[0]) score = server::kMaxRankedScore;
                if (&p == &players[1]) score = 0;
                const auto run = tx->AddRun({p.id, 2, score, 0, 0, common::MinDateTime()});
                if (score > p.score || (p.score < 0)) {
                    tx->SetBestRun(p.id, {2, score, run, 0});
                    p.score = score;
                    p.runId = run;
                }
            }
        tx->Commit();
    }
    auto tx = st->Begin(TransactionMode::Read);
    for (const auto& p : players) {
        std::int64_t ahead = 0;
        for (const auto& q : players) ahead += q.score > p.score || (q.score == p.score && q.runId < p.runId);
        const auto e = tx->RankOf(p.id, 2);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->rank, ahead + 1) << "distance " << p.score;
        EXPECT_EQ(e->score, p.score);
    }
    const auto top = tx->TopRanking(2, 1000);
    ASSERT_EQ(top.size(), players.size());
    EXPECT_EQ(top.front().accountId, players[0].id);
    EXPECT_EQ(top.back().score, 0);
    EXPECT_THROW(tx->SetBestRun(players[2].id, {2, server::kMaxRankedScore + 1, 1, 0}), server::StorageError);
}

TEST_P(StorageContract, RecentRunsNewestFirstSinceATime) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    const auto a = tx->CreateAccount(NewAccount("pace"));
    const auto b = tx->CreateAccount(NewAccount("other"));
    const auto at = [](int s) { return common::DateTime(std::chrono::seconds(1'000'000 + s)); };
    for (int i = 0; i < 6; ++i) tx->AddRun({a.id, 1, 10 * i, i, 0, at(i * 60)});
    tx->AddRun({b.id, 1, 999, 0, 0, at(500)});
    const auto runs = tx->RecentRuns(a.id, at(120), 3);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].score, 50);
    EXPECT_EQ(runs[0].at, at(300));
    EXPECT_EQ(runs[2].score, 30);
    EXPECT_EQ(tx->RecentRuns(a.id, at(120), 100).size(), 4u) << "the run at the bound counts";
    EXPECT_TRUE(tx->RecentRuns(a.id, at(301), 100).empty());
}

TEST_P(StorageContract, AdViewsRoundTripAndTheEarliestUnspentRedeemedViewIsFound) {
    auto st = Open();
    const auto at = [](int s) { return common::DateTime(std::chrono::seconds(2'000'000 + s)); };
    auto view = [&](std::string token, std::int64_t account, int type, std::optional<int> redeemed,
                    std::optional<int> spent = std::nullopt) {
        server::AdView v;
        v.token = std::move(token);
        v.accountId = account;
        v.adType = type;
        v.issued = at(0);
        v.watchableAt = at(30);
        if (redeemed) v.redeemed = at(*redeemed);
        if (spent) v.spent = at(*spent);
        return v;
    };
    std::int64_t a = 0, b = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        a = tx->CreateAccount(NewAccount("viewer")).id;
        b = tx->CreateAccount(NewAccount("other")).id;
        tx->AddAdView(view("t-open", a, 2, std::nullopt));
        tx->AddAdView(view("t-late", a, 2, 300));
        tx->AddAdView(view("t-early", a, 2, 100));
        tx->AddAdView(view("t-spent", a, 2, 50, 60));
        tx->AddAdView(view("t-quest", a, 0, 40));
        tx->AddAdView(view("t-b", b, 2, 10));
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->AddAdView(view("t-open", a, 2, std::nullopt)), server::StorageError) << "tokens are unique";
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->AddAdView(view("t-nobody", 9999, 2, std::nullopt)), server::StorageError)
            << "a view belongs to an account";
    }
    {
        auto tx = st->Begin(TransactionMode::Read);
        const auto open = tx->FindAdView("t-open");
        ASSERT_TRUE(open);
        EXPECT_EQ(open->accountId, a);
        EXPECT_EQ(open->adType, 2);
        EXPECT_EQ(open->issued, at(0));
        EXPECT_EQ(open->watchableAt, at(30));
        EXPECT_FALSE(open->redeemed);
        EXPECT_FALSE(open->spent);
        const auto spent = tx->FindAdView("t-spent");
        ASSERT_TRUE(spent);
        EXPECT_EQ(spent->redeemed, at(50));
        EXPECT_EQ(spent->spent, at(60));
        EXPECT_FALSE(tx->FindAdView("t-none"));
        EXPECT_FALSE(tx->FindAdView("T-OPEN")) << "tokens match exactly";

        const auto first = tx->FindRedeemedAdView(a, 2, at(0));
        ASSERT_TRUE(first);
        EXPECT_EQ(first->token, "t-early") << "the earliest redeemed, unspent view of that purpose";
        const auto since = tx->FindRedeemedAdView(a, 2, at(101));
        ASSERT_TRUE(since);
        EXPECT_EQ(since->token, "t-late");
        EXPECT_EQ(tx->FindRedeemedAdView(a, 2, at(100))->token, "t-early") << "the bound counts";
        EXPECT_FALSE(tx->FindRedeemedAdView(a, 2, at(301)));
        EXPECT_EQ(tx->FindRedeemedAdView(a, 0, at(0))->token, "t-quest");
        EXPECT_FALSE(tx->FindRedeemedAdView(a, 1, at(0)));
        EXPECT_EQ(tx->FindRedeemedAdView(b, 2, at(0))->token, "t-b");
    }
    {
        // Redeeming and spending: a spent view is never found again; an uncommitted spend is undone.
        auto tx = st->Begin(TransactionMode::Write);
        auto v = *tx->FindAdView("t-early");
        v.spent = at(400);
        tx->UpdateAdView(v);
        auto o = *tx->FindAdView("t-open");
        o.redeemed = at(500);
        tx->UpdateAdView(o);
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        auto v = *tx->FindAdView("t-late");
        v.spent = at(600);
        tx->UpdateAdView(v);
    }
    auto tx = st->Begin(TransactionMode::Read);
    EXPECT_EQ(tx->FindAdView("t-early")->spent, at(400));
    EXPECT_EQ(tx->FindAdView("t-open")->redeemed, at(500));
    EXPECT_FALSE(tx->FindAdView("t-late")->spent) << "rolled back";
    EXPECT_EQ(tx->FindRedeemedAdView(a, 2, at(0))->token, "t-late");
}

TEST_P(StorageContract, AnalyticsEventsAndRunsAreReadByTimeRangeOldestFirst) {
    auto st = Open();
    const auto at = [](int s) { return common::DateTime(std::chrono::seconds(3'000'000 + s)); };
    std::int64_t a = 0, b = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        a = tx->CreateAccount(NewAccount("e1")).id;
        b = tx->CreateAccount(NewAccount("e2")).id;
        // Texts that a careless array or quoting would break.
        const std::vector<server::AnalyticsEvent> batch = {
            {a, "Ad_View", R"([["Ad_Type","ReStart"]])", at(10)},
            {b, "Box_Buy", R"([["Box_Buy",1]])", at(5)},
            {a, "odd \"name\", {x}", R"([["k","a\\b \"c\" {d,e} NULL"]])", at(10)},
            {b, "post_score", "[]", at(99)},
        };
        tx->AddAnalyticsEvents(batch);
        tx->AddAnalyticsEvents({});
        tx->AddRun({a, 1, 300, 5, 2, at(20)});
        tx->AddRun({b, 3, 100, 1, 0, at(0)});
        tx->AddRun({a, 4, 700, 9, 1, at(100)});
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        tx->AddAnalyticsEvents(std::vector<server::AnalyticsEvent>{{a, "lost", "[]", at(1)}});
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->AddAnalyticsEvents(std::vector<server::AnalyticsEvent>{{9999, "x", "[]", at(1)}}),
                     server::StorageError)
            << "an event belongs to an account";
    }
    auto tx = st->Begin(TransactionMode::Read);
    const auto events = tx->AnalyticsEvents(at(5), at(99));
    ASSERT_EQ(events.size(), 3u) << "from is inside the range, to is not; the uncommitted batch is gone";
    EXPECT_EQ(events[0].name, "Box_Buy");
    EXPECT_EQ(events[0].accountId, b);
    EXPECT_EQ(events[0].at, at(5));
    EXPECT_EQ(events[1].name, "Ad_View") << "same time: in the order they were stored";
    EXPECT_EQ(events[1].params, R"([["Ad_Type","ReStart"]])");
    EXPECT_EQ(events[2].name, "odd \"name\", {x}");
    EXPECT_EQ(events[2].params, R"([["k","a\\b \"c\" {d,e} NULL"]])");
    EXPECT_EQ(tx->AnalyticsEvents(at(0), at(200)).size(), 4u);
    EXPECT_TRUE(tx->AnalyticsEvents(at(100), at(200)).empty());

    const auto runs = tx->RunsBetween(at(0), at(100));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].accountId, b);
    EXPECT_EQ(runs[0].theme, 3);
    EXPECT_EQ(runs[1].score, 300);
    EXPECT_EQ(runs[1].gold, 5);
    EXPECT_EQ(runs[1].charId, 2);
    EXPECT_EQ(runs[1].at, at(20));
    EXPECT_EQ(tx->RunsBetween(at(0), at(101)).size(), 3u);
}

// A write transaction that has read an account holds it: a second writer of the same account reads
// it only after the first has committed, and so sees its write.
TEST_P(StorageContract, AWriteTransactionHoldsTheAccountsItRead) {
    auto st = Open();
    {
        auto tx = st->Begin(TransactionMode::Write);
        tx->CreateAccount(NewAccount("held", 100));
        tx->Commit();
    }
    auto first = st->Begin(TransactionMode::Write);
    auto a = *first->FindAccount("held");
    std::atomic<bool> secondRead{false};
    std::int64_t seen = -1;
    std::thread second([&] {
        auto tx = st->Begin(TransactionMode::Write);
        auto b = *tx->FindAccount("held");
        secondRead = true;
        seen = b.gold;
        b.gold += 1;
        tx->UpdateAccount(b);
        tx->Commit();
    });
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(secondRead) << "the second writer read the account while the first held it";
    a.gold += 10;
    first->UpdateAccount(a);
    first->Commit();
    first.reset();
    second.join();
    EXPECT_EQ(seen, 110);
    auto tx = st->Begin(TransactionMode::Read);
    EXPECT_EQ(tx->FindAccount("held")->gold, 111);
}

server::VerifiedReplay Proof(std::int64_t account, std::uint32_t bootSeed, std::uint32_t runSeed, int theme,
                             std::int64_t score, std::int64_t gold) {
    server::VerifiedReplay v;
    v.accountId = account;
    v.bootSeed = bootSeed;
    v.runSeed = runSeed;
    v.theme = theme;
    v.score = score;
    v.gold = gold;
    v.landings = score / 7;
    v.verifiedAt = common::DateTime(std::chrono::seconds(4'000'000 + runSeed));
    return v;
}

TEST_P(StorageContract, AVerifiedReplayIsStoredOncePerRunAndProvesOneRun) {
    auto st = Open();
    std::int64_t a = 0, b = 0, r1 = 0, r2 = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        a = tx->CreateAccount(NewAccount("prover")).id;
        b = tx->CreateAccount(NewAccount("copier")).id;
        EXPECT_TRUE(tx->AddVerifiedReplay(Proof(a, 4'294'967'295u, 10, 2, 500, 40)));
        EXPECT_TRUE(tx->AddVerifiedReplay(Proof(a, 4'294'967'295u, 11, 2, 500, 40)));
        EXPECT_FALSE(tx->AddVerifiedReplay(Proof(b, 4'294'967'295u, 10, 2, 900, 90)))
            << "the same seeds and theme, by another account";
        EXPECT_FALSE(tx->AddVerifiedReplay(Proof(a, 4'294'967'295u, 10, 2, 500, 40))) << "the same run again";
        EXPECT_TRUE(tx->AddVerifiedReplay(Proof(a, 4'294'967'295u, 10, 3, 500, 40))) << "another theme is another run";
        r1 = tx->AddRun({a, 2, 500, 40, 0, common::MinDateTime()});
        r2 = tx->AddRun({a, 2, 500, 40, 0, common::MinDateTime()});
        tx->Commit();
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM verified_replays"), "3");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM verified_replays WHERE account_id = " + std::to_string(b)), "0");
    {
        auto tx = st->Begin(TransactionMode::Read);
        const auto first = tx->FindUnspentReplay(a, 2, 500, 40);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->accountId, a);
        EXPECT_EQ(first->bootSeed, 4'294'967'295u) << "seeds hold all 32 bits";
        EXPECT_EQ(first->runSeed, 10u) << "the oldest proof first";
        EXPECT_EQ(first->theme, 2);
        EXPECT_EQ(first->landings, 500 / 7);
        EXPECT_EQ(first->verifiedAt, common::DateTime(std::chrono::seconds(4'000'010)));
        EXPECT_FALSE(first->runId);
        for (const auto& [theme, score, gold] : std::vector<std::tuple<int, int, int>>{{2, 501, 40}, {2, 500, 39}, {1, 500, 40}})
            EXPECT_FALSE(tx->FindUnspentReplay(a, theme, score, gold)) << theme << " " << score << " " << gold;
        EXPECT_FALSE(tx->FindUnspentReplay(b, 2, 500, 40)) << "another account's proof";
    }
    {
        // A spend that is not committed is undone.
        auto tx = st->Begin(TransactionMode::Write);
        tx->SpendReplay(tx->FindUnspentReplay(a, 2, 500, 40)->id, r1);
    }
    std::int64_t firstId = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        const auto p = tx->FindUnspentReplay(a, 2, 500, 40);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->runSeed, 10u) << "rolled back";
        firstId = p->id;
        tx->SpendReplay(firstId, r1);
        EXPECT_EQ(tx->FindUnspentReplay(a, 2, 500, 40)->runSeed, 11u) << "a spent proof is not found again";
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->SpendReplay(firstId, r2), server::StorageError) << "a proof proves one run";
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->SpendReplay(tx->FindUnspentReplay(a, 2, 500, 40)->id, r1), server::StorageError)
            << "a run is proved by one replay";
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM verified_replays WHERE run_id IS NOT NULL"), "1");
    EXPECT_EQ(Scalar("SELECT run_id FROM verified_replays WHERE run_seed = 10 AND theme = 2"), std::to_string(r1));
}

TEST_P(StorageContract, ABestRunIsVerifiedWhenItsRunWasProved) {
    auto st = Open();
    auto tx = st->Begin(TransactionMode::Write);
    const auto a = tx->CreateAccount(NewAccount("marked")).id;
    EXPECT_FALSE(tx->BestRunVerified(a, 1)) << "no run";
    ASSERT_TRUE(tx->AddVerifiedReplay(Proof(a, 1, 1, 1, 300, 20)));
    const auto proved = tx->AddRun({a, 1, 300, 20, 0, common::MinDateTime()});
    tx->SpendReplay(tx->FindUnspentReplay(a, 1, 300, 20)->id, proved);
    tx->SetBestRun(a, {1, 300, proved, 0});
    EXPECT_TRUE(tx->BestRunVerified(a, 1));
    EXPECT_FALSE(tx->BestRunVerified(a, 2)) << "another theme";
    const auto plain = tx->AddRun({a, 1, 400, 20, 0, common::MinDateTime()});
    tx->SetBestRun(a, {1, 400, plain, 0});
    EXPECT_FALSE(tx->BestRunVerified(a, 1)) << "the better run was not proved";
    tx->Commit();
}

TEST_P(StorageContract, ConcurrentCopiesOfOneRunsReplayStoreOne) {
    auto st = Open();
    std::vector<std::int64_t> ids;
    {
        auto tx = st->Begin(TransactionMode::Write);
        for (int i = 0; i < 8; ++i) ids.push_back(tx->CreateAccount(NewAccount("racer-" + std::to_string(i))).id);
        tx->Commit();
    }
    std::atomic<int> ready{0}, stored{0}, failed{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < ids.size(); ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < static_cast<int>(ids.size())) std::this_thread::yield();
            try {
                auto tx = st->Begin(TransactionMode::Write);
                const bool added = tx->AddVerifiedReplay(Proof(ids[i], 77, 78, 4, 1000, 100));
                tx->Commit();
                stored += added;
            } catch (const server::StorageError&) {
                ++failed;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0) << "a copy of a stored run is refused, not failed";
    EXPECT_EQ(stored.load(), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM verified_replays"), "1");
}

TEST_P(StorageContract, ARunTicketIsUsedOnceAndOldOnesAreDropped) {
    auto st = Open();
    const auto at = [](int s) { return common::DateTime(std::chrono::seconds(5'000'000 + s)); };
    const auto ticket = [&](std::string digest, std::int64_t account, int issued) {
        server::RunTicket t;
        t.digest = std::move(digest);
        t.accountId = account;
        t.issued = at(issued);
        return t;
    };
    std::int64_t a = 0, b = 0;
    {
        auto tx = st->Begin(TransactionMode::Write);
        a = tx->CreateAccount(NewAccount("runner")).id;
        b = tx->CreateAccount(NewAccount("other")).id;
        tx->AddRunTicket(ticket("aa01", a, 0));
        tx->AddRunTicket(ticket("aa02", a, 100));
        tx->AddRunTicket(ticket("bb01", b, 0));
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->AddRunTicket(ticket("aa01", b, 5)), server::StorageError) << "digests are unique";
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->AddRunTicket(ticket("cc01", 9999, 5)), server::StorageError) << "a ticket belongs to an account";
    }
    {
        auto tx = st->Begin(TransactionMode::Read);
        const auto t = tx->FindRunTicket("aa02");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->accountId, a);
        EXPECT_EQ(t->issued, at(100));
        EXPECT_FALSE(t->used);
        EXPECT_FALSE(tx->FindRunTicket("AA02")) << "digests match exactly";
        EXPECT_FALSE(tx->FindRunTicket("cc01"));
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_TRUE(tx->UseRunTicket("aa01", at(50)));
    }  // not committed
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_TRUE(tx->UseRunTicket("aa01", at(60))) << "the uncommitted use was undone";
        EXPECT_FALSE(tx->UseRunTicket("aa01", at(61))) << "used once";
        EXPECT_FALSE(tx->UseRunTicket("zz99", at(61))) << "unknown";
        tx->Commit();
    }
    {
        auto tx = st->Begin(TransactionMode::Write);
        EXPECT_EQ(tx->FindRunTicket("aa01")->used, at(60));
        tx->DropRunTickets(a, at(100));
        EXPECT_FALSE(tx->FindRunTicket("aa01"));
        EXPECT_TRUE(tx->FindRunTicket("aa02")) << "issued at the bound: kept";
        EXPECT_TRUE(tx->FindRunTicket("bb01")) << "another account's";
        tx->Commit();
    }
    // Copies of one replay posted at once: the ticket is used by one of them.
    std::atomic<int> ready{0}, used{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < 8) std::this_thread::yield();
            try {
                auto tx = st->Begin(TransactionMode::Write);
                const bool mine = tx->UseRunTicket("bb01", at(200));
                tx->Commit();
                used += mine;
            } catch (const server::StorageError&) {
                ++failed;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(used.load(), 1);
}

// --- The rules under concurrent requests of one account ----------------------------------------------

class RulesRace : public StorageContract {
protected:
    void SetUp() override {
        StorageContract::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        storage_ = Open();
        catalogue_ = std::make_unique<server::Catalogue>(FixtureTables());
        server::Settings s;
        s.randomSeed = 7;
        // Many copies of one account's requests at once are what the rate limits and the run pace
        // check refuse; here they must reach the storage.
        s.accountRequestsPerMinute = 0;
        s.newAccountsPerAddressPerHour = 0;
        s.checkRunPace = false;
        service_ = std::make_unique<server::GameService>(*storage_, *catalogue_, s, [] {
            return std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2024) / 3 / 4)) +
                   std::chrono::hours(3);
        });
    }
    server::Reply Send(common::Protocol cmd, const std::vector<std::string>& values) {
        const auto* c = common::FindCommand(cmd);
        server::Form f;
        for (std::size_t i = 0; i < c->fields.size() && i < values.size(); ++i)
            f.Add(std::string(c->fields[i].name), values[i]);
        return service_->Handle(*c, f);
    }
    // `copies` requests at once; returns the replies.
    std::vector<server::Reply> Race(int copies, const std::function<server::Reply(int)>& request) {
        std::vector<server::Reply> replies(static_cast<std::size_t>(copies));
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < copies; ++i)
            threads.emplace_back([&, i] {
                ++ready;
                while (ready.load() < copies) std::this_thread::yield();
                replies[static_cast<std::size_t>(i)] = request(i);
            });
        for (auto& t : threads) t.join();
        return replies;
    }
    server::Account Load(const std::string& code) {
        auto tx = storage_->Begin(TransactionMode::Read);
        return *tx->FindAccount(code);
    }
    void Update(const std::string& code, const std::function<void(server::Transaction&, server::Account&)>& change) {
        auto tx = storage_->Begin(TransactionMode::Write);
        auto a = *tx->FindAccount(code);
        change(*tx, a);
        tx->UpdateAccount(a);
        tx->Commit();
    }
    static int Ok(const std::vector<server::Reply>& replies) {
        int n = 0;
        for (const auto& r : replies) n += r.status == 200 && r.outcome == "ok";
        return n;
    }

    std::unique_ptr<server::Storage> storage_;
    std::unique_ptr<server::Catalogue> catalogue_;
    std::unique_ptr<server::GameService> service_;
    static constexpr int kCopies = 16;
};

TEST_P(RulesRace, EachPayingCommandPaysOnceUnderConcurrentCopies) {
    ASSERT_EQ(Send(common::Protocol::User_Data, {"racer", "0"}).status, 200);
    const auto start = Load("racer").gold;

    // Daily bonus: paid once however many ask at once.
    auto bonus = Race(kCopies, [&](int) { return Send(common::Protocol::L_Bonus, {"racer"}); });
    EXPECT_EQ(Ok(bonus), kCopies);
    EXPECT_EQ(Load("racer").gold, start + 80);

    // Gold buff: started once, every reply names the same end.
    auto buff = Race(kCopies, [&](int) { return Send(common::Protocol::Gold_Buff, {"racer"}); });
    for (const auto& r : buff) EXPECT_EQ(r.body, buff[0].body);

    // Box bought with the gold for exactly one box.
    Update("racer", [](server::Transaction&, server::Account& a) { a.gold = 300; });
    auto buy = Race(kCopies, [&](int) { return Send(common::Protocol::Buy_Box, {"racer"}); });
    EXPECT_EQ(Ok(buy), 1);
    EXPECT_EQ(Load("racer").gold, 0);

    // One box held, opened once.
    Update("racer", [](server::Transaction&, server::Account& a) { a.boxCount = 1; });
    auto open = Race(kCopies, [&](int) { return Send(common::Protocol::Box_Open, {"racer"}); });
    EXPECT_EQ(Ok(open), 1);
    EXPECT_EQ(Load("racer").boxCount, 0);

    // A completed quest, cleared once.
    Update("racer", [](server::Transaction& tx, server::Account& a) {
        a.gold = 0;
        tx.SaveQuest(a.id, server::QuestListKind::Daily, {1, kHit10, 10, common::MinDateTime(), common::MinDateTime()});
    });
    auto clear = Race(kCopies, [&](int) { return Send(common::Protocol::Quest_Clear, {"racer", "1"}); });
    EXPECT_EQ(Ok(clear), kCopies);
    EXPECT_EQ(Load("racer").gold, 50) << "the reward of quest " << kHit10;

    // Runs of one account at once: every run's gold counted, the best distance is the best run.
    auto runs = Race(kCopies, [&](int i) {
        return Send(common::Protocol::Game_Clear,
                    {"racer", R"({"Quests":[]})", "10", std::to_string(100 + i * 10), "1", "0", "dummy", "1", "0"});
    });
    EXPECT_EQ(Ok(runs), kCopies);
    EXPECT_EQ(Load("racer").gold, 50 + 10 * kCopies);
    auto tx = storage_->Begin(TransactionMode::Read);
    const auto best = tx->BestRuns(Load("racer").id);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].score, 100 + (kCopies - 1) * 10);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM runs"), std::to_string(kCopies));
}

TEST_P(RulesRace, OneVerifiedReplayProvesOneOfConcurrentCopiesOfItsRun) {
    server::Settings s;
    s.randomSeed = 7;
    s.accountRequestsPerMinute = 0;
    s.checkRunPace = false;
    s.verifyRuns = true;
    server::GameService verifying(*storage_, *catalogue_, s);
    const auto* end = common::FindCommand(common::Protocol::Game_Clear);
    auto gameEnd = [&] {
        server::Form f;
        const std::vector<std::string> values{"prover", R"({"Quests":[]})", "12", "345", "2", "0", "dummy", "1", "0"};
        for (std::size_t i = 0; i < end->fields.size() && i < values.size(); ++i)
            f.Add(std::string(end->fields[i].name), values[i]);
        return verifying.Handle(*end, f);
    };
    ASSERT_EQ(Send(common::Protocol::User_Data, {"prover", "0"}).status, 200);
    EXPECT_NE(gameEnd().body.find("run_not_verified"), std::string::npos) << "no proof yet";
    const auto gold = Load("prover").gold;
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        ASSERT_TRUE(tx->AddVerifiedReplay(Proof(Load("prover").id, 5, 6, 2, 345, 12)));
        tx->Commit();
    }
    auto runs = Race(kCopies, [&](int) { return gameEnd(); });
    EXPECT_EQ(Ok(runs), 1);
    for (const auto& r : runs) {
        if (r.outcome != "ok") {
            EXPECT_EQ(r.outcome, "rejected:run_not_verified") << r.body;
        }
    }
    EXPECT_EQ(Load("prover").gold, gold + 12);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM runs"), "1");
    auto tx = storage_->Begin(TransactionMode::Read);
    EXPECT_TRUE(tx->BestRunVerified(Load("prover").id, 2));
}

TEST_P(RulesRace, ConcurrentFirstLoginsMakeOneAccount) {
    auto logins = Race(kCopies, [&](int) { return Send(common::Protocol::User_Data, {"newcomer", "0"}); });
    EXPECT_EQ(Ok(logins), kCopies) << logins[0].body;
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM accounts"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM quest_slots"), "3");
}

INSTANTIATE_TEST_SUITE_P(Backends, StorageContract, ::testing::Values("sqlite", "postgresql"), BackendName);
INSTANTIATE_TEST_SUITE_P(Backends, RulesRace, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace servertest
