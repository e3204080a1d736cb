// A live bot run, its replay written and read back, and the run played again on a game started
// afresh: the same run, counter for counter, and the same simulation state at its end; so for
// every run of a session, the later ones starting from the lobby the earlier ones left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"

namespace game {
namespace {

// The account that every game in these tests loads. It is the same for the live game and the
// replaying one, so a difference between them cannot come from the server. The Info attributes use
// single quotes because their JSON contains double quotes.
const char* kUserData =
    "<user_data>"
    "<User_Info Id=\"u-replay\" Nick=\"replay\" Gold=\"300\" Cash=\"0\" Box_Count=\"0\" pack_1=\"0\" pack_2=\"0\""
    " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"\" Ref_Time=\"\""
    " Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
    "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
    "<Effect_Info Info='{\"Effects\":[]}'/>"
    "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
    "</user_data>";

// Chooses the reply by the end of the address alone and ignores the fields sent. Any other request
// gets an empty object with status 200, so none fails. Game_End reports the 300 gold the account
// began with, whatever the run earned.
engine::FakeHttpReply Answer(const std::string& url, const engine::HttpFields&) {
    if (url.ends_with("datas/zb_userdata.aspx")) return {200, kUserData, ""};
    if (url.ends_with("ZB_User/Game_End")) return {200, "{\"Quests\":[],\"UserGold\":300}", ""};
    return {200, "{}", ""};
}

// One complete headless game with its own data folder, fake server and fixed clock. Two of them
// built with the same boot seed start alike, which is what a replay relies on.
struct Game {
    std::filesystem::path dir;
    std::unique_ptr<GameHost> host;

    Game(const std::string& name, std::uint32_t bootSeed) {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir = std::filesystem::temp_directory_path() / ("herdhop-replay-" + name + "-" + std::to_string(::getpid()));
        // Files left by an earlier run would give the game a different start.
        std::filesystem::remove_all(dir);
        HostOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.packageDir = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
        o.serverUrl = "http://replay.test/";
        o.deviceId = "replay-device";
        o.seed = bootSeed;
        // A fixed date and time, so that nothing in a run depends on when the test is run.
        o.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9};
        o.transport = std::make_shared<engine::FakeHttpTransport>(Answer);
        host = std::make_unique<GameHost>(o);
        InstallGame(*host);
    }
    ~Game() {
        // The host is shut down and destroyed before its folder is removed. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        host->Shutdown();
        host.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // Keeps only the parts of the dump that must match. Frame and time are among them, so a replay
    // that runs one frame more or less fails too.
    nlohmann::json Simulation() const {
        const nlohmann::json d = nlohmann::json::parse(host->DumpText());
        return {{"frame", d["frame"]}, {"time", d["time"]}, {"rider", d["rider"]}, {"hud", d["hud"]}, {"world", d["world"]}};
    }
};

TEST(ReplayDeterminism, ALiveRunPlayedAgainFromItsFileIsTheSameRun) {
    for (int theme = 1; theme <= 4; ++theme) {
        const std::uint32_t seed = static_cast<std::uint32_t>(10 + theme);
        std::string bytes;
        BotRunReport live;
        nlohmann::json liveState;
        {
            // The live game lives only in this block and is gone before the replay starts; just
            // the bytes, the report and the state are carried over.
            Game game("live", seed);
            BotRunOptions options;
            options.theme = theme;
            // The replay is kept as encoded bytes, so what is played later has been through the
            // file format and not merely copied in memory.
            options.onReplay = [&](const Replay& r) { bytes = EncodeReplay(r); };
            BotSession session(*game.host, options);
            std::string why;
            ASSERT_TRUE(session.Boot(&why)) << why;
            ASSERT_TRUE(session.PlayRun(seed, live, &why)) << why;
            // Taken straight after the run, before any further frame can move the game on.
            liveState = game.Simulation();
        }
        ASSERT_FALSE(bytes.empty());
        std::string why;
        const auto replay = DecodeReplay(bytes, &why);
        ASSERT_TRUE(replay) << why;
        EXPECT_EQ(replay->result.distance, live.distance);
        EXPECT_EQ(replay->result.coins, live.coins);

        EXPECT_TRUE(replay->session);
        // Boot seed and theme come from the decoded file, not from the loop, so the file itself
        // must carry all that is needed to start again.
        Game again("again", replay->bootSeed);
        BotRunOptions options;
        options.theme = replay->theme;
        BotSession session(*again.host, options);
        BotRunReport replayed;
        ASSERT_TRUE(session.PlayReplay(*replay, replayed, &why)) << why;
        EXPECT_EQ(BotReportJson(replayed), BotReportJson(live)) << "theme " << theme;
        EXPECT_EQ(again.Simulation(), liveState) << "theme " << theme;
        // Two runs that ended at once would also be equal; a landing shows that there was
        // something to compare.
        EXPECT_GT(live.landings, 0) << "the run went somewhere";
    }
}

TEST(ReplayDeterminism, EditedInputsOrOtherContentDoNotReplayTheClaimedRun) {
    std::string bytes;
    BotRunReport live;
    {
        Game game("edit-live", 3);
        BotRunOptions options;
        options.theme = 1;
        options.onReplay = [&](const Replay& r) { bytes = EncodeReplay(r); };
        BotSession session(*game.host, options);
        std::string why;
        ASSERT_TRUE(session.Boot(&why)) << why;
        ASSERT_TRUE(session.PlayRun(3, live, &why)) << why;
    }
    Replay edited = *DecodeReplay(bytes);
    // Every steering drag turned the other way.
    for (ReplayEvent& e : edited.events) {
        // Changing the sign of x mirrors each drag; frames, event order and the claimed result
        // stay as recorded.
        if (e.event.type == engine::ui::UiEvent::Type::Drag) e.event.point.x = -e.event.point.x;
    }
    {
        Game game("edit-again", edited.bootSeed);
        BotRunOptions options;
        options.theme = edited.theme;
        BotSession session(*game.host, options);
        std::string why;
        BotRunReport replayed;
        // Playing succeeds although the outcome differs: PlayReplay reports what the inputs lead
        // to, and comparing that with the claimed result is left to the caller.
        ASSERT_TRUE(session.PlayReplay(edited, replayed, &why)) << why;
        EXPECT_NE(replayed.distance, edited.result.distance);
    }
    Replay otherContent = *DecodeReplay(bytes);
    // Flipping one bit always gives a different version, whatever the package's own version is.
    otherContent.contentVersion ^= 1u;
    Game game("edit-content", otherContent.bootSeed);
    BotRunOptions options;
    options.theme = otherContent.theme;
    BotSession session(*game.host, options);
    std::string why;
    BotRunReport replayed;
    EXPECT_FALSE(session.PlayReplay(otherContent, replayed, &why));
    EXPECT_NE(why.find("other content"), std::string::npos) << why;
}

// Every run of a session replays, not only the first: the second and third start from the strip,
// herd and generator the runs before them left, which their replays re-create.
TEST(ReplayDeterminism, EveryRunOfASessionReplaysOnAFreshGame) {
    std::vector<std::string> files;
    std::vector<BotRunReport> live;
    nlohmann::json liveState;
    {
        Game game("session-live", 21);
        BotRunOptions options;
        options.theme = 3;
        // The same BotSession plays all three runs, so each recording after the first also has to
        // cover the frames before its run.
        options.takeContinue = false;
        options.onReplay = [&](const Replay& r) { files.push_back(EncodeReplay(r)); };
        BotSession session(*game.host, options);
        std::string why;
        ASSERT_TRUE(session.Boot(&why)) << why;
        for (std::uint32_t run = 0; run < 3; ++run) {
            BotRunReport report;
            // The runs get seeds 21, 22 and 23, so they are not repeats of one another.
            ASSERT_TRUE(session.PlayRun(21 + run, report, &why)) << why;
            live.push_back(report);
            // There is no wait after the last run: its replay ends with the run, and liveState
            // must be taken at that same point.
            if (run < 2) {
                ASSERT_TRUE(session.WaitForStartLine(30.0));
            }
        }
        liveState = game.Simulation();
    }
    ASSERT_EQ(files.size(), 3u);
    for (std::size_t run = 0; run < files.size(); ++run) {
        std::string why;
        const auto replay = DecodeReplay(files[run], &why);
        ASSERT_TRUE(replay) << why;
        if (run > 0) {
            EXPECT_GT(replay->startFrame, 0u) << "run " << run << " begins after the runs before it";
        }
        // Each file gets a new game, even the later ones: the earlier runs are re-created from the
        // file, not left over from the previous pass. The folder name can be reused because the
        // game before it is destroyed at the end of each pass.
        Game again("session-again", replay->bootSeed);
        BotRunOptions options;
        options.theme = replay->theme;
        BotSession session(*again.host, options);
        BotRunReport replayed;
        ASSERT_TRUE(session.PlayReplay(*replay, replayed, &why)) << why;
        EXPECT_EQ(BotReportJson(replayed), BotReportJson(live[run])) << "run " << run;
        // The live state was recorded only after the third run, so only the last replay can be
        // compared with it.
        if (run + 1 == files.size()) {
            EXPECT_EQ(again.Simulation(), liveState);
        }
    }
    // A session replay needs a game that has not started: one that has run frames refuses it.
    Game started("session-started", 21);
    // A single frame is enough to make the game unfit for a session replay.
    started.host->Frame();
    BotRunOptions options;
    BotSession session(*started.host, options);
    BotRunReport replayed;
    std::string why;
    EXPECT_FALSE(session.PlayReplay(*DecodeReplay(files[1]), replayed, &why));
    EXPECT_NE(why.find("not run a frame"), std::string::npos) << why;
}

}  // namespace
}  // namespace game
