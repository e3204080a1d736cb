#pragma once
// The whole game, headless, on a fake transport, booted into the lobby. The fake answers the user
// data with a record the test shapes (gold, boxes, nickname, owned characters and effects) and every
// other command with the reply set for it (an empty object when none is).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/FakeHttpTransport.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/lobby/LobbyDump.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/LobbyTitle.h"
#include "game/net/NetworkingManager.h"
#include "game/shell/GameManager.h"

namespace lobbytest {

struct Account {
    std::string nick = "Hopper";
    int gold = 500;
    int boxes = 0;
    std::vector<int> characters{0};
    std::vector<int> effects{0};
    bool cheats = false;  // the server grants Gold_Cheat
    bool bonusDue = false;  // a login bonus is due today
};

inline std::string OwnedJson(const char* list, const char* key, const std::vector<int>& ids) {
    nlohmann::json a = nlohmann::json::array();
    for (int id : ids) a.push_back({{key, id}});
    return nlohmann::json{{list, a}}.dump();
}

inline std::string UserDataXml(const Account& a) {
    return "<user_data><User_Info Id=\"u-1\" Nick=\"" + a.nick + "\" Gold=\"" + std::to_string(a.gold) +
           "\" Cash=\"0\" Box_Count=\"" + std::to_string(a.boxes) +
           "\" pack_1=\"0\" pack_2=\"0\" pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"" + (a.bonusDue ? "1" : "0") + "\" Gold_buff=\"\" Ref_Time=\"\" Cheats=\"" +
           (a.cheats ? "1" : "0") + "\" Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
           "<Char_Info Info='" + OwnedJson("Characters", "char_id", a.characters) + "'/>"
           "<Effect_Info Info='" + OwnedJson("Effects", "eff_id", a.effects) + "'/>"
           "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/></user_data>";
}

class LobbyFixture : public ::testing::Test {
protected:
    LobbyFixture() {
        // The quest lists the menu asks for, empty unless a test sets them.
        replies["Quest_List"] = R"({"Quests":[]})";
        replies["WQuest_List"] = R"({"Quests":[]})";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("herdhop-lobby-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        fake = std::make_shared<engine::FakeHttpTransport>([this](const std::string& url, const engine::HttpFields&) {
            if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, UserDataXml(account), ""};
            const std::string path = url.substr(std::string("http://game.test/").size());
            const common::Command* c = common::FindCommandByPath(path);
            const std::string command = c != nullptr ? std::string(c->name) : path;
            sent.push_back(command);
            auto it = replies.find(command);
            return engine::FakeHttpReply{200, it != replies.end() ? it->second : "{}", ""};
        });
    }
    ~LobbyFixture() override {
        host.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Boots the game and runs it until the lobby has started; then, unless `keepTitle`, closes the
    // lobby's title with a tap, as a player's first tap does.
    void Boot(bool keepTitle = false) {
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.packageDir = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
        o.serverUrl = "http://game.test/";
        o.deviceId = "device-lobby-1";
        o.seed = 11;
        o.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9};
        o.transport = fake;
        host = std::make_unique<game::GameHost>(o);
        game::InstallGame(*host);
        for (int i = 0; i < 600; ++i) {
            host->Frame();
            if (game::GameManager::Instance().Load_Complete && Lobby().Lobby_Buttons.size() > 6) {
                Frames(2);
                if (!keepTitle && TitleShown()) {
                    engine::ui::FindUi(E())->Tap(0.0f, 0.0f);
                    Frames(1);
                }
                return;
            }
        }
        FAIL() << "the lobby never started";
    }

    engine::Engine& E() { return host->engine(); }
    bool TitleShown() { return E().Find(game::kLobbyTitleName) != nullptr; }
    game::LobbyManager& Lobby() { return game::LobbyManager::Instance(); }
    game::User_Info& User() { return game::NetworkingManager::Instance().User(); }
    nlohmann::json Dump() { return game::DumpLobby(E()); }
    nlohmann::json Popup() { return host->Dump()["popup"]; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) host->Frame();
    }
    // A click on a named button, delivered in the next frame (as a script's "click"); the frames
    // after it let a request it sends be answered and its reply routed.
    void Click(const std::string& name) {
        ASSERT_NE(engine::ui::FindUi(E())->FindClickTarget(name), nullptr) << "no button " << name << " on screen";
        engine::ui::FindUi(E())->Click(name);
        Frames(3);
    }
    void Back() {
        engine::ui::FindUi(E())->Back();
        Frames(2);
    }
    int LogCount(const std::string& line) {
        int n = 0;
        for (const auto& l : E().log().Lines()) n += l == line ? 1 : 0;
        return n;
    }
    bool LogHas(const std::string& part) {
        for (const auto& l : E().log().Lines()) {
            if (l.find(part) != std::string::npos) return true;
        }
        return false;
    }
    std::vector<std::string> SentCommands() const { return sent; }

    std::filesystem::path dir;
    Account account;
    std::map<std::string, std::string> replies;
    std::vector<std::string> sent;
    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
};

}  // namespace lobbytest
