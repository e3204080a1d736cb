#pragma once
// A play scene with the rider's part (and, when asked, the world's), a recording HUD and tutorial,
// on an engine of its own: physics, UI input, the recording audio backend, a seeded random
// generator, in-memory prefs, and the packaged resources of the build. A few catalogue entries stand
// in for the character sheet. Animals for landings are made from the world's animal layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/platform/Resources.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/data/Config.h"
#include "game/headless/GameSetup.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/LobbyScene.h"
#include "game/lobby/LobbyTitle.h"
#include "game/net/NetworkingManager.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "game/rider/RecordingRunHud.h"
#include "game/rider/RecordingTutorial.h"
#include "game/rider/RiderScene.h"
#include "game/shell/AudioPlayer.h"
#include "game/shell/GameManager.h"
#include "game/world/AnimationController.h"
#include "game/world/NPCMove.h"
#include "game/world/hazards/Air_Obstacle.h"
#include "game/world/NPCTemplates.h"
#include "game/world/WorldContent.h"
#include "game/world/WorldScene.h"

namespace game::rider_test {

inline constexpr double kStep = 0.02;  // frames of exactly one physics step

inline std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The world content sources, parsed once for the test program.
inline const WorldContentSet& WorldSources() {
    static const WorldContentSet content = [] {
        std::vector<ContentIssue> issues;
        const auto dir = std::filesystem::path(HERDHOP_SOURCE_DIR) / "content" / "world";
        WorldContentSet c =
            ParseWorldContent([&](const std::string& name) { return ReadFile(dir / name); }, issues);
        for (const auto& i : issues) ADD_FAILURE() << i.Describe();
        return c;
    }();
    return content;
}

struct SceneOptions {
    bool world = false;    // build the world (strip, spawner, animals) before the rider
    bool hud = true;       // a recording HUD
    bool tutorial = true;  // a recording tutorial
    bool lobby = false;    // the lobby's canvas and manager (its start puts on the stored character)
    // Called after the rider's part is built (more parts of the scene).
    std::function<void(engine::Scene&)> extra;

    SceneOptions& WithWorld() {
        world = true;
        return *this;
    }
    SceneOptions& WithLobby() {
        lobby = true;
        return *this;
    }
};

class RiderTest : public ::testing::Test {
protected:
    explicit RiderTest(std::uint32_t seed = 11) {
        engine.MakeCurrent();
        WireParts(engine);
        engine.AddService(std::make_unique<engine::Random>(seed));
        prefs = &engine.AddService(std::make_unique<engine::Prefs>(engine.log()));
        engine.AddService(std::make_unique<engine::Resources>(
            engine.log(), std::filesystem::path(HERDHOP_BINARY_DIR) / "package"));
        auto& device = engine.AddService(std::make_unique<engine::Device>(engine.log()));
        device.UseSimulatedClock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1});
        engine::InstallPhysics(engine);
        ui = &engine::ui::InstallUi(engine);
        audio = &engine::InstallAudio(engine);
        prefs->SetInt("onTutoPrefs_Drag", 1);
        prefs->SetInt("onTutoPrefs_Lion", 1);
        prefs->SetInt("onTutoPrefs_Eagle", 1);
        prefs->SetInt("onTutoPrefs_WindEffect", 1);
        // The game manager is up with the start-up done (its loading steps stay out of these tests).
        GameManager::Instance();
        engine.Frame(kStep);
        GameManager::Instance().Load_Complete = true;
    }

    // Builds and loads the play scene, runs one frame, and puts on character `characterId`
    // (themes: characters 0-3 are theme 1, 4-7 theme 2, 8-11 theme 3, 12-15 theme 4).
    void Load(SceneOptions options = {}, int characterId = 0) {
        FillCatalogue();
        engine.RegisterScene("scPlay", [this, options](engine::Scene& scene) {
            scene.CreateObject(AudioPlayer::kObjectName)->AddComponent<AudioPlayer>()->BuildSources();
            if (options.world) {
                WorldBuildOptions w;
                w.content = &WorldSources();
                stageTexts = BuildWorld(scene, w).Theme_NPC;
            }
            if (options.hud) hud = scene.CreateObject(RecordingRunHud::kObjectName)->AddComponent<RecordingRunHud>();
            if (options.tutorial) tuto = scene.CreateObject("Tutorial")->AddComponent<RecordingTutorial>();
            engine::Object* group = BuildPlayRider(scene);
            if (options.world) group->GetComponent<CharacterController>()->Theme_NPC = stageTexts;
            if (options.extra) options.extra(scene);
            if (options.lobby) BuildLobby(scene);
        });
        engine.LoadScene("scPlay");
        engine.Frame(kStep);
        if (options.lobby) {
            // The lobby's title is closed, as a player's first tap closes it, so the taps of a test go
            // to the strip.
            if (engine::Object* title = engine.Find(kLobbyTitleName)) LobbyManager::Instance().Title_Off(*title);
        }
        rider = &Rider();
        if (options.world) rider->Theme_NPC = stageTexts;
        move = engine.Find(CharacterMove::kObjectName)->GetComponent<CharacterMove>();
        rider->InitSetting(characterId);
        rider->InitSetting_Tail(0);
        Steps(10);  // the start spread settles; the rider is ready
    }

    static void FillCatalogue() {
        ChaManager& cha = ChaManager::Instance();
        cha.Characters.clear();
        for (int id = 0; id < 16; ++id) {
            Cha_Info c;
            c.Cha_ID = id;
            c.Cha_Theme = id / 4 + 1;
            c.Cha_Modelname = "rider_" + std::to_string(id);
            c.isGot = true;
            cha.Characters.push_back(c);
        }
        cha.TailEffects.clear();
        for (int id = 0; id < 3; ++id) {
            Tail_Info t;
            t.Tail_ID = id;
            t.Tail_Modelname = id == 1 ? "tail_rainbow" : "tail_dust";
            t.isGot = true;
            cha.TailEffects.push_back(t);
        }
    }

    CharacterController& Rider() {
        return *engine.Find(CharacterController::kObjectName)->GetComponent<CharacterController>();
    }
    engine::Transform& Char() { return rider->character->transform(); }
    User_Info& User() { return NetworkingManager::Instance().User(); }
    static int StateIndex() { return GameManager::Instance().stateIndex; }

    // Frames of one physics step each (0.02 s), so every frame runs exactly one step at time scale 1.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kStep);
    }
    void Seconds(double s) { Steps(static_cast<int>(s / kStep + 0.5)); }

    // Starts a run the way the first tap does.
    void StartRun() {
        ui->Tap(0.0f, -200.0f);
        Steps(1);
    }

    // One-shot plays of the effect sound of that name so far.
    std::size_t Sounds(const std::string& clip) const {
        return audio->nullBackend()->Count(engine::AudioEventKind::OneShot, clip);
    }

    // An animal of number `number` standing at `position`, not yet moving; `danger` and `coin` set
    // its record.
    NPCMove& MakeAnimal(int number, glm::vec3 position, bool danger = false, bool coin = false) {
        AnimalLook look;
        look.number = number;
        look.shape = "horse";
        look.w = 1.2f;
        look.h = 1.2f;
        look.l = 2.0f;
        look.ride = 1.1f;
        const engine::Object* templ = NPCTemplates::BuildAnimal(engine, look);
        engine::Object* o = engine.Instantiate(*templ, position, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        NPCMove* m = o->GetComponent<NPCMove>();
        m->NPC_Info = std::make_shared<NPC>(number, 0, 0, Move_Type::Straight, templ, 0.0f, 20, danger);
        m->NPC_Info->IsCoin(coin);
        return *m;
    }

    engine::Engine engine;
    engine::Prefs* prefs = nullptr;
    engine::ui::UiInput* ui = nullptr;
    engine::AudioSystem* audio = nullptr;
    RecordingRunHud* hud = nullptr;
    RecordingTutorial* tuto = nullptr;
    CharacterController* rider = nullptr;
    CharacterMove* move = nullptr;
    std::array<std::string, 4> stageTexts;
};

}  // namespace game::rider_test
