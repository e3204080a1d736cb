// What only the PostgreSQL backend has: addresses without passwords in logs, retries across a
// database restart, 503 with nothing applied while the database is away, and the migration from SQLite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "server/Catalogue.h"
#include "server/Form.h"
#include "server/rules/GameService.h"
#include "server/storage/Storage.h"
#include "server/storage/postgres/Migrate.h"
#include "server/storage/postgres/PostgresStorage.h"
#include "tests/server/Program.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/storage/PgCluster.h"

namespace servertest {
namespace {

using server::TransactionMode;

TEST(PostgresAddress, DescribedWithoutItsPassword) {
    EXPECT_EQ(server::postgres::RedactAddress("postgresql://game:s3cret@db.example:6543/herd"),
              "postgresql://game@db.example:6543/herd");
    EXPECT_EQ(server::postgres::RedactAddress("postgresql://127.0.0.1/herd?password=s3cret"),
              "postgresql://127.0.0.1/herd");
    try {
        server::OpenStorage("postgresql://game:s3cret@127.0.0.1:1/herd", {});
        ADD_FAILURE() << "connected to port 1";
    } catch (const server::StorageError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("s3cret"), std::string::npos) << what;
        EXPECT_NE(what.find("cannot open database postgresql://game@127.0.0.1:1/herd"), std::string::npos) << what;
    }
}

class PostgresFaults : public ::testing::Test {
protected:
    void SetUp() override {
        auto& pg = PgCluster::Shared();
        if (!pg.Available()) GTEST_SKIP() << "PostgreSQL backend not tested: " << pg.Why();
        location_ = pg.CreateDatabase();
        ASSERT_FALSE(location_.empty());
        server::StorageOptions o;
        o.poolSize = 4;
        storage_ = server::OpenStorage(location_, o);
        catalogue_ = std::make_unique<server::Catalogue>(FixtureTables());
        server::Settings s;
        s.storageRetryDelay = std::chrono::milliseconds(50);
        s.storageRetries = 3;
        // The shared limits would meet a dead connection first; the requests themselves are tested here.
        s.accountRequestsPerMinute = 0;
        s.newAccountsPerAddressPerHour = 0;
        service_ = std::make_unique<server::GameService>(*storage_, *catalogue_, s);
    }
    void TearDown() override {
        // A test that stopped the cluster must not leave it stopped for the next one.
        auto& pg = PgCluster::Shared();
        if (pg.Available() && PgCluster::Scalar(location_, "SELECT 1") != "1") pg.Start();
    }
    server::Reply Send(common::Protocol cmd, const std::vector<std::string>& values) {
        const auto* c = common::FindCommand(cmd);
        server::Form f;
        for (std::size_t i = 0; i < c->fields.size(); ++i) f.Add(std::string(c->fields[i].name), values[i]);
        return service_->Handle(*c, f);
    }
    std::string location_;
    std::unique_ptr<server::Storage> storage_;
    std::unique_ptr<server::Catalogue> catalogue_;
    std::unique_ptr<server::GameService> service_;
};

TEST_F(PostgresFaults, RequestsRetryAcrossADatabaseRestart) {
    ASSERT_EQ(Send(common::Protocol::User_Data, {"p1", "0"}).status, 200);
    // Pooled connections now point at a server process that the restart ends.
    ASSERT_TRUE(PgCluster::Shared().Restart());
    const auto before = service_->StorageRetries();
    const auto r = Send(common::Protocol::L_Bonus, {"p1"});
    EXPECT_EQ(r.status, 200) << r.body << " " << r.outcome;
    EXPECT_GT(service_->StorageRetries(), before) << "the dead pooled connection was met and the request retried";
    EXPECT_EQ(PgCluster::Scalar(location_, "SELECT gold FROM accounts WHERE user_code = 'p1'"), "380");
    // A transaction on a connection cut under it fails as transient, never as done.
    auto tx = storage_->Begin(TransactionMode::Write);
    ASSERT_TRUE(tx->FindAccount("p1"));
    ASSERT_TRUE(PgCluster::Shared().Restart());
    EXPECT_THROW(tx->FindAccount("p1"), server::TransientStorageError);
}

TEST_F(PostgresFaults, AnswersServiceUnavailableWhileTheDatabaseIsAwayAndAppliesNothing) {
    ASSERT_EQ(Send(common::Protocol::User_Data, {"p2", "0"}).status, 200);
    ASSERT_TRUE(PgCluster::Shared().Stop());
    const auto r = Send(common::Protocol::L_Bonus, {"p2"});
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_NE(r.body.find("storage_unavailable"), std::string::npos);
    ASSERT_TRUE(PgCluster::Shared().Start());
    EXPECT_EQ(PgCluster::Scalar(location_, "SELECT gold FROM accounts WHERE user_code = 'p2'"), "300");
    // Once it is back the same request is served, and paid once.
    EXPECT_EQ(Send(common::Protocol::L_Bonus, {"p2"}).status, 200);
    EXPECT_EQ(PgCluster::Scalar(location_, "SELECT gold FROM accounts WHERE user_code = 'p2'"), "380");
}

// Two instances on one database: an account's request limit is one bucket in the database, so it
// holds whichever instance answers (in memory each instance would grant the whole burst).
TEST_F(PostgresFaults, AnAccountsRequestLimitHoldsAcrossInstances) {
    server::Settings s;
    s.accountRequestsPerMinute = 0.6;  // next to nothing comes back during the test
    s.accountBurst = 5;
    auto second = server::OpenStorage(location_, {});
    // Both instances on one set clock: the shared bucket refills by it, not by the database's.
    std::atomic<std::int64_t> minutes{0};
    const server::Clock clock = [&minutes] {
        return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20000) + std::chrono::minutes(minutes.load()));
    };
    server::GameService a(*storage_, *catalogue_, s, clock), b(*second, *catalogue_, s, clock);
    const auto* cmd = common::FindCommand(common::Protocol::User_Data);
    int served = 0, limited = 0;
    for (int i = 0; i < 12; ++i) {
        server::Form f;
        f.Add("User_Code", "limited-one");
        f.Add("Auth_Type", "0");
        const auto r = (i % 2 ? a : b).Handle(*cmd, f);
        served += r.status == 200;
        limited += r.status == 429;
        if (r.status == 429) {
            EXPECT_GE(r.retryAfterSeconds, 1);
        }
    }
    EXPECT_EQ(served, 5);
    EXPECT_EQ(limited, 7);
    server::Form again;
    again.Add("User_Code", "limited-one");
    again.Add("Auth_Type", "0");
    EXPECT_EQ(b.Handle(*cmd, again).status, 429) << "nothing comes back while the clock stands";
    minutes = 2;  // 0.6 a minute: one token back
    EXPECT_EQ(a.Handle(*cmd, again).status, 200);
    EXPECT_EQ(b.Handle(*cmd, again).status, 429);
    // Another account has its own bucket.
    server::Form f;
    f.Add("User_Code", "limited-two");
    f.Add("Auth_Type", "0");
    EXPECT_EQ(a.Handle(*cmd, f).status, 200);
}

TEST(PostgresMigrate, CopiesEverythingVerifiesAndRefusesAFilledTarget) {
    auto& pg = PgCluster::Shared();
    if (!pg.Available()) GTEST_SKIP() << "PostgreSQL backend not tested: " << pg.Why();
    TempDir dir;
    const std::string sqlitePath = (dir.path() / "old.db").string();
    {
        auto src = server::OpenStorage(sqlitePath, {});
        auto tx = src->Begin(TransactionMode::Write);
        for (int i = 0; i < 50; ++i) {
            server::Account a;
            a.userCode = "user-" + std::to_string(i);
            a.nick = i == 7 ? "tab\there\\back\nline" : "nick" + std::to_string(i);
            a.gold = 100 + i;
            if (i % 2) a.buffEnd = common::DateTime(std::chrono::seconds(1000 + i));
            a = tx->CreateAccount(a);
            tx->AddCharacter(a.id, i % 4);
            tx->AddEffect(a.id, 0);
            tx->SaveQuest(a.id, server::QuestListKind::Daily, {0, 1, i, common::MinDateTime(), common::MinDateTime()});
            const auto run = tx->AddRun({a.id, 1 + i % 4, 10 * i, i, 0, common::MinDateTime()});
            tx->SetBestRun(a.id, {1 + i % 4, 10 * i, run, 0});
            server::AdView v;
            v.token = "view-" + std::to_string(i);
            v.accountId = a.id;
            v.adType = i % 3;
            v.issued = common::DateTime(std::chrono::seconds(5000));
            v.watchableAt = common::DateTime(std::chrono::seconds(5030));
            if (i % 2) v.redeemed = common::DateTime(std::chrono::seconds(5040 + i));
            tx->AddAdView(v);
            tx->AddAnalyticsEvents(std::vector<server::AnalyticsEvent>{
                {a.id, "Ad_View", R"([["Ad_Type","Double_Gold"]])", common::DateTime(std::chrono::seconds(6000 + i))}});
            tx->SetFriendCode(a.id, "CODE" + std::to_string(1000 + i));
            if (i > 0) tx->AddFriendLink(a.id, a.id - 1, common::MinDateTime());
            if (i % 5 == 0) tx->AddAchievement(a.id, "boxes_10", common::MinDateTime());
            tx->SetBoardScore(1 + i % 4, a.id, 10 * i, common::MinDateTime());
            // Every third account has a verified replay: spent by its run for even accounts, waiting
            // for its Game_End for odd ones.
            if (i % 3 == 0) {
                server::VerifiedReplay r;
                r.accountId = a.id;
                r.bootSeed = 4000000000u - static_cast<std::uint32_t>(i);  // beyond a signed 32-bit seed
                r.runSeed = static_cast<std::uint32_t>(i);
                r.theme = 1 + i % 4;
                r.score = 10 * i;
                r.gold = i;
                r.landings = 2 * i;
                r.verifiedAt = common::DateTime(std::chrono::seconds(7000 + i));
                EXPECT_TRUE(tx->AddVerifiedReplay(r));
                if (i % 2 == 0) tx->SpendReplay(tx->FindUnspentReplay(a.id, r.theme, r.score, r.gold)->id, run);
            }
            if (i % 10 == 0) {
                server::RunTicket t;
                t.digest = "digest-" + std::to_string(i);
                t.accountId = a.id;
                t.issued = common::DateTime(std::chrono::seconds(8000 + i));
                if (i % 20 == 0) t.used = common::DateTime(std::chrono::seconds(8100 + i));
                tx->AddRunTicket(t);
            }
        }
        tx->Commit();
    }
    const std::string target = pg.CreateDatabase();
    const auto report = server::postgres::MigrateSqliteToPostgres(sqlitePath, target);
    auto rowsOf = [&](const std::string& table) -> std::int64_t {
        for (const auto& t : report.tables)
            if (t.table == table) return t.rows;
        ADD_FAILURE() << table << " was not migrated";
        return -1;
    };
    EXPECT_EQ(rowsOf("friend_codes"), 50);
    EXPECT_EQ(rowsOf("friend_links"), 2 * 49);
    EXPECT_EQ(rowsOf("achievements"), 10);
    EXPECT_EQ(rowsOf("board_scores"), 50);
    EXPECT_EQ(rowsOf("ad_views"), 50);
    EXPECT_EQ(rowsOf("analytics_events"), 50);
    EXPECT_EQ(rowsOf("verified_replays"), 17);
    EXPECT_EQ(rowsOf("run_tickets"), 5);
    EXPECT_EQ(report.tables[0].table, "accounts");
    EXPECT_EQ(report.tables[0].rows, 50);
    EXPECT_EQ(report.tables[0].sum, 50 * 100 + 49 * 50 / 2);

    auto dst = server::OpenStorage(target, {});
    {
        auto tx = dst->Begin(TransactionMode::Read);
        const auto a = tx->FindAccount("user-7");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->nick, "tab\there\\back\nline");
        EXPECT_EQ(a->gold, 107);
        EXPECT_EQ(a->buffEnd, common::DateTime(std::chrono::seconds(1007)));
        EXPECT_FALSE(tx->FindAccount("user-8")->buffEnd);
        EXPECT_EQ(tx->RankOf(a->id, 4)->rank, 11) << "theme 4 holds runs of 30, 70, ... 470 m";
        EXPECT_EQ(tx->TopRanking(1, 100).size(), 13u);
        EXPECT_EQ(tx->FindAdView("view-7")->redeemed, common::DateTime(std::chrono::seconds(5047)));
        EXPECT_EQ(tx->FindRedeemedAdView(a->id, 1, common::MinDateTime())->token, "view-7");
        EXPECT_EQ(tx->AnalyticsEvents(common::MinDateTime(), common::DateTime(std::chrono::seconds(7000))).size(), 50u);
        EXPECT_EQ(tx->FindAccountByFriendCode("CODE1007")->userCode, "user-7");
        EXPECT_EQ(tx->CountFriends(a->id), 2);
        EXPECT_EQ(tx->BoardScoreOf(4, a->id)->rank, 11);
        // Account 3's replay still waits for its run; account 6's proved its best run.
        const auto three = tx->FindAccount("user-3"), six = tx->FindAccount("user-6");
        const auto waiting = tx->FindUnspentReplay(three->id, 4, 30, 3);
        ASSERT_TRUE(waiting);
        EXPECT_EQ(waiting->bootSeed, 4000000000u - 3u);
        EXPECT_EQ(waiting->landings, 6);
        EXPECT_EQ(waiting->verifiedAt, common::DateTime(std::chrono::seconds(7003)));
        EXPECT_FALSE(tx->FindUnspentReplay(six->id, 3, 60, 6)) << "a spent replay stays spent";
        EXPECT_TRUE(tx->BestRunVerified(six->id, 3));
        EXPECT_FALSE(tx->BestRunVerified(three->id, 4));
        const auto used = tx->FindRunTicket("digest-20"), open = tx->FindRunTicket("digest-30");
        ASSERT_TRUE(used && open);
        EXPECT_EQ(used->accountId, tx->FindAccount("user-20")->id);
        EXPECT_EQ(used->issued, common::DateTime(std::chrono::seconds(8020)));
        EXPECT_EQ(used->used, common::DateTime(std::chrono::seconds(8120)));
        EXPECT_FALSE(open->used);
    }
    {
        // New rows continue after the copied ids.
        auto tx = dst->Begin(TransactionMode::Write);
        server::Account n;
        n.userCode = "after";
        n.nick = "x";
        n = tx->CreateAccount(n);
        EXPECT_GT(n.id, 50);
        tx->AddAnalyticsEvents(std::vector<server::AnalyticsEvent>{{n.id, "Box_Buy", "[]", common::MinDateTime()}});
        server::VerifiedReplay r;
        r.accountId = n.id;
        r.bootSeed = 1;
        r.runSeed = 999;
        r.theme = 1;
        EXPECT_TRUE(tx->AddVerifiedReplay(r));
        EXPECT_GT(tx->FindUnspentReplay(n.id, 1, 0, 0)->id, 17) << "replay ids continue after the copied ones";
        tx->Commit();
    }
    try {
        server::postgres::MigrateSqliteToPostgres(sqlitePath, target);
        ADD_FAILURE() << "migrated into a database that holds accounts";
    } catch (const server::StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("empty database only"), std::string::npos) << e.what();
    }
    EXPECT_EQ(PgCluster::Scalar(target, "SELECT COUNT(*) FROM accounts"), "51") << "nothing was overwritten";
}

#ifdef HERDHOP_SERVER_EXE
TEST(PostgresProgram, ServesFromAPostgresAddressAndNeverShowsItsPassword) {
    auto& pg = PgCluster::Shared();
    if (!pg.Available()) GTEST_SKIP() << "PostgreSQL backend not tested: " << pg.Why();
    const std::string db = pg.CreateDatabase();
    ASSERT_FALSE(db.empty());
    // The cluster trusts loopback, so any password passes; it must still never be shown.
    std::string withPassword = db;
    withPassword.insert(withPassword.find('@'), ":s3cret");
    TempDir dir;
    WritePackage(dir.path() / "package", FixtureTables());
    const auto out = dir.path() / "out.txt";
    {
        Program p({"--listen", "127.0.0.1:0", "--db", withPassword, "--db-pool", "2", "--content",
                   (dir.path() / "package").string()},
                  {}, out);
        const int port = p.ListeningPort();
        ASSERT_GT(port, 0) << ReadFile(out);
        httplib::Client c("127.0.0.1", port);
        const auto r = c.Post("/datas/zb_userdata.aspx", "User_Code=prog&Auth_Type=0", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << r->body;
        EXPECT_EQ(PgCluster::Scalar(db, "SELECT COUNT(*) FROM accounts"), "1");
        const auto m = c.Get("/metrics");
        ASSERT_TRUE(m);
        EXPECT_NE(m->body.find("herdhop_storage_pool_connections{state=\"max\"} 2"), std::string::npos) << m->body;
        p.Signal(SIGTERM);
        const auto run = p.Wait();
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("database " + db), std::string::npos) << run.output;
    }
    Program bad({"--listen", "127.0.0.1:0", "--db", "postgresql://game:s3cret@127.0.0.1:1/herd", "--content",
                 (dir.path() / "package").string()},
                {}, out);
    const auto run = bad.Wait();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot open database postgresql://game@127.0.0.1:1/herd"), std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
}
#endif

}  // namespace
}  // namespace servertest
