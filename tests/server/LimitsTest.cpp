// The limits against abuse: requests per address and per account, new accounts per address, and the
// pace and gold rate of the runs an account reports. Each refusal changes nothing stored.
#include <thread>

#include "server/RateLimiter.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using common::Protocol;

TEST(RateLimiter, RefillsOverTimeKeepsKeysApartAndSurvivesSweeps) {
    server::RateLimiter lim(2.0, 3.0);  // two a second, bursts of three
    const auto t0 = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 20000);
    int retry = 0;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(lim.Take("a", t0, retry));
    EXPECT_FALSE(lim.Take("a", t0, retry));
    EXPECT_EQ(retry, 1);
    EXPECT_TRUE(lim.Take("b", t0, retry)) << "another key has its own bucket";
    EXPECT_TRUE(lim.Take("a", t0 + 500ms, retry)) << "one token back after half a second";
    EXPECT_FALSE(lim.Take("a", t0 + 500ms, retry));
    // Many keys make the table sweep full buckets; a drained bucket stays drained.
    for (int i = 0; i < 400000; ++i) lim.Take("k" + std::to_string(i), t0 + 600ms, retry);
    EXPECT_FALSE(lim.Take("a", t0 + 700ms, retry));
    EXPECT_TRUE(lim.Take("a", t0 + 1200ms, retry));
    server::RateLimiter off(0, 0);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(off.Take("x", t0, retry));
    // A clock set back a day refills nothing for the step back; from there on it refills as before.
    server::RateLimiter back(1.0, 1.0);
    EXPECT_TRUE(back.Take("k", t0, retry));
    EXPECT_FALSE(back.Take("k", t0 - std::chrono::hours(24), retry));
    EXPECT_FALSE(back.Take("k", t0 - std::chrono::hours(24) + 500ms, retry));
    EXPECT_TRUE(back.Take("k", t0 - std::chrono::hours(24) + 1500ms, retry));
}

class LimitsTest : public ServerTest {
protected:
    server::Settings MakeSettings() const override {
        auto s = ServerTest::MakeSettings();
        s.addressRequestsPerSecond = 0;
        s.accountRequestsPerMinute = 0;
        s.newAccountsPerAddressPerHour = 0;
        s.checkRunPace = true;
        return s;
    }
    server::Settings With(std::function<void(server::Settings&)> change) {
        auto s = MakeSettings();
        change(s);
        return s;
    }
    static bool IsLimited(const HttpReply& r) {
        return r.status == 429 && r.body.find(common::kBadRequestMarker) != std::string::npos &&
               r.Json().value("Reason", "") == "rate_limited";
    }
};

TEST_F(LimitsTest, NewAccountsPerAddressAreCapped) {
    Restart(With([](auto& s) { s.newAccountsPerAddressPerHour = 3; }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(Protocol::User_Data, {"new-" + std::to_string(i), "0"}).status, 200);
    const auto before = Snapshot();
    const auto r = Send(Protocol::User_Data, {"new-3", "0"});
    EXPECT_TRUE(IsLimited(r)) << r.status << " " << r.body;
    EXPECT_EQ(r.Json().value("Field", ""), "new_accounts");
    EXPECT_EQ(Snapshot(), before);
    // Accounts that exist still load.
    EXPECT_EQ(Send(Protocol::User_Data, {"new-0", "0"}).status, 200);
}

TEST_F(LimitsTest, RequestsPerAccountAndPerAddressAreLimited) {
    Restart(With([](auto& s) {
        s.accountRequestsPerMinute = 60;
        s.accountBurst = 5;
    }));
    Login("busy");  // one request of the five
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Send(Protocol::Quest_List, {"busy"}).status, 200) << i;
    const auto r = Send(Protocol::Quest_List, {"busy"});
    EXPECT_TRUE(IsLimited(r)) << r.body;
    EXPECT_EQ(r.Json().value("Field", ""), "account");
    EXPECT_EQ(Send(Protocol::User_Data, {"calm", "0"}).status, 200) << "other accounts go on";

    Restart(With([](auto& s) {
        s.addressRequestsPerSecond = 1;
        s.addressBurst = 3;
    }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(Protocol::User_Data, {"a" + std::to_string(i), "0"}).status, 200);
    const auto before = Snapshot();
    const auto limited = Send(Protocol::User_Data, {"a9", "0"});
    EXPECT_TRUE(IsLimited(limited)) << limited.body;
    EXPECT_EQ(limited.Json().value("Field", ""), "address");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Get("/health").status, 200) << "the health check is never limited";
}

// The limits count time by the server's clock (the one --now sets), not the machine's: a server on a
// stepped or simulated clock refills its buckets as that clock moves, and only then.
TEST_F(LimitsTest, LimitsRefillByTheServersClock) {
    Restart(With([](auto& s) {
        s.addressRequestsPerSecond = 1;
        s.addressBurst = 2;
        s.accountRequestsPerMinute = 2;
        s.accountBurst = 3;
        s.newAccountsPerAddressPerHour = 2;
    }));
    // Per address: two, then refused however much wall-clock time passes, until the clock moves.
    EXPECT_EQ(Send(Protocol::User_Data, {"clock-a", "0"}).status, 200);
    EXPECT_EQ(Send(Protocol::Quest_List, {"clock-a"}).status, 200);
    auto r = Send(Protocol::Quest_List, {"clock-a"});
    EXPECT_TRUE(IsLimited(r)) << r.body;
    EXPECT_EQ(r.Json().value("Field", ""), "address");
    std::this_thread::sleep_for(1100ms);
    EXPECT_TRUE(IsLimited(Send(Protocol::Quest_List, {"clock-a"}))) << "the machine's clock refills nothing";
    Advance(1s);
    EXPECT_EQ(Send(Protocol::Quest_List, {"clock-a"}).status, 200) << "one second of the server's clock refills one";

    // Per account: a burst of three (the three answered above), then two a minute.
    Advance(10s);  // the address bucket is full again; the account's has a third of a token
    r = Send(Protocol::Quest_List, {"clock-a"});
    EXPECT_TRUE(IsLimited(r)) << r.body;
    EXPECT_EQ(r.Json().value("Field", ""), "account");
    Advance(30s);
    EXPECT_EQ(Send(Protocol::Quest_List, {"clock-a"}).status, 200) << "two a minute: one back after 30 s";

    // New accounts per address: two an hour (clock-a was one), back after half an hour.
    Advance(10s);
    EXPECT_EQ(Send(Protocol::User_Data, {"clock-b", "0"}).status, 200);
    Advance(10s);
    r = Send(Protocol::User_Data, {"clock-c", "0"});
    EXPECT_TRUE(IsLimited(r)) << r.body;
    EXPECT_EQ(r.Json().value("Field", ""), "new_accounts");
    Advance(30min);
    EXPECT_EQ(Send(Protocol::User_Data, {"clock-c", "0"}).status, 200);
}

TEST_F(LimitsTest, RunsMustFitIntoTheTimeBetweenTheirReports) {
    Login("honest");
    // A careful player: runs of 300 to 900 m, each reported a while after the one before.
    const std::vector<std::pair<int, int>> runs = {{300, 60}, {900, 150}, {450, 80}, {700, 120}};  // metres, seconds since
    for (const auto& [metres, wait] : runs) {
        Advance(std::chrono::seconds(wait));
        const auto r = GameEnd("honest", QuestInfo({}), metres / 2, metres);
        EXPECT_FALSE(IsTampered(r)) << metres << " m after " << wait << " s: " << r.body;
    }
    // Minting: the longest run there is, reported back to back.
    Login("minter");
    const int maxGold = 50 + 5 * 100000;
    EXPECT_FALSE(IsTampered(GameEnd("minter", QuestInfo({}), maxGold, 100000)));
    const auto before = Snapshot();
    Advance(60s);
    const auto second = GameEnd("minter", QuestInfo({}), maxGold, 100000);
    EXPECT_TRUE(IsTampered(second)) << second.body;
    EXPECT_EQ(second.Json().value("Reason", ""), "run_pace");
    EXPECT_EQ(Snapshot(), before);
    // Once a run's length has passed, the next one is taken.
    Advance(std::chrono::seconds(100000 / 7 + 1));
    EXPECT_FALSE(IsTampered(GameEnd("minter", QuestInfo({}), maxGold, 100000)));
    // Many short runs at once: each lasts at least two seconds.
    Login("tapper");
    int taken = 0;
    for (int i = 0; i < 40; ++i) taken += !IsTampered(GameEnd("tapper", QuestInfo({}), 0, 0));
    EXPECT_EQ(taken, 16) << "two seconds a run within the 30 s of slack";
}

TEST_F(LimitsTest, GoldPerHourIsBounded) {
    Restart(With([](auto& s) { s.maxRunGoldPerHour = 3000; }));
    Login("rich");
    int gold = 0, refusedAt = -1;
    for (int i = 0; i < 20; ++i) {
        Advance(5min);
        const auto r = GameEnd("rich", QuestInfo({}), 550, 100);  // within the run's bound and its pace
        if (IsTampered(r)) {
            EXPECT_EQ(r.Json().value("Reason", ""), "gold_rate");
            refusedAt = i;
            break;
        }
        gold += 550;
    }
    // 3,000 an hour, stretched by the run's own 14 s: the sixth run would pass it.
    EXPECT_EQ(refusedAt, 5);
    EXPECT_EQ(Login("rich").gold, 300 + gold);
}

}  // namespace
}  // namespace servertest
