// The storage contract of friend codes and links, achievements and leaderboards, proven on SQLite in
// a temporary file and on PostgreSQL in the process's throwaway cluster (skipped, and said so, when
// PostgreSQL is not installed).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "server/storage/Storage.h"
#include "tests/server/ServerFixture.h"
#include "tests/server/storage/PgCluster.h"

namespace servertest {
namespace {

using server::TransactionMode;

class SocialContract : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "postgresql") {
            auto& pg = PgCluster::Shared();
            if (!pg.Available()) GTEST_SKIP() << "PostgreSQL backend not tested: " << pg.Why();
            location_ = pg.CreateDatabase();
            ASSERT_FALSE(location_.empty()) << "cannot create a test database";
        } else {
            location_ = (dir_.path() / "s.db").string();
        }
        server::StorageOptions o;
        o.syncFull = false;
        o.poolSize = 8;
        storage_ = server::OpenStorage(location_, o);
    }
    // Accounts named by their codes, created in one transaction.
    std::vector<server::Account> Accounts(const std::vector<std::string>& codes) {
        auto tx = storage_->Begin(TransactionMode::Write);
        std::vector<server::Account> out;
        for (const auto& c : codes) {
            server::Account a;
            a.userCode = c;
            a.nick = "nick-" + c;
            a.authType = 1;
            out.push_back(tx->CreateAccount(a));
        }
        tx->Commit();
        return out;
    }
    static common::DateTime At(long long s) { return common::DateTimeFromSeconds(1'700'000'000 + s); }

    TempDir dir_;
    std::string location_;
    std::unique_ptr<server::Storage> storage_;
};

TEST_P(SocialContract, FriendCodesAreUniqueAndOnePerAccount) {
    const auto acc = Accounts({"a", "b"});
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        EXPECT_FALSE(tx->FriendCodeOf(acc[0].id));
        EXPECT_TRUE(tx->SetFriendCode(acc[0].id, "AAAA1111"));
        EXPECT_FALSE(tx->SetFriendCode(acc[1].id, "AAAA1111")) << "another account's code";
        EXPECT_FALSE(tx->SetFriendCode(acc[0].id, "BBBB2222")) << "a second code";
        EXPECT_TRUE(tx->SetFriendCode(acc[1].id, "BBBB2222"));
        tx->Commit();
    }
    auto tx = storage_->Begin(TransactionMode::Read);
    EXPECT_EQ(tx->FriendCodeOf(acc[0].id), "AAAA1111");
    const auto found = tx->FindAccountByFriendCode("BBBB2222");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->userCode, "b");
    EXPECT_EQ(found->nick, "nick-b");
    EXPECT_FALSE(tx->FindAccountByFriendCode("CCCC3333"));
    EXPECT_FALSE(tx->FindAccountByFriendCode("aaaa1111")) << "codes are stored in one case";
}

TEST_P(SocialContract, FriendLinksAreMutualOnceAndListedOldestFirst) {
    const auto acc = Accounts({"a", "b", "c", "d"});
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        tx->SetFriendCode(acc[1].id, "BBBB2222");
        EXPECT_TRUE(tx->AddFriendLink(acc[0].id, acc[2].id, At(20)));
        EXPECT_TRUE(tx->AddFriendLink(acc[0].id, acc[1].id, At(10)));
        EXPECT_FALSE(tx->AddFriendLink(acc[0].id, acc[1].id, At(30))) << "twice";
        EXPECT_FALSE(tx->AddFriendLink(acc[1].id, acc[0].id, At(30))) << "from the other side";
        EXPECT_TRUE(tx->AddFriendLink(acc[3].id, acc[1].id, At(5)));
        tx->Commit();
    }
    auto tx = storage_->Begin(TransactionMode::Read);
    EXPECT_EQ(tx->CountFriends(acc[0].id), 2);
    EXPECT_EQ(tx->CountFriends(acc[1].id), 2);
    EXPECT_EQ(tx->CountFriends(acc[2].id), 1);
    const auto friends = tx->Friends(acc[0].id, 10);
    ASSERT_EQ(friends.size(), 2u);
    EXPECT_EQ(friends[0].accountId, acc[1].id);
    EXPECT_EQ(friends[0].friendCode, "BBBB2222");
    EXPECT_EQ(friends[0].nick, "nick-b");
    EXPECT_EQ(friends[0].since, At(10)) << "the first link's time stays";
    EXPECT_EQ(friends[1].accountId, acc[2].id);
    EXPECT_EQ(friends[1].friendCode, "");
    EXPECT_EQ(tx->Friends(acc[0].id, 1).size(), 1u);
    const auto ofB = tx->Friends(acc[1].id, 10);
    ASSERT_EQ(ofB.size(), 2u);
    EXPECT_EQ(ofB[0].accountId, acc[3].id);
    EXPECT_EQ(ofB[1].accountId, acc[0].id);
}

TEST_P(SocialContract, NoOneIsTheirOwnFriendAndARolledBackLinkLeavesNoTrace) {
    const auto acc = Accounts({"a", "b"});
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        EXPECT_THROW(tx->AddFriendLink(acc[0].id, acc[0].id, At(0)), server::StorageError);
    }
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        tx->AddFriendLink(acc[0].id, acc[1].id, At(0));
        tx->AddAchievement(acc[0].id, "boxes_10", At(0));
        tx->SetBoardScore(1, acc[0].id, 50, At(0));
        tx->SetFriendCode(acc[0].id, "AAAA1111");
    }  // not committed
    auto tx = storage_->Begin(TransactionMode::Read);
    EXPECT_EQ(tx->CountFriends(acc[0].id), 0);
    EXPECT_TRUE(tx->Achievements(acc[0].id).empty());
    EXPECT_FALSE(tx->BoardScoreOf(1, acc[0].id));
    EXPECT_FALSE(tx->FriendCodeOf(acc[0].id));
}

TEST_P(SocialContract, AnAchievementIsUnlockedOnceEvenByConcurrentReports) {
    const auto acc = Accounts({"a", "b"});
    constexpr int kCopies = 16;
    std::atomic<int> unlocked{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kCopies; ++i)
        threads.emplace_back([&, i] {
            for (int attempt = 0; attempt < 10; ++attempt) {
                try {
                    auto tx = storage_->Begin(TransactionMode::Write);
                    tx->FindAccount("a");
                    const bool added = tx->AddAchievement(acc[0].id, "boxes_10", At(i));
                    tx->Commit();
                    unlocked += added;
                    return;
                } catch (const server::TransientStorageError&) {
                    // another copy held the account: run again, as the server does
                }
            }
            ++failed;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(unlocked, 1);
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        EXPECT_TRUE(tx->AddAchievement(acc[0].id, "fever_500", At(100)));
        EXPECT_TRUE(tx->AddAchievement(acc[1].id, "boxes_10", At(1))) << "per account";
        tx->Commit();
    }
    auto tx = storage_->Begin(TransactionMode::Read);
    const auto list = tx->Achievements(acc[0].id);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "boxes_10");
    EXPECT_EQ(list[1].id, "fever_500");
    EXPECT_EQ(list[1].unlocked, At(100));
}

TEST_P(SocialContract, BoardRanksMatchCountingTheScoresAhead) {
    std::vector<std::string> codes;
    for (int i = 0; i < 60; ++i) codes.push_back("p" + std::to_string(i));
    const auto acc = Accounts(codes);
    struct Entry {
        long long score, at;
    };
    std::map<std::int64_t, Entry> model;  // account -> its score on board 2
    std::mt19937 rng(11);
    {
        auto tx = storage_->Begin(TransactionMode::Write);
        for (int step = 0; step < 200; ++step) {
            const auto& a = acc[rng() % acc.size()];
            // Few distinct scores and times: ties of score, and of score and time, are common.
            const long long score = 10 * static_cast<long long>(rng() % 8);
            const long long at = static_cast<long long>(rng() % 4);
            tx->SetBoardScore(2, a.id, score, At(at));
            model[a.id] = {score, at};
        }
        tx->SetBoardScore(3, acc[0].id, 999, At(0));  // another board stays apart
        tx->Commit();
    }
    auto ahead = [&](std::int64_t id) {
        const auto& me = model.at(id);
        long long n = 0;
        for (const auto& [oid, o] : model)
            n += o.score > me.score || (o.score == me.score && (o.at < me.at || (o.at == me.at && oid < id)));
        return n;
    };
    auto tx = storage_->Begin(TransactionMode::Read);
    for (const auto& [id, e] : model) {
        const auto mine = tx->BoardScoreOf(2, id);
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine->score, e.score);
        EXPECT_EQ(mine->rank, ahead(id) + 1) << "account " << id;
    }
    const auto top = tx->TopBoard(2, 10);
    ASSERT_EQ(top.size(), std::min<std::size_t>(10, model.size()));
    for (std::size_t i = 0; i < top.size(); ++i) {
        EXPECT_EQ(top[i].rank, static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(ahead(top[i].accountId), static_cast<long long>(i)) << "the top list is in rank order";
        EXPECT_EQ(top[i].nick.rfind("nick-p", 0), 0u);
    }
    const auto other = tx->TopBoard(3, 10);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].score, 999);
    EXPECT_FALSE(tx->BoardScoreOf(4, acc[0].id));
}

std::string BackendName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(Backends, SocialContract, ::testing::Values("sqlite", "postgresql"), BackendName);

}  // namespace
}  // namespace servertest
