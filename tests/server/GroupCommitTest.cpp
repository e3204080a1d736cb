// Group commit on SQLite: write requests queued behind the writer share one commit, each keeps its
// own outcome, and a commit that fails fails every request of its batch and stores none of them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Protocol.h"
#include "server/Catalogue.h"
#include "server/Form.h"
#include "server/rules/GameService.h"
#include "server/storage/Storage.h"
#include "server/storage/sqlite/SqliteStorage.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using server::TransactionMode;

class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }
    void Reopen() {
        storage_.reset();
        storage_ = std::make_unique<server::sqlite::SqliteStorage>(path_, server::StorageOptions{true, 2000});
    }

    void CreateAccounts(int n, std::int64_t gold) {
        storage_->Write([&](server::Transaction& tx) {
            for (int i = 0; i < n; ++i) {
                server::Account a;
                a.userCode = "c" + std::to_string(i);
                a.nick = "dummy";
                a.gold = gold;
                tx.CreateAccount(a);
            }
        });
    }
    server::Account Load(const std::string& code) {
        auto tx = storage_->Begin(TransactionMode::Read);
        auto a = tx->FindAccount(code);
        EXPECT_TRUE(a) << code;
        return a.value_or(server::Account{});
    }

    // What one request heard: nothing (it was stored) or the text of what it threw.
    struct Outcome {
        bool done = false;
        std::string error;
    };
    // Starts `n` requests on threads of their own while this thread holds the writer in a write
    // transaction of its own, waits until every one of them is queued behind it, and then lets
    // `release` end the holder's transaction (commit or not): the queued requests run in the
    // holder's batch. Returns once every request has its outcome.
    std::vector<Outcome> QueuedBehindAHolder(int n, const std::function<void(int)>& request,
                                             const std::function<void(server::Transaction&)>& release) {
        auto holder = storage_->Begin(TransactionMode::Write);
        std::vector<Outcome> outcomes(static_cast<std::size_t>(n));
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&, i] {
                auto& o = outcomes[static_cast<std::size_t>(i)];
                try {
                    request(i);
                } catch (const std::exception& e) {
                    o.error = e.what();
                }
                o.done = true;
            });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (storage_->Batches().queued < static_cast<std::size_t>(n) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(storage_->Batches().queued, static_cast<std::size_t>(n)) << "the requests did not queue behind the holder";
        release(*holder);
        holder.reset();
        for (auto& t : threads) t.join();
        return outcomes;
    }

    TempDir dir_;
    std::string path_ = (dir_.path() / "g.db").string();
    std::unique_ptr<server::sqlite::SqliteStorage> storage_;
};

// Requests that fail inside a batch, by the rules or on a constraint, roll back their own work only.
TEST_F(GroupCommitTest, ARequestThatFailsInABatchLeavesTheOthersCommitted) {
    constexpr int kRequests = 8;
    CreateAccounts(kRequests, 300);
    enum class Fails { No, ByTheRules, OnAConstraint };
    auto fails = [](int i) { return i == 3 ? Fails::ByTheRules : i == 5 ? Fails::OnAConstraint : Fails::No; };
    const auto before = storage_->Batches();
    const auto outcomes = QueuedBehindAHolder(
        kRequests,
        [&](int i) {
            storage_->Write([&](server::Transaction& tx) {
                auto a = *tx.FindAccount("c" + std::to_string(i));
                tx.AddCharacter(a.id, 7);
                a.gold += 10 + i;
                if (fails(i) == Fails::OnAConstraint) a.gold = -1;  // CHECK (gold >= 0)
                tx.UpdateAccount(a);
                if (fails(i) == Fails::ByTheRules) throw std::runtime_error("refused by the rules");
            });
        },
        [&](server::Transaction& tx) {
            server::Account h;
            h.userCode = "holder";
            h.nick = "dummy";
            tx.CreateAccount(h);
            tx.Commit();
        });
    const auto after = storage_->Batches();
    EXPECT_EQ(after.batches - before.batches, 1u) << "the holder and the queued requests share one commit";
    EXPECT_EQ(after.requests - before.requests, static_cast<std::uint64_t>(kRequests + 1));

    for (int i = 0; i < kRequests; ++i) {
        const auto& o = outcomes[static_cast<std::size_t>(i)];
        EXPECT_TRUE(o.done);
        switch (fails(i)) {
            case Fails::No: EXPECT_EQ(o.error, "") << i; break;
            case Fails::ByTheRules: EXPECT_EQ(o.error, "refused by the rules"); break;
            case Fails::OnAConstraint: EXPECT_NE(o.error.find("constraint"), std::string::npos) << o.error; break;
        }
    }
    Reopen();  // what was answered as stored is on disk
    Load("holder");
    for (int i = 0; i < kRequests; ++i) {
        const auto a = Load("c" + std::to_string(i));
        auto tx = storage_->Begin(TransactionMode::Read);
        if (fails(i) == Fails::No) {
            EXPECT_EQ(a.gold, 310 + i) << i;
            EXPECT_EQ(tx->OwnedCharacters(a.id), std::vector<int>{7}) << i;
        } else {
            EXPECT_EQ(a.gold, 300) << "request " << i << " failed: nothing of it is stored";
            EXPECT_TRUE(tx->OwnedCharacters(a.id).empty()) << i;
        }
    }
}

// A commit that fails answers every request of its batch with the failure, the ones that had failed
// on their own as well (their answers may rest on the others' work); what was answered as stored
// before stays, and the next batch commits again.
TEST_F(GroupCommitTest, AFailedCommitFailsEveryRequestOfItsBatchAndKeepsWhatWasStored) {
    constexpr int kRequests = 6;
    CreateAccounts(kRequests, 300);
    storage_->Write([&](server::Transaction& tx) {
        auto a = *tx.FindAccount("c0");
        a.gold = 500;
        tx.UpdateAccount(a);
    });
    int commitsRefused = 0;
    const auto before = storage_->Batches();
    const auto outcomes = QueuedBehindAHolder(
        kRequests,
        [&](int i) {
            storage_->Write([&](server::Transaction& tx) {
                auto a = *tx.FindAccount("c" + std::to_string(i));
                a.gold += 10;
                tx.UpdateAccount(a);
                if (i == 2) throw std::runtime_error("refused by the rules");
            });
        },
        [&](server::Transaction& tx) {
            storage_->SetCommitCheck([&] {
                ++commitsRefused;
                return false;
            });
            auto a = *tx.FindAccount("c1");
            a.gold = 1;
            tx.UpdateAccount(a);
            try {
                tx.Commit();
                ADD_FAILURE() << "the holder's commit was acknowledged";
            } catch (const server::StorageError& e) {
                EXPECT_NE(std::string(e.what()).find("commit failed"), std::string::npos) << e.what();
            }
        });
    storage_->SetCommitCheck({});
    EXPECT_EQ(commitsRefused, 1);
    EXPECT_EQ(storage_->Batches().batches, before.batches) << "a failed batch is not counted as committed";
    for (int i = 0; i < kRequests; ++i)
        EXPECT_NE(outcomes[static_cast<std::size_t>(i)].error.find("commit failed"), std::string::npos)
            << i << ": " << outcomes[static_cast<std::size_t>(i)].error;

    storage_->Write([&](server::Transaction& tx) {
        auto a = *tx.FindAccount("c3");
        a.gold = 42;
        tx.UpdateAccount(a);
    });
    Reopen();
    EXPECT_EQ(Load("c0").gold, 500) << "stored before the failed batch";
    EXPECT_EQ(Load("c1").gold, 300) << "the holder's write failed with its batch";
    EXPECT_EQ(Load("c2").gold, 300);
    EXPECT_EQ(Load("c3").gold, 42) << "the batch after the failed one commits";
    for (int i : {4, 5}) EXPECT_EQ(Load("c" + std::to_string(i)).gold, 300) << i;
}

// Through the rules: every Game_End of a batch whose commit fails is answered 503 and stores no run.
TEST_F(GroupCommitTest, RunsOfAFailedBatchAreAnswered503AndNoneIsStored) {
    const server::Catalogue catalogue(FixtureTables());
    server::Settings s;
    s.randomSeed = 3;
    s.accountRequestsPerMinute = 0;
    s.newAccountsPerAddressPerHour = 0;
    s.checkRunPace = false;
    server::GameService service(*storage_, catalogue, s, [] {
        return std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year(2024) / 3 / 4)) +
               std::chrono::hours(3);
    });
    auto send = [&](common::Protocol cmd, const std::vector<std::string>& values) {
        const auto* c = common::FindCommand(cmd);
        server::Form f;
        for (std::size_t i = 0; i < c->fields.size() && i < values.size(); ++i)
            f.Add(std::string(c->fields[i].name), values[i]);
        return service.Handle(*c, f);
    };
    auto run = [&](int i) {
        return send(common::Protocol::Game_Clear,
                    {"p" + std::to_string(i), R"({"Quests":[]})", "10", "100", "1", "0", "dummy", "1", "0"});
    };
    constexpr int kRuns = 4;
    for (int i = 0; i < kRuns; ++i) ASSERT_EQ(send(common::Protocol::User_Data, {"p" + std::to_string(i), "0"}).status, 200);
    ASSERT_EQ(run(0).status, 200);

    std::vector<server::Reply> replies(kRuns);
    QueuedBehindAHolder(
        kRuns, [&](int i) { replies[static_cast<std::size_t>(i)] = run(i); },
        [&](server::Transaction& tx) {
            storage_->SetCommitCheck([] { return false; });
            EXPECT_THROW(tx.Commit(), server::StorageError);
        });
    storage_->SetCommitCheck({});
    for (const auto& r : replies) {
        EXPECT_EQ(r.status, 503) << r.body;
        EXPECT_NE(r.body.find("storage_unavailable"), std::string::npos) << r.body;
    }
    ASSERT_EQ(run(1).status, 200);
    Reopen();
    auto tx = storage_->Begin(TransactionMode::Read);
    const auto since = common::MinDateTime();
    EXPECT_EQ(tx->RecentRuns(tx->FindAccount("p0")->id, since, 100).size(), 1u) << "the run stored before the failure";
    EXPECT_EQ(tx->RecentRuns(tx->FindAccount("p1")->id, since, 100).size(), 1u) << "the run stored after it";
    for (int i : {2, 3}) EXPECT_TRUE(tx->RecentRuns(tx->FindAccount("p" + std::to_string(i))->id, since, 100).empty()) << i;
}

// A sync of the log that fails fails the requests it was to make durable, and the storage then takes
// no more writes: a later sync would not tell what the failed one lost. What was answered as stored
// before is kept; opening the storage again (a restart) takes writes again.
TEST_F(GroupCommitTest, AFailedFlushFailsItsRequestsAndStopsWritesUntilARestart) {
    CreateAccounts(2, 300);
    auto setGold = [&](const std::string& code, std::int64_t gold) {
        storage_->Write([&](server::Transaction& tx) {
            auto a = *tx.FindAccount(code);
            a.gold = gold;
            tx.UpdateAccount(a);
        });
    };
    setGold("c0", 500);
    storage_->SetFlushCheck([] { return false; });
    try {
        setGold("c1", 1);
        ADD_FAILURE() << "a write whose flush failed was answered as stored";
    } catch (const server::StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot flush"), std::string::npos) << e.what();
    }
    storage_->SetFlushCheck({});
    try {
        setGold("c0", 2);
        ADD_FAILURE() << "a write after a failed flush was answered as stored";
    } catch (const server::StorageError& e) {
        EXPECT_NE(std::string(e.what()).find("until it restarts"), std::string::npos) << e.what();
    }
    Reopen();
    EXPECT_EQ(Load("c0").gold, 500) << "stored before the failed flush";
    setGold("c0", 7);
    EXPECT_EQ(Load("c0").gold, 7) << "a restarted storage takes writes";
}

// Work on the writer's thread that asks for another write turn would wait for itself: it fails.
TEST_F(GroupCommitTest, AWriteInsideWriteWorkFailsInsteadOfWaitingForItself) {
    EXPECT_THROW(storage_->Write([&](server::Transaction&) { storage_->Write([](server::Transaction&) {}); }),
                 server::StorageError);
    EXPECT_THROW(storage_->Write([&](server::Transaction&) { storage_->Begin(TransactionMode::Write); }),
                 server::StorageError);
    EXPECT_THROW(storage_->Write([&](server::Transaction& tx) { tx.Commit(); }), std::logic_error)
        << "the storage commits the work itself";
    CreateAccounts(1, 300);  // the writer goes on
    EXPECT_EQ(Load("c0").gold, 300);
}

}  // namespace
}  // namespace servertest
