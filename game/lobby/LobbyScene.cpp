#include "game/lobby/LobbyScene.h"

#include <glm/vec3.hpp>

#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "game/lobby/LobbyManager.h"

namespace game {

engine::Object* BuildLobby(engine::Scene& scene) {
    engine::Object* canvas = scene.CreateObject(LobbyManager::kCanvasName);
    canvas->SetLayer(engine::ui::kUiLayer);
    engine::Object* prompt = canvas->CreateChild(LobbyManager::kTapToStartName);
    prompt->SetLayer(engine::ui::kUiLayer);
    prompt->transform().localPosition = glm::vec3(0.0f, -200.0f, 0.0f);
    prompt->AddComponent<engine::ui::Label>()->term("Lobby_TapToStart");

    engine::Object* manager = scene.CreateObject(LobbyManager::kObjectName);
    auto* lobby = manager->AddComponent<LobbyManager>();
    lobby->Lobby_Canvas = canvas->handle();
    lobby->TapToStart_Obj = prompt->handle();
    return manager;
}

}  // namespace game
