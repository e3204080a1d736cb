#pragma once
// The whole game, headless, on a fake transport: title, loading, the lobby and the play scene with
// the world, the rider, the run's screens and the lobby's manager. A script (the runner's format)
// drives the input; the fake answers the user data with a small valid record and a run's result
// with the gold it was sent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/platform/FakeHttpTransport.h"
#include "engine/platform/Prefs.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/lobby/LobbyScene.h"
#include "game/rider/RiderScene.h"
#include "game/run_ui/RunUiScene.h"
#include "game/scenes/Scenes.h"
#include "game/shell/GameManager.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/TestDir.h"
#include "tests/support/UserData.h"

namespace runuitest {

class RunScenarioTest : public ::testing::Test {
protected:
    RunScenarioTest()
        : dir(folder.path() / "data"), fake(std::make_shared<engine::FakeHttpTransport>(herdhop_test::GameAnswers())) {}
    ~RunScenarioTest() override { host.reset(); }

    // Boots the game. `prefs` are stored on the device first (e.g. a tutorial already seen).
    game::GameHost& Boot(const herdhop_test::DevicePrefs& prefs = {}) {
        host = std::make_unique<game::GameHost>(herdhop_test::HeadlessOptions(dir, fake, "device-runui-1", 7));
        for (const auto& [k, v] : prefs) E().Service<engine::Prefs>().SetInt(k, v);
        game::InstallGame(*host);
        WireScenes(E());
        // The HUD's section of the dump (the runner's own set-up may register it as well).
        host->AddDumpSection("hud", [this] { return game::DumpHud(E()); });
        return *host;
    }

    // The play and lobby scenes with every part a run needs; the parts the shell's builders already
    // make are left to them.
    static void WireScenes(engine::Engine& e) {
        e.RegisterScene(game::kPlayScene, [](engine::Scene& s) {
            game::BuildPlayScene(s);
            if (s.FindRoot("CharacterGroup") == nullptr) game::BuildPlayRider(s);
            if (s.FindRoot("PlayUIManger") == nullptr) game::BuildPlayHud(s);
        });
        e.RegisterScene(game::kLobbyScene, [](engine::Scene& s) {
            game::BuildLobbyScene(s);
            if (s.FindRoot("LobbyManager") == nullptr) game::BuildLobby(s);
        });
    }

    engine::Engine& E() { return host->engine(); }
    int State() { return game::GameManager::Instance().stateIndex; }
    nlohmann::json Dump() { return host->Dump(); }

    // Plays one frame, delivering the script's events for it first (as the headless runner does).
    void Step() {
        const std::uint64_t frame = E().time().frameCount + 1;
        while (next < script.size() && script[next].frame <= frame) {
            std::string why;
            EXPECT_TRUE(host->Deliver(script[next], &why)) << "line " << script[next].line << ": " << why;
            ++next;
        }
        host->Frame();
    }
    // Frames until `done` holds (at most `limit`); -1 when it never did.
    template <class F>
    int StepUntil(F done, int limit) {
        for (int i = 1; i <= limit; ++i) {
            Step();
            if (done()) return i;
        }
        return -1;
    }
    void LoadScript(const std::string& file) {
        std::ifstream in(std::filesystem::path(HERDHOP_SOURCE_DIR) / "tests/game/run_ui/scripts" / file);
        ASSERT_TRUE(in) << file;
        std::stringstream text;
        text << in.rdbuf();
        game::ScriptError err;
        auto parsed = game::ParseScript(text.str(), &err);
        ASSERT_TRUE(parsed) << file << ":" << err.line << ": " << err.message;
        script = std::move(*parsed);
        next = 0;
    }
    bool HudShows(const std::string& part) {
        const nlohmann::json hud = game::DumpHud(E());
        for (const auto& s : hud["shown"]) {
            if (s == part) return true;
        }
        return false;
    }

    herdhop_test::TestDir folder;
    std::filesystem::path dir;  // the game's data folder (made by the host)
    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
    std::vector<game::ScriptEvent> script;
    std::size_t next = 0;
};

}  // namespace runuitest
