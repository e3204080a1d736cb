/*
 * Sets the game manager's Load_Complete flag from a small component, so it happens when the lobby
 * starts and not while the scene is being built.
 */
#include "engine/core/Scene.h"
#include "game/scenes/LobbyStart.h"
#include "game/scenes/Scenes.h"
#include "game/shell/GameManager.h"

namespace game {

void LobbyStart::Start() { GameManager::Instance().Load_Complete = true; }

void BuildLobbyStart(engine::Scene& scene) { scene.CreateObject("LobbyStart")->AddComponent<LobbyStart>(); }

}  // namespace game
