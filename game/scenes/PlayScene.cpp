/*
 * Adds the run's sound player, and its world when the world's header is found at compile time.
 */
#include "engine/core/Scene.h"
#include "game/scenes/Scenes.h"
#include "game/shell/AudioPlayer.h"

#if __has_include("game/world/WorldScene.h")
#include "game/world/WorldScene.h"
#define HERDHOP_HAS_WORLD_SCENE 1
#endif

namespace game {

void BuildPlayAudio(engine::Scene& scene) {
    auto* player = scene.CreateObject(AudioPlayer::kObjectName)->AddComponent<AudioPlayer>();
    player->BuildSources();
}

// Without that header the body is empty and the parameter goes unused, hence the attribute.
void BuildPlayWorld([[maybe_unused]] engine::Scene& scene) {
#ifdef HERDHOP_HAS_WORLD_SCENE
    BuildWorld(scene);
#endif
}

}  // namespace game
