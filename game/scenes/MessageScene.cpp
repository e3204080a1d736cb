/*
 * Builds the message scene as one object carrying MsgManager, then has the manager create its own
 * widgets.
 */
#include "engine/core/Scene.h"
#include "game/scenes/Scenes.h"
#include "game/shell/MsgManager.h"

namespace game {

void BuildMessagePopup(engine::Scene& scene) {
    auto* msg = scene.CreateObject(MsgManager::kObjectName)->AddComponent<MsgManager>();
    msg->BuildLayout();
}

}  // namespace game
