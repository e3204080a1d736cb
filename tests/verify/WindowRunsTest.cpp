// A person's runs as a window plays them, checked by playing their replays again: frames of uneven
// length, a device clock that follows the real one (and jumps when the machine stalls), a timed
// gold buff read against that clock, and server replies that come in frames late. The verifier
// must find every such run genuine; played as older replays were (a fixed clock, no buff, each
// reply in the frame after its request), the same runs are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "common/DateTime.h"
#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/replay/Replay.h"
#include "verify/RunVerifier.h"

namespace verify {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

fs::path Package() { return fs::path(HERDHOP_BINARY_DIR) / "package"; }

fs::path Scratch(const std::string& name) {
    return fs::temp_directory_path() / ("herdhop-window-runs-" + name + "-" + std::to_string(::getpid()));
}

// The player's server: an account with a name, and (when given) a timed gold buff still running.
std::string PlayerData(const std::string& goldBuff) {
    return "<user_data>"
           "<User_Info Id=\"u-5\" Nick=\"hopper\" Gold=\"300\" Cash=\"0\" Box_Count=\"0\" pack_1=\"0\" pack_2=\"0\""
           " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"" +
           goldBuff +
           "\" Ref_Time=\"\" Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
           "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
           "<Effect_Info Info='{\"Effects\":[]}'/>"
           "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
           "</user_data>";
}

struct WindowSession {
    Clock::time_point realStart = Clock::time_point(std::chrono::sys_days{std::chrono::year{2025} / 3 / 10}) +
                                  std::chrono::hours{18};
    std::chrono::minutes buffLeft{0};  // a running buff with this much left as the game comes up; 0 none
    bool unevenFrames = false;         // 1/60, 1/50, 1/75, 1/45 s in turn
    int replyLag = 0;                  // the server's replies come in only every this many frames
    long long stallAtFrame = -1;       // before this frame, the machine sleeps `stall`
    std::chrono::seconds stall{0};
};

// The bot plays one run of theme 1 in a window (not headless) against the player's server, and
// the game's replay of it is handed back.
game::Replay Record(const WindowSession& w) {
    const fs::path dir = Scratch("record");
    fs::remove_all(dir);
    std::string goldBuff;
    if (w.buffLeft.count() > 0)
        goldBuff = common::FormatDateTime(common::ServerClockFromUtc(common::DateTimeFromSystem(w.realStart)) + w.buffLeft);
    auto transport = std::make_shared<engine::FakeHttpTransport>(
        [data = PlayerData(goldBuff)](const std::string& url, const engine::HttpFields&) {
            if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, data, ""};
            return engine::FakeHttpReply{200, "{}", ""};
        });
    auto real = std::make_shared<Clock::time_point>(w.realStart);
    game::Replay replay;
    {
        game::HostOptions o;
        o.headless = false;
        o.dataDir = dir;
        o.packageDir = Package();
        o.serverUrl = "http://player.test/";
        o.deviceId = "window-device";
        o.seed = 5;
        o.realClock = [real] { return *real; };
        o.transport = transport;
        game::GameHost host(o);
        game::InstallGame(host);
        game::BotRunOptions options;
        options.theme = 1;
        options.onReplay = [&replay](const game::Replay& r) { replay = r; };
        long long frame = 0;
        options.frameSeconds = [&, real] {
            static constexpr double kUneven[] = {1.0 / 60.0, 1.0 / 50.0, 1.0 / 75.0, 1.0 / 45.0};
            const double dt = w.unevenFrames ? kUneven[frame % 4] : 1.0 / 60.0;
            *real += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(dt));
            if (frame == w.stallAtFrame) *real += w.stall;
            // A remote server over a slow network: replies land on every few frames only.
            if (w.replyLag > 1) transport->Hold(frame % w.replyLag != 0);
            ++frame;
            return dt;
        };
        game::BotSession session(host, options);
        game::BotRunReport report;
        std::string why;
        EXPECT_TRUE(session.Boot(&why)) << why;
        EXPECT_TRUE(session.PlayRun(5, report, &why)) << why;
        EXPECT_GT(report.coins, 0);
        host.Shutdown();
    }
    fs::remove_all(dir);
    return replay;
}

Claim ClaimOf(const game::Replay& r) { return {r.theme, r.result.distance, r.result.coins}; }

class WindowRuns : public ::testing::Test {
protected:
    RunVerifier verifier{{Package(), Scratch("work"), 1, 4}};
};

TEST_F(WindowRuns, UnevenFramesWithATimedGoldBuffAreGenuine) {
    WindowSession w;
    w.buffLeft = std::chrono::minutes(20);
    w.unevenFrames = true;
    const game::Replay r = Record(w);
    ASSERT_TRUE(r.session);
    EXPECT_EQ(r.startTime, std::chrono::duration_cast<std::chrono::nanoseconds>(w.realStart.time_since_epoch()).count());
    EXPECT_NE(r.goldBuffEnd, 0) << "the run read the buff";
    const Outcome o = verifier.Check(game::EncodeReplay(r), ClaimOf(r));
    EXPECT_EQ(o.verdict, Verdict::Genuine) << o.reason;
    EXPECT_EQ(o.coins, r.result.coins);

    // As replays were played before they held the clock and the buff: at a fixed time, without it.
    const Outcome before = verifier.Check(game::EncodeReplay(r, 4), ClaimOf(r));
    EXPECT_EQ(before.verdict, Verdict::Mismatch) << "the buff doubled the live run's coins";
    EXPECT_LT(before.coins, r.result.coins);
}

TEST_F(WindowRuns, RepliesThatCameFramesLateAreHandedOverInTheirFrames) {
    WindowSession w;
    // The older players' fixed time: what differs from them here is only when the replies came.
    w.realStart = Clock::time_point(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1}) + std::chrono::hours{9};
    w.replyLag = 7;
    const game::Replay r = Record(w);
    std::size_t late = 0;
    for (const game::ReplayEvent& e : r.events) late += e.kind == game::ReplayEvent::Kind::Reply ? 1 : 0;
    EXPECT_GE(late, 2u) << "the account's data and the run ticket";
    const Outcome o = verifier.Check(game::EncodeReplay(r), ClaimOf(r));
    EXPECT_EQ(o.verdict, Verdict::Genuine) << o.reason;

    const Outcome before = verifier.Check(game::EncodeReplay(r, 4), ClaimOf(r));
    EXPECT_EQ(before.verdict, Verdict::Mismatch) << "each reply in the frame after its request meets another lobby";
}

TEST_F(WindowRuns, AStalledClockJumpsAndThePlaybackJumpsWithIt) {
    WindowSession w;
    w.buffLeft = std::chrono::minutes(10);
    w.stallAtFrame = 30;                     // asleep in the lobby, before the run...
    w.stall = std::chrono::minutes(15);      // ...for longer than the buff had left
    const game::Replay r = Record(w);
    std::vector<std::int64_t> jumps;
    for (const game::ReplayEvent& e : r.events)
        if (e.kind == game::ReplayEvent::Kind::ClockJump) jumps.push_back(e.value);
    ASSERT_EQ(jumps.size(), 1u);
    EXPECT_NEAR(static_cast<double>(jumps[0]) / 1e9, 15.0 * 60.0, 1.0);
    const Outcome o = verifier.Check(game::EncodeReplay(r), ClaimOf(r));
    EXPECT_EQ(o.verdict, Verdict::Genuine) << o.reason;

    // Without the jump the buff would still run in the playback: twice the coins.
    game::Replay unjumped = r;
    std::erase_if(unjumped.events, [](const game::ReplayEvent& e) { return e.kind == game::ReplayEvent::Kind::ClockJump; });
    const Outcome without = verifier.Check(game::EncodeReplay(unjumped), ClaimOf(r));
    EXPECT_EQ(without.verdict, Verdict::Mismatch);
    EXPECT_GT(without.coins, r.result.coins);
}

}  // namespace
}  // namespace verify
