// The whole game against a real server over HTTP on loopback, the way `herdhop` runs without
// --server: boot to the lobby, play a scripted run, leave the result panel; the server then holds
// the run's gold and best distance, and a second start of the client (and of the server, on the
// same database) shows them.
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "server/EmbeddedServer.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/TestDir.h"

namespace {

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class EmbeddedRun : public ::testing::Test {
protected:
    EmbeddedRun() : dir(folder.path()) {}

    std::unique_ptr<game::GameHost> StartClient(const std::string& serverUrl) {
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir / "client";
        o.packageDir = kPackage;
        o.serverUrl = serverUrl;
        o.deviceId = "e2e-device";
        o.seed = 7;
        // The tutorials have been seen, so the first tap starts the run itself.
        return herdhop_test::BootGame(std::move(o), herdhop_test::TutorialsSeen());
    }

    // Runs frames, delivering the script's events on their frames, up to `lastFrame`; `next` is the
    // first event not yet delivered, kept across calls.
    static void Play(game::GameHost& host, const std::vector<game::ScriptEvent>& script, std::uint64_t lastFrame,
                     std::size_t& next) {
        while (host.engine().time().frameCount < lastFrame && !host.quitRequested()) {
            const std::uint64_t frame = host.engine().time().frameCount + 1;
            while (next < script.size() && script[next].frame <= frame) {
                std::string why;
                ASSERT_TRUE(host.Deliver(script[next], &why)) << "line " << script[next].line << ": " << why;
                ++next;
            }
            host.Frame();
        }
    }

    static void RunUntilLoaded(game::GameHost& host) {
        ASSERT_TRUE(herdhop_test::FinishLoading(host, 0, 600)) << "the client never finished loading";
    }

    herdhop_test::TestDir folder;
    std::filesystem::path dir;
};

}  // namespace

TEST_F(EmbeddedRun, AScriptedRunIsStoredOnTheServerAndShownOnTheNextStart) {
    const std::string db = (dir / "server.db").string();
    const std::string scriptText =
        ReadFile(std::filesystem::path(HERDHOP_SOURCE_DIR) / "tests/game/run_ui/scripts/no_input_run.script");
    game::ScriptError err;
    auto script = game::ParseScript(scriptText, &err);
    ASSERT_TRUE(script) << err.line << ": " << err.message;
    // A new account has no nickname yet and its first day's login bonus due: once the title is
    // closed, the player chooses a nickname and collects the bonus before the tap that starts the run.
    auto insert = [&](game::ScriptEvent ev) {
        const auto at = std::upper_bound(script->begin(), script->end(), ev.frame,
                                         [](std::uint64_t f, const game::ScriptEvent& e) { return f < e.frame; });
        script->insert(at, std::move(ev));
    };
    game::ScriptEvent nick;
    nick.frame = 173;
    nick.kind = game::ScriptEvent::Kind::Text;
    nick.name = "Nick_Input";
    nick.value = "Runner";
    insert(nick);
    game::ScriptEvent bonus;
    bonus.frame = 175;
    bonus.kind = game::ScriptEvent::Kind::Click;
    bonus.name = "LBonus_Btn";
    insert(bonus);

    int goldAfterRun = 0;
    int distance = 0;
    {
        server::EmbeddedServer srv;
        srv.Start(db, kPackage.string());
        auto host = StartClient(srv.BaseUrl());
        ASSERT_EQ(script->at(3).kind, game::ScriptEvent::Kind::Tap);
        ASSERT_GT(script->at(3).frame, 178u);
        std::size_t next = 0;
        Play(*host, *script, 178, next);  // the lobby is up, the bonus collected, the run not yet started
        ASSERT_EQ(host->Dump()["lobby"]["bonusPanel"], false);
        const int goldBefore = host->Dump()["user"]["User_Gold"].get<int>();
        EXPECT_GT(goldBefore, 0) << "a new account starts with gold";
        Play(*host, *script, 1800, next);
        const nlohmann::json d = host->Dump();
        ASSERT_EQ(d["game"]["stateIndex"], 0) << "back in the lobby";
        // The run was reported once, in the protocol's field order.
        const nlohmann::json* clear = nullptr;
        for (const auto& s : d["sent"]) {
            if (s["command"] == "Game_Clear") {
                EXPECT_EQ(clear, nullptr) << "one report per run";
                clear = &s;
            }
        }
        ASSERT_NE(clear, nullptr);
        const auto& fields = (*clear)["fields"];
        ASSERT_GE(fields.size(), 4u);
        EXPECT_EQ(fields[0][0], "User_Code");
        EXPECT_EQ(fields[1][0], "Quest_Info");
        EXPECT_EQ(fields[2][0], "Gold");
        EXPECT_EQ(fields[3][0], "Score");
        const int runGold = std::stoi(fields[2][1].get<std::string>());
        distance = std::stoi(fields[3][1].get<std::string>());
        EXPECT_GT(distance, 0);
        EXPECT_EQ(d["hud"]["resultScoreLbl"], std::to_string(distance) + " m");
        EXPECT_EQ(d["hud"]["resultCoinLbl"], std::to_string(runGold));

        // The reply brought the server's view back into the record.
        goldAfterRun = d["user"]["User_Gold"].get<int>();
        EXPECT_EQ(goldAfterRun, goldBefore + runGold);
        EXPECT_EQ(d["user"]["Theme_Top_Score"][1], distance);
        host.reset();
        srv.Stop();
    }

    // A new server process on the same database and a new client: the stored values come back.
    server::EmbeddedServer again;
    again.Start(db, kPackage.string());
    auto host = StartClient(again.BaseUrl());
    RunUntilLoaded(*host);
    const nlohmann::json d = host->Dump();
    EXPECT_EQ(d["user"]["User_Gold"], goldAfterRun);
    EXPECT_EQ(d["user"]["Theme_Top_Score"][1], distance);
    EXPECT_TRUE(std::filesystem::exists(dir / "client" / "prefs.json"));
}
