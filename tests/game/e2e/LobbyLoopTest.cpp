// The loop that keeps a player coming back, on the embedded server from a fresh device: the
// nickname panel, a nickname, a run, the quest menu with the run's quests, a box bought with the
// starting gold and its reveal, the new character marked owned, chosen, worn by the rider with the
// map in its theme; then a restart on the same data folder keeps all of it.
#include <gtest/gtest.h>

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
#include "game/net/NetworkingManager.h"
#include "server/EmbeddedServer.h"
#include "server/Settings.h"

namespace {

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
// The gold of a login bonus on a server with the default settings.
const int kLoginBonus = static_cast<int>(server::Settings{}.loginBonusGold);

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class LobbyLoop : public ::testing::Test {
protected:
    LobbyLoop() {
        dir = std::filesystem::temp_directory_path() / ("herdhop-lobbyloop-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~LobbyLoop() override {
        host.reset();
        srv.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void StartServer() {
        server::ServerConfig config;
        config.db = (dir / "server.db").string();
        config.contentDir = kPackage.string();
        // Boxes hold characters, and the draws are the same on every run of the test.
        config.settings.boxCharacterShare = 1.0;
        config.settings.randomSeed = 7;
        config.settings.allowCheats = allowCheats;
        srv = std::make_unique<server::EmbeddedServer>();
        srv->Start(std::move(config));
    }
    void StartClient() {
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir / "client";
        o.packageDir = kPackage;
        o.serverUrl = srv->BaseUrl();
        o.deviceId = "lobby-loop-device";
        o.seed = 7;
        host = std::make_unique<game::GameHost>(o);
        auto& prefs = host->engine().Service<engine::Prefs>();
        for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
            prefs.SetInt(key, 1);
        }
        game::InstallGame(*host);
    }
    // Frames up to `lastFrame`, delivering the script's events on their frames.
    void PlayTo(std::uint64_t lastFrame) {
        while (host->engine().time().frameCount < lastFrame && !host->quitRequested()) {
            const std::uint64_t frame = host->engine().time().frameCount + 1;
            while (next < script.size() && script[next].frame <= frame) {
                std::string why;
                ASSERT_TRUE(host->Deliver(script[next], &why)) << "line " << script[next].line << ": " << why;
                ++next;
            }
            host->Frame();
        }
    }
    // One event now, then `frames` frames.
    void Now(game::ScriptEvent ev, int frames) {
        ev.frame = host->engine().time().frameCount + 1;
        std::string why;
        ASSERT_TRUE(host->Deliver(ev, &why)) << why;
        for (int i = 0; i < frames; ++i) host->Frame();
    }
    void Click(const std::string& name, int frames = 4) {
        game::ScriptEvent ev;
        ev.kind = game::ScriptEvent::Kind::Click;
        ev.name = name;
        Now(ev, frames);
    }
    void Pointer(game::ScriptEvent::Kind kind, float x, float y, int frames = 1) {
        game::ScriptEvent ev;
        ev.kind = kind;
        ev.x = x;
        ev.y = y;
        Now(ev, frames);
    }
    nlohmann::json Lobby() { return host->Dump()["lobby"]; }

    std::filesystem::path dir;
    bool allowCheats = true;  // the server grants the debug gold (the loop itself never asks for it)
    std::unique_ptr<server::EmbeddedServer> srv;
    std::unique_ptr<game::GameHost> host;
    std::vector<game::ScriptEvent> script;
    std::size_t next = 0;
};

}  // namespace

TEST_F(LobbyLoop, FromTheNicknameToANewCharacterKeptAcrossARestart) {
    game::ScriptError err;
    auto parsed = game::ParseScript(
        ReadFile(std::filesystem::path(HERDHOP_SOURCE_DIR) / "tests/game/e2e/scripts/lobby_loop.script"), &err);
    ASSERT_TRUE(parsed) << err.line << ": " << err.message;
    script = std::move(*parsed);
    StartServer();
    StartClient();

    // First start: the title lies over the lobby; its tap opens the day's login bonus, under the
    // nickname panel.
    PlayTo(169);
    EXPECT_EQ(Lobby()["title"], true);
    EXPECT_EQ(Lobby()["bonusPanel"], false);
    EXPECT_EQ(host->Dump()["user"]["Daily_reward"], 1);
    PlayTo(174);
    EXPECT_EQ(Lobby()["title"], false);
    EXPECT_EQ(Lobby()["bonusPanel"], true);
    EXPECT_EQ(Lobby()["nickPanel"], true);
    EXPECT_EQ(host->Dump()["user"]["User_nick"], "dummy");
    EXPECT_EQ(host->Dump()["user"]["User_Gold"], 300);
    PlayTo(190);
    EXPECT_EQ(Lobby()["nickPanel"], false);
    EXPECT_EQ(host->Dump()["user"]["User_nick"], "Zebra");
    // The bonus: the server's gold, the panel closed, none due any more today.
    EXPECT_EQ(Lobby()["bonusPanel"], false);
    EXPECT_EQ(host->Dump()["user"]["Daily_reward"], 0);
    const int startGold = host->Dump()["user"]["User_Gold"];
    EXPECT_EQ(startGold, 300 + kLoginBonus);
    EXPECT_EQ(Lobby()["goldLbl"], std::to_string(startGold));

    // The run, left from its result panel; its result comes back from the server.
    PlayTo(1700);
    nlohmann::json d = host->Dump();
    ASSERT_EQ(d["game"]["stateIndex"], 0) << "back in the lobby";
    bool reported = false;
    for (const auto& s : d["sent"]) reported = reported || s["command"] == "Game_Clear";
    EXPECT_TRUE(reported);
    const int goldAfterRun = d["user"]["User_Gold"];

    // The quest menu shows the three daily quests as the server holds them after the run.
    PlayTo(1760);
    d = host->Dump();
    EXPECT_EQ(d["lobby"]["menu"], "Menu_Quest");
    const auto& quests = d["user"]["Receive_Quests"];
    const auto& rows = d["lobby"]["quest"]["daily"];
    ASSERT_EQ(quests.size(), 3u);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const int count = quests[i]["Current_Count"], target = quests[i]["TargetCount"];
        EXPECT_NE(quests[i]["ID"], 0);
        EXPECT_FALSE(rows[i]["title"].get<std::string>().empty()) << i;
        EXPECT_EQ(rows[i]["progress"], std::to_string(std::min(count, target)) + "/" + std::to_string(target)) << i;
        EXPECT_EQ(rows[i]["reached"], count >= target) << i;
    }

    // A box bought with 300 gold, and its reveal.
    PlayTo(1880);
    d = host->Dump();
    const nlohmann::json box = d["lobby"]["box"];
    EXPECT_EQ(d["lobby"]["menu"], "Menu_Box");
    EXPECT_EQ(d["user"]["User_Gold"], goldAfterRun - 300);
    EXPECT_EQ(d["lobby"]["goldLbl"], std::to_string(goldAfterRun - 300));
    ASSERT_EQ(box["revealKind"], "character");
    ASSERT_EQ(box["revealNew"], true) << "the seeded draw is a character the account does not own";
    EXPECT_EQ(box["block"], true);
    ASSERT_EQ(box["content"].size(), 1u);
    const int won = box["revealId"];

    // A tap closes the reveal; the character list marks the character owned.
    Pointer(game::ScriptEvent::Kind::Tap, 0.0f, 0.0f, 3);
    EXPECT_EQ(Lobby()["box"]["block"], false);
    Click("Char", 40);
    d = Lobby();
    std::size_t index = 0;
    bool found = false;
    for (std::size_t i = 0; i < d["characters"]["entries"].size(); ++i) {
        const auto& e = d["characters"]["entries"][i];
        if (e["id"] == won) {
            index = i;
            found = true;
            EXPECT_EQ(e["owned"], true);
            EXPECT_EQ(e["material"], "Lobby_Color");
        }
    }
    ASSERT_TRUE(found);
    // Drag the list to it, entry by entry, and let it snap to the centre.
    Pointer(game::ScriptEvent::Kind::Press, 0.0f, 100.0f);
    for (std::size_t i = 0; i < index; ++i) Pointer(game::ScriptEvent::Kind::Drag, -230.0f, 0.0f);
    for (int i = 0; i < 8; ++i) Pointer(game::ScriptEvent::Kind::Drag, 0.0f, 0.0f);  // held still: no fling
    Pointer(game::ScriptEvent::Kind::Release, 0.0f, 0.0f, 60);
    d = Lobby();
    ASSERT_EQ(d["characters"]["centred"], won);
    ASSERT_EQ(d["characters"]["select"]["shown"], true);
    Click("Cha_Select_Btn", 4);
    d = host->Dump();
    EXPECT_EQ(d["lobby"]["Lobby_index"], 0);
    EXPECT_EQ(d["rider"]["currCharacterID"], won);
    const int theme = d["rider"]["currThemeID"];
    EXPECT_GE(theme, 1);
    EXPECT_LE(theme, 4);
    EXPECT_EQ(d["world"]["theme"], theme) << "the map shows the character's theme";
    const int goldBeforeRestart = d["user"]["User_Gold"];

    // Restart the game (and the server) on the same data.
    host.reset();
    srv.reset();
    StartServer();
    StartClient();
    next = script.size();
    PlayTo(240);
    d = host->Dump();
    EXPECT_EQ(d["user"]["User_nick"], "Zebra");
    EXPECT_EQ(d["lobby"]["nickPanel"], false);
    // The same day: the title closes on its tap and offers no bonus.
    EXPECT_EQ(d["lobby"]["title"], true);
    EXPECT_EQ(d["user"]["Daily_reward"], 0);
    Pointer(game::ScriptEvent::Kind::Tap, 0.0f, 0.0f, 3);
    d = host->Dump();
    EXPECT_EQ(d["lobby"]["title"], false);
    EXPECT_EQ(d["lobby"]["bonusPanel"], false);
    EXPECT_EQ(d["user"]["User_Gold"], goldBeforeRestart);
    EXPECT_EQ(d["rider"]["currCharacterID"], won);
    EXPECT_EQ(d["rider"]["currThemeID"], theme);
    EXPECT_EQ(d["world"]["theme"], theme);
    bool owned = false;
    for (const auto& e : d["lobby"]["characters"]["entries"]) {
        if (e["id"] == won) owned = e["owned"];
    }
    EXPECT_TRUE(owned) << "the won character is still owned";
}

// The debug page offers the gold grant exactly when the server grants it, and a grant the server
// refuses never ends the game.
TEST_F(LobbyLoop, TheDebugGoldGrantFollowsTheServersCheatSetting) {
    struct Case {
        bool allow;
        bool shown;
        int goldAfter;
    };
    const Case cases[] = {{false, false, 300}, {true, true, 300 + 10000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allow ? "--allow-cheats" : "default server");
        host.reset();
        srv.reset();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        allowCheats = c.allow;
        StartServer();
        StartClient();
        PlayTo(240);
        ASSERT_EQ(host->Dump()["user"]["User_Gold"], 300);
        Click("Option");
        Click("Btn_Debug");
        nlohmann::json d = Lobby();
        ASSERT_EQ(d["debugPage"], true);
        EXPECT_EQ(d["goldGrant"], c.shown);
        if (c.shown) {
            Click("Btn_Gold_Cheat", 30);
        } else {
            // What an older client, or a stale button, would send: the server refuses it.
            game::NetworkingManager::Instance().Protocol_Cheat_Gold();
            for (int i = 0; i < 30; ++i) host->Frame();
        }
        d = host->Dump();
        EXPECT_EQ(d["user"]["User_Gold"], c.goldAfter);
        EXPECT_EQ(d["popup"]["shown"], false) << "no forced quit";
        EXPECT_FALSE(host->quitRequested());
        EXPECT_EQ(d["lobby"]["goldGrant"], c.shown) << "a refusal takes the grant away, a grant keeps it";
    }
}
