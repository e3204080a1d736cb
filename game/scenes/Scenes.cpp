#include "game/scenes/Scenes.h"

#include "engine/core/Engine.h"

namespace game {

void RegisterGameScenes(engine::Engine& engine) {
    engine.RegisterScene(kTitleScene, BuildTitleScene);
    engine.RegisterScene(kMessageScene, BuildMessageScene);
    engine.RegisterScene(kPlayScene, BuildPlayScene);
    engine.RegisterScene(kLobbyScene, BuildLobbyScene);
}

void BuildTitleScene(engine::Scene& scene) { BuildTitleScreen(scene); }

void BuildMessageScene(engine::Scene& scene) { BuildMessagePopup(scene); }

void BuildPlayScene(engine::Scene& scene) {
    BuildPlayAudio(scene);
    BuildPlayWorld(scene);
}

void BuildLobbyScene(engine::Scene& scene) { BuildLobbyStart(scene); }

}  // namespace game
