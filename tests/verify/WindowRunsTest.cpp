// A person's runs as a window plays them, checked by playing their replays again: frames of uneven
// length, a device clock that follows the real one (and jumps when the machine stalls), a timed
// gold buff read against that clock, and server replies that come in frames late. The verifier
// must find every such run genuine; played as older replays were (a fixed clock, no buff, each
// reply in the frame after its request), the same runs are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <memory>

#include "common/DateTime.h"
#include "engine/platform/FakeHttpTransport.h"
#include "engine/ui/UiInput.h"
#include "game/net/NetworkingManager.h"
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

// The player's server: an account with a name, and (when given) a timed gold buff still running
// and daily quests in its slots (each a slot's JSON text, empty for none).
std::string PlayerData(const std::string& goldBuff, const std::array<std::string, 3>& quests = {}) {
    return "<user_data>"
           "<User_Info Id=\"u-5\" Nick=\"hopper\" Gold=\"300\" Cash=\"0\" Box_Count=\"0\" pack_1=\"0\" pack_2=\"0\""
           " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"" +
           goldBuff +
           "\" Ref_Time=\"\" Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
           "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
           "<Effect_Info Info='{\"Effects\":[]}'/>"
           "<Quest Quest0='" + quests[0] + "' Quest1='" + quests[1] + "' Quest2='" + quests[2] + "'/>"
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
    // In the lobby, before the run, the player watches the rewarded ad for the gold buff (the
    // server's house ads, as the window plays them): the buff then runs this long.
    std::chrono::minutes adBuff{0};
    bool closeAdEarly = false;  // the player closes that ad before its end
    // The account holds daily quests: slot 0's finished, slot 1's under way. Before the run (and
    // before the gold buff's ad, when there is one) the player opens the quest panel and claims
    // slot 0's reward (Clear0), and/or renews slot 1 by watching the quest refresh ad (Renew1).
    bool quests = false;
    bool openQuests = false;
    bool clearQuest = false;
    bool renewQuest = false;
};

// The quest slots' JSON texts as the player's server holds them.
constexpr const char* kFinishedQuest =
    R"({"Id":1,"I_id":0,"Value":500,"Date":"2025-03-10 08:00:00","Cleared_Date":"0001-01-01 00:00:00"})";
constexpr const char* kQuestUnderWay =
    R"({"Id":2,"I_id":1,"Value":120,"Date":"2025-03-10 08:00:00","Cleared_Date":"0001-01-01 00:00:00"})";
constexpr const char* kClearedSlot = R"({"Id":0,"I_id":0,"Value":0,"Date":"2025-03-10 08:00:00","Cleared_Date":"2025-03-10 18:00:00"})";
constexpr const char* kRenewedQuest =
    R"({"Id":3,"I_id":1,"Value":0,"Date":"2025-03-10 18:00:00","Cleared_Date":"0001-01-01 00:00:00"})";
constexpr const char* kEmptySlot = R"({"Id":0,"I_id":2,"Value":0})";

// What the player's server answers its quest commands with, as the slots change.
struct QuestBook {
    bool cleared = false;
    bool renewed = false;
    std::string List() const {
        return std::string("[") + (cleared ? kClearedSlot : kFinishedQuest) + "," + (renewed ? kRenewedQuest : kQuestUnderWay) +
               "," + kEmptySlot + "]";
    }
};

// The player's server as a transport's handler; the game's requests are noted in `sent` (when given).
engine::FakeHttpTransport::Handler PlayerServer(const std::string& goldBuff, const std::string& adBuffEnd,
                                                std::vector<std::string>* sent, bool quests = false) {
    auto book = std::make_shared<QuestBook>();
    const std::array<std::string, 3> slots =
        quests ? std::array<std::string, 3>{kFinishedQuest, kQuestUnderWay, ""} : std::array<std::string, 3>{};
    return [data = PlayerData(goldBuff, slots), adBuffEnd, sent, quests, book](const std::string& url,
                                                                                const engine::HttpFields& fields) {
        // The game's own requests, in the order they were made (not the ads' or analytics').
        if (sent != nullptr && url.find("ZB_Ads/") == std::string::npos && url.find("nalytics") == std::string::npos)
            sent->push_back(url.substr(url.find(".test/") + 6));
        if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, data, ""};
        if (quests && url.ends_with("ZB_User/User_QList"))
            return engine::FakeHttpReply{200, "{\"Quests\":" + book->List() + ",\"Next_Time\":\"\"}", ""};
        if (quests && url.ends_with("ZB_User/Quest_Clear")) {
            book->cleared = true;
            return engine::FakeHttpReply{200, "{\"Quests\":" + book->List() + ",\"User_Info\":{\"UserGold\":350}}", ""};
        }
        if (quests && url.ends_with("ZB_User/Test_Get")) {
            book->renewed = true;
            return engine::FakeHttpReply{200, "{\"Quests\":" + book->List() + ",\"Next_Time\":\"2025-03-10 18:30:00\"}", ""};
        }
        // Only the gold buff's ad and the quest refresh's have fill (the full-screen ad after a run
        // has none).
        const bool goldAd = std::any_of(fields.begin(), fields.end(), [quests](const auto& f) {
            return f.first == "Ad_Type" && (f.second == "2" || (quests && f.second == "0"));
        });
        if (url.ends_with("ZB_Ads/Ad_Start") && !goldAd) return engine::FakeHttpReply{200, "Fail", ""};
        if (url.ends_with("ZB_Ads/Ad_Start"))
            return engine::FakeHttpReply{200, R"({"Ad_Token":"view-1","Length":15,"Closable_After":5})", ""};
        if (url.ends_with("ZB_User/Gold_Buff") && !adBuffEnd.empty())
            return engine::FakeHttpReply{200, "{\"Gold_Time\":\"" + adBuffEnd + "\"}", ""};
        return engine::FakeHttpReply{200, "{}", ""};
    };
}

// A game of the player's device against the player's server, in a window or headless.
game::HostOptions PlayerHost(const fs::path& dir, bool headless) {
    game::HostOptions o;
    o.headless = headless;
    o.dataDir = dir;
    o.packageDir = Package();
    o.serverUrl = "http://player.test/";
    o.deviceId = "window-device";
    return o;
}

// The bot plays one run of theme 1 in a window (not headless) against the player's server, and
// the game's replay of it is handed back.
game::Replay Record(const WindowSession& w, std::vector<std::string>* sent = nullptr) {
    const fs::path dir = Scratch("record");
    fs::remove_all(dir);
    std::string goldBuff;
    if (w.buffLeft.count() > 0)
        goldBuff = common::FormatDateTime(common::ServerClockFromUtc(common::DateTimeFromSystem(w.realStart)) + w.buffLeft);
    std::string adBuffEnd;
    if (w.adBuff.count() > 0)
        adBuffEnd = common::FormatDateTime(common::ServerClockFromUtc(common::DateTimeFromSystem(w.realStart)) + w.adBuff);
    auto transport = std::make_shared<engine::FakeHttpTransport>(PlayerServer(goldBuff, adBuffEnd, sent, w.quests));
    auto real = std::make_shared<Clock::time_point>(w.realStart);
    game::Replay replay;
    {
        game::HostOptions o = PlayerHost(dir, false);
        o.seed = 5;
        o.realClock = [real] { return *real; };
        o.transport = transport;
        o.houseAds = true;  // as the window has them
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
        auto click = [&host](const char* name) {
            engine::ui::UiEvent tap;
            tap.type = engine::ui::UiEvent::Type::Click;
            tap.name = name;
            engine::ui::FindUi(host.engine())->Enqueue(tap);
        };
        const game::User_Info& user = game::NetworkingManager::Instance().User();
        if (w.openQuests) {
            click("Quest");
            for (int i = 0; i < 8; ++i) session.Settle(0.25);
            EXPECT_NE(engine::ui::FindUi(host.engine())->FindClickTarget("DQuest_Btn"), nullptr) << "the quest panel is open";
        }
        if (w.clearQuest) {
            EXPECT_NE(engine::ui::FindUi(host.engine())->FindClickTarget("Clear0"), nullptr) << "slot 0 can be claimed";
            click("Clear0");
            for (int i = 0; i < 8; ++i) session.Settle(0.25);
            EXPECT_EQ(user.Receive_Quests().at(0).ID, 0) << "the claimed quest left its slot";
            EXPECT_EQ(user.User_Gold(), 350) << "its reward was paid";
        }
        if (w.renewQuest) {
            click("Rq_Btn");
            for (int i = 0; i < 4; ++i) session.Settle(0.25);
            EXPECT_NE(engine::ui::FindUi(host.engine())->FindClickTarget("Renew1"), nullptr) << "slot 1 can be renewed";
            click("Renew1");
            for (int i = 0; i < 600 && user.Receive_Quests().at(1).ID != 3; ++i) session.Settle(0.25);
            EXPECT_EQ(user.Receive_Quests().at(1).ID, 3) << "the refresh ad renewed slot 1";
            EXPECT_EQ(host.engine().Find("HouseAd_Screen"), nullptr) << "the ad is over";
        }
        if (w.openQuests) {
            click("Lobby");
            for (int i = 0; i < 8; ++i) session.Settle(0.25);
        }
        if (w.adBuff.count() > 0) {
            click("Gold_Buff_Btn");
            if (w.closeAdEarly) {
                // Closed as soon as it may be (after 5 of its 15 seconds): no buff.
                for (int i = 0; i < 100; ++i) session.Settle(0.25);
                EXPECT_NE(host.engine().Find("HouseAd_Screen"), nullptr) << "the ad is on screen";
                click("HouseAd_Close");
                for (int i = 0; i < 20; ++i) session.Settle(0.25);
                EXPECT_EQ(host.engine().Find("HouseAd_Screen"), nullptr) << "the ad is closed";
                EXPECT_EQ(user.Buff_Time(), common::MinDateTime()) << "a closed ad pays nothing";
            } else {
                // The ad runs its length and is redeemed; the buff comes with the reply to Gold_Buff.
                for (int i = 0; i < 600 && user.Buff_Time() == common::MinDateTime(); ++i) session.Settle(0.25);
                EXPECT_NE(user.Buff_Time(), common::MinDateTime()) << "the ad paid the buff out";
            }
        }
        EXPECT_TRUE(session.PlayRun(5, report, &why)) << why;
        EXPECT_GT(report.coins, 0);
        host.Shutdown();
    }
    fs::remove_all(dir);
    return replay;
}

// The replay played again on a fresh headless game against the same server (as `herdhop --replay`
// plays it); the game's requests are noted in `sent` and the run's coins returned.
int PlayBack(const game::Replay& r, const std::string& adBuffEnd, std::vector<std::string>& sent) {
    const fs::path dir = Scratch("playback");
    fs::remove_all(dir);
    int coins = -1;
    {
        game::HostOptions o = PlayerHost(dir, true);
        o.seed = r.bootSeed;
        o.now = Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(r.startTime)));
        o.transport = std::make_shared<engine::FakeHttpTransport>(PlayerServer("", adBuffEnd, &sent));
        game::GameHost host(o);
        game::InstallGame(host);
        game::BotRunOptions options;
        options.theme = r.theme;
        game::BotSession session(host, options);
        game::BotRunReport report;
        std::string why;
        EXPECT_TRUE(session.PlayReplay(r, report, &why)) << why;
        coins = report.coins;
        host.Shutdown();
    }
    fs::remove_all(dir);
    return coins;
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
    // The account's data; the run ticket is not among them (a playback never asks for one).
    EXPECT_GE(late, 1u);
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

// The gold buff's rewarded ad in the lobby, watched to its end (the run reads the buff it paid) or
// closed early (nothing paid, no Gold_Buff sent): what the ad answered is the outside world's, and
// the playback, which shows no ad, must meet the same answer in the same frame: it makes the same
// requests in the same order (so each recorded reply is handed over to the request it answered),
// and the verifier finds the run genuine.
TEST_F(WindowRuns, ARewardedAdInTheLobbyIsMetAsItAnsweredLive) {
    for (const bool closeEarly : {false, true}) {
        SCOPED_TRACE(closeEarly ? "closed early" : "watched to the end");
        WindowSession w;
        w.adBuff = std::chrono::minutes(30);
        w.closeAdEarly = closeEarly;
        w.unevenFrames = true;
        std::vector<std::string> live;
        const game::Replay r = Record(w, &live);
        ASSERT_TRUE(r.session);
        EXPECT_EQ(r.goldBuffEnd != 0, !closeEarly) << "the run read the buff the ad paid";
        EXPECT_EQ(std::count(live.begin(), live.end(), "ZB_User/Gold_Buff"), closeEarly ? 0 : 1);

        std::vector<std::string> played;
        const std::string adBuffEnd = common::FormatDateTime(
            common::ServerClockFromUtc(common::DateTimeFromSystem(w.realStart)) + w.adBuff);
        EXPECT_EQ(PlayBack(r, adBuffEnd, played), r.result.coins);
        // (A playback asks for no run tickets: the game's other requests are the live ones.)
        const auto noTickets = [](std::vector<std::string> v) {
            std::erase_if(v, [](const std::string& u) { return u.starts_with("ZB_Replay/"); });
            return v;
        };
        EXPECT_EQ(noTickets(played), noTickets(live)) << "the playback asks the server what the live game asked";

        const Outcome o = verifier.Check(game::EncodeReplay(r), ClaimOf(r));
        EXPECT_EQ(o.verdict, Verdict::Genuine) << o.reason;
        EXPECT_EQ(o.coins, r.result.coins);
    }
}

// The quest panel in the lobby, before the run: the player's server holds a finished daily quest
// and one under way; the player claims the first (Quest_Clear) and/or renews the second with the
// quest refresh ad (Test_Get), then watches the gold buff's ad (Gold_Buff), then runs. The
// verifier's stand-in server holds no quests, so in its playback the panel's rows are empty and
// those taps meet nothing: the run must still be found genuine, with the buff the ad paid.
TEST_F(WindowRuns, QuestTapsInTheLobbyBeforeTheRunAreGenuine) {
    struct Case {
        const char* name;
        bool clear, renew, buffAd;
        int replyLag = 0;
    };
    const Case cases[] = {
        {"open the panel only", false, false, false},
        {"claim", true, false, false},
        {"claim, then the buff's ad", true, false, true},
        {"claim, then the buff's ad, replies frames late", true, false, true, 7},
        {"renew by ad", false, true, false},
        {"renew by ad, then the buff's ad", false, true, true},
        {"claim and renew, then the buff's ad", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSession w;
        w.quests = true;
        w.openQuests = true;
        w.clearQuest = c.clear;
        w.renewQuest = c.renew;
        if (c.buffAd) w.adBuff = std::chrono::minutes(30);
        w.unevenFrames = true;
        w.replyLag = c.replyLag;
        std::vector<std::string> live;
        const game::Replay r = Record(w, &live);
        ASSERT_TRUE(r.session);
        EXPECT_EQ(std::count(live.begin(), live.end(), "ZB_User/Quest_Clear"), c.clear ? 1 : 0);
        EXPECT_EQ(std::count(live.begin(), live.end(), "ZB_User/Test_Get"), c.renew ? 1 : 0);
        EXPECT_EQ(r.goldBuffEnd != 0, c.buffAd) << "the run read the buff the ad paid";
        const Outcome o = verifier.Check(game::EncodeReplay(r), ClaimOf(r));
        EXPECT_EQ(o.verdict, Verdict::Genuine) << o.reason << " (played again: " << o.distance << " m, " << o.coins
                                               << " coins; live " << r.result.distance << " m, " << r.result.coins << ")";
        EXPECT_EQ(o.coins, r.result.coins);

        // The lobby's leniency stops at the run: a claim of one more coin, or a replay that says so
        // itself, is still refused.
        Claim more = ClaimOf(r);
        more.coins += 1;
        EXPECT_EQ(verifier.Check(game::EncodeReplay(r), more).verdict, Verdict::Mismatch);
        game::Replay edited = r;
        edited.result.coins += 1;
        const Outcome played = verifier.Check(game::EncodeReplay(edited), ClaimOf(edited));
        EXPECT_EQ(played.verdict, Verdict::Mismatch);
        EXPECT_EQ(played.coins, r.result.coins) << "played again, it reaches the live run's coins";
    }
}

}  // namespace
}  // namespace verify
