/*
 * Gives a test of one run screen a whole engine to work in, with the rider and the lobby replaced
 * by stubs. RunUiTest's constructor makes the host, installs the systems, then creates the stub
 * objects, so a test body finds everything in place. The test sets the stubs' plain fields,
 * advances time with Frame, and reads back the screen's own state, the stubs' call lists or the
 * null audio backend's record of sounds.
 */
#pragma once
// A headless host with no scenes, the UI, audio and physics installed, a fake transport, and a
// recording rider on "CharacterGroup" and a recording lobby in place of the real ones: enough for
// the run's screens on their own. The game manager exists (the screens write its state) but stays
// inactive, so no loading sequence runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/FakeHttpTransport.h"
#include "engine/ui/UiInput.h"
#include "game/data/Sinfo.h"
#include "game/headless/GameHost.h"
#include "game/run_ui/RunUiLinks.h"
#include "game/shell/GameManager.h"

#include "tests/support/HeadlessBoot.h"

namespace runuitest {

inline constexpr const char* kBase = "http://server.test/";

// A rider that records what the screens ask of it.
class FakeRider : public engine::Cloneable<FakeRider, engine::Behaviour>, public game::HudRider {
public:
    // Names in the order the calls arrived, so a test can check sequence as well as number.
    std::vector<std::string> calls;
    bool feverOn = false;
    bool collEagle = false;
    int coins = 0;
    float distance = 0.0f;
    bool gameStartReady = false;
    bool onTutorial = false;
    engine::Handle<engine::Object> icon;
    engine::Handle<engine::Object> character;

    int Count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call ? 1 : 0;
        return n;
    }

    // Built afresh from the fields on each call, so a field changed by a test shows the next time
    // a screen asks. With no character set, charTrans is null.
    game::RunView View() const override {
        game::RunView v;
        v.isFeverOn = feverOn;
        v.isCollEagle = collEagle;
        v.getCoinCount = coins;
        v.moveDistance = distance;
        v.perfectIcon = icon.get();
        v.charTrans = character ? &character->transform() : nullptr;
        return v;
    }
    // The flag goes into the recorded name, so Count can tell a true from a false. SetOnTutorial
    // differs: it keeps the latest value and adds nothing to calls.
    void SetGameStartReady(bool ready) override {
        gameStartReady = ready;
        calls.push_back(ready ? "isGameStartReady:true" : "isGameStartReady:false");
    }
    void SetOnTutorial(bool on) override { onTutorial = on; }
    void FeverReady() override { calls.push_back("FeverReady"); }
    void FeverEnd() override { calls.push_back("FeverEnd"); }
    void GameReset() override { calls.push_back("GameReset"); }
    void Game_Pause() override { calls.push_back("Game_Pause"); }
    void Game_Pause_Start() override { calls.push_back("Game_Pause_Start"); }
    void Continue_ads() override { calls.push_back("Continue_ads"); }
    void Continue_Cancel() override { calls.push_back("Continue_Cancel"); }
    void GameOverPanel() override { calls.push_back("GameOverPanel"); }
    void PauseOverSlideSetting() override { calls.push_back("PauseOverSlideSetting"); }
    void Tuto_DragTerrainFeverClose() override { calls.push_back("Tuto_DragTerrainFeverClose"); }
};

class FakeLobby : public engine::Cloneable<FakeLobby, engine::Behaviour>, public game::HudLobby {
public:
    std::vector<std::string> calls;
    engine::Handle<engine::Object> canvas;
    // Shows the canvas as well as recording the call, so a test can see the lobby come back;
    // without a canvas it just records.
    void EndGame() override {
        calls.push_back("EndGame");
        if (canvas) canvas->SetActive(true);
    }
    engine::Object* Lobby_Canvas() const override { return canvas.get(); }
    void Lobby_Tutorial_Off() override { calls.push_back("Lobby_Tutorial_Off"); }
};

// Set-up sits in the constructor, not in SetUp, so a derived fixture's constructor can already use
// the engine, the rider and the lobby, as SlideControlTest does.
class RunUiTest : public ::testing::Test {
protected:
    RunUiTest() : fake(std::make_shared<engine::FakeHttpTransport>()) {
        game::HostOptions o;
        o.headless = true;
        o.deviceId = "device-runui";
        o.transport = fake;
        host = std::make_unique<game::GameHost>(o);
        E().MakeCurrent();
        herdhop_test::UsePackagedThemes(E());
        game::Sinfo::Set_Uri(kBase);
        // Requests get status 200 and an empty JSON object: a reply that parses but carries no
        // data.
        fake->SetHandler([](const std::string&, const engine::HttpFields&) { return engine::FakeHttpReply{200, "{}", ""}; });
        engine::InstallPhysics(E());
        engine::ui::InstallUi(E());
        audio = &engine::InstallAudio(E());
        game::GameManager::Instance().object().SetActive(false);

        engine::Object* group = E().CreateObject("CharacterGroup");
        rider = group->AddComponent<FakeRider>();
        // SlideControlTest moves this child and leaves the group where it was created, so the
        // child's local z serves as its world z.
        engine::Object* character = group->CreateChild("character");
        rider->character = character->handle();
        engine::Object* icon = group->CreateChild("perfectIcon");
        icon->SetActive(false);
        rider->icon = icon->handle();

        engine::Object* lobbyObj = E().CreateObject("LobbyManager");
        lobby = lobbyObj->AddComponent<FakeLobby>();
        engine::Object* canvas = lobbyObj->CreateChild("Lobby_Canvas");
        lobby->canvas = canvas->handle();
    }

    engine::Engine& E() { return host->engine(); }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) host->Frame();
    }
    int State() { return game::GameManager::Instance().stateIndex; }
    void SetState(int s) { game::GameManager::Instance().stateIndex = s; }
    engine::NullAudioBackend& Sounds() { return *audio->nullBackend(); }
    std::size_t OneShots(const std::string& clip) { return Sounds().Count(engine::AudioEventKind::OneShot, clip); }

    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
    engine::AudioSystem* audio = nullptr;
    // Borrowed pointers: the components live in the engine inside host, so neither may be used
    // once host is gone.
    FakeRider* rider = nullptr;
    FakeLobby* lobby = nullptr;
};

}  // namespace runuitest
