// The places for replay checks: a few are played at once, a few more wait a short while for a
// place, and beyond those (or after that wait) the answer is 503 with Retry-After, so a flood of
// replays never holds more request threads than that. A stand-in checker holds its checks until
// the test lets them go.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "server/Catalogue.h"
#include "server/Form.h"
#include "server/replays/RunReplays.h"
#include "server/rules/GameService.h"
#include "server/storage/Storage.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every replay is genuine, of a run of its own (the bytes are the run seed), with the ticket the
// bytes name; a check waits until the gate opens.
class GatedChecker : public server::ReplayChecker {
public:
    server::CheckedRun Read(std::string_view bytes) override { return Label(bytes); }
    server::CheckedRun Check(std::string_view bytes) override {
        std::unique_lock lock(m_);
        ++playing_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --playing_;
        return Label(bytes);
    }
    void Open() {
        std::lock_guard lock(m_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitPlaying(int n) {
        std::unique_lock lock(m_);
        return changed_.wait_for(lock, 10s, [&] { return playing_ == n; });
    }

private:
    static server::CheckedRun Label(std::string_view bytes) {
        server::CheckedRun r;
        r.verdict = server::CheckedRun::Verdict::Genuine;
        r.ticket = std::string(bytes.substr(0, 32));
        r.bootSeed = 1;
        r.runSeed = static_cast<std::uint32_t>(std::stoul(std::string(bytes.substr(32))));
        r.theme = 1;
        r.score = 100;
        r.gold = 5;
        return r;
    }
    std::mutex m_;
    std::condition_variable changed_;
    int playing_ = 0;
    bool open_ = false;
};

TEST(ReplaySlots, ChecksBeyondTheirPlacesWaitAShortWhileThenAreTurnedAway) {
    TempDir dir;
    auto storage = server::OpenStorage((dir.path() / "s.db").string(), {});
    server::Catalogue catalogue(FixtureTables());
    server::Settings s;
    s.verifyRuns = true;
    s.accountRequestsPerMinute = 0;
    s.checkRunPace = false;
    s.replayChecksInFlight = 2;
    s.replayChecksWaiting = 2;
    s.replaySlotWait = 1s;
    server::GameService service(*storage, catalogue, s);
    auto checker = std::make_shared<GatedChecker>();
    service.SetReplayChecker(checker);

    auto handle = [&](std::string_view path, const std::vector<std::pair<std::string, std::string>>& fields) {
        const common::Command* c = common::FindCommandByPath(path);
        if (c == nullptr) c = common::FindServiceCommandByPath(path);
        server::Form f;
        for (const auto& [k, v] : fields) f.Add(k, v);
        return service.Handle(*c, f);
    };
    ASSERT_EQ(handle("datas/zb_userdata.aspx", {{"User_Code", "flooder"}, {"Auth_Type", "0"}}).status, 200);
    auto replay = [&](int seed) {
        const std::string ticket =
            json::parse(handle(common::servicepath::Run_Start, {{"User_Code", "flooder"}}).body).value("Run_Ticket", "");
        return common::EncodeBase64(ticket + std::to_string(seed));
    };
    std::vector<std::string> replays;
    for (int i = 0; i < 6; ++i) replays.push_back(replay(i));

    std::vector<server::Reply> replies(6);
    auto post = [&](int i) {
        replies[static_cast<std::size_t>(i)] =
            handle(common::servicepath::Run_Replay, {{"User_Code", "flooder"}, {"Replay", replays[static_cast<std::size_t>(i)]}});
    };
    // Two are played, two wait, the fifth is turned away at once.
    std::vector<std::thread> posts;
    posts.emplace_back(post, 0);
    posts.emplace_back(post, 1);
    ASSERT_TRUE(checker->WaitPlaying(2));
    posts.emplace_back(post, 2);
    posts.emplace_back(post, 3);
    for (int i = 0; i < 1000 && service.Replays().ChecksWaiting() < 2; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(service.Replays().ChecksWaiting(), 2);
    EXPECT_EQ(service.Replays().ChecksPlaying(), 2);
    const auto start = std::chrono::steady_clock::now();
    post(4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms) << "turned away without waiting";
    EXPECT_EQ(replies[4].status, 503);
    EXPECT_EQ(replies[4].retryAfterSeconds, 1);
    EXPECT_EQ(json::parse(replies[4].body).value("Error", ""), "verifier_busy");
    // The two waiting give up after their wait; then one finds a place as soon as one is free.
    posts[2].join();
    posts[3].join();
    EXPECT_EQ(replies[2].status, 503);
    EXPECT_EQ(replies[3].status, 503);
    EXPECT_EQ(service.Replays().ChecksWaiting(), 0);
    std::thread late(post, 5);
    for (int i = 0; i < 1000 && service.Replays().ChecksWaiting() < 1; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(service.Replays().ChecksWaiting(), 1);
    checker->Open();
    late.join();
    posts[0].join();
    posts[1].join();
    for (int i : {0, 1, 5}) EXPECT_EQ(json::parse(replies[static_cast<std::size_t>(i)].body).value("Verified", 0), 1) << i;
    // The refused ones stored nothing and left their tickets unused: posted again, they are taken.
    for (int i : {2, 3, 4}) {
        post(i);
        EXPECT_EQ(json::parse(replies[static_cast<std::size_t>(i)].body).value("Verified", 0), 1) << i;
    }
}

}  // namespace
}  // namespace servertest
