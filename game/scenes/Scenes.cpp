#include "game/scenes/Scenes.h"

#include "engine/core/Engine.h"
#include "game/lobby/LobbyScene.h"
#include "game/rider/RiderScene.h"
#include "game/run_ui/RunUiScene.h"

namespace game {

void RegisterGameScenes(engine::Engine& engine) {
    engine.RegisterScene(kTitleScene, BuildTitleScene);
    engine.RegisterScene(kMessageScene, BuildMessageScene);
    engine.RegisterScene(kPlayScene, BuildPlayScene);
    engine.RegisterScene(kLobbyScene, BuildLobbyScene);
}

void BuildTitleScene(engine::Scene& scene) { BuildTitleScreen(scene); }

void BuildMessageScene(engine::Scene& scene) { BuildMessagePopup(scene); }

// The order matters: the rider gives the world's content its hazard behaviours, and the HUD
// finds the rider's probes and the world's slides.
void BuildPlayScene(engine::Scene& scene) {
    BuildPlayAudio(scene);
    BuildPlayWorld(scene);
    BuildPlayRider(scene);
    BuildPlayHud(scene);
}

void BuildLobbyScene(engine::Scene& scene) {
    BuildLobbyStart(scene);
    BuildLobby(scene);
}

}  // namespace game
