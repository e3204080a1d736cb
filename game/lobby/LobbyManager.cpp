#include "game/lobby/LobbyManager.h"

#include <chrono>

#include "common/DateTime.h"
#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "game/net/NetworkingManager.h"
#include "game/progress/QuestManager.h"
#include "game/rider/CharacterController.h"
#include "game/rider/RunHud.h"
#include "game/shell/GameManager.h"

namespace game {

LobbyManager& LobbyManager::Instance() { return engine::Engine::Current().GetManager<LobbyManager>(); }

LobbyManager* LobbyManager::Find() {
    engine::Engine* e = engine::Engine::CurrentOrNull();
    return e != nullptr ? e->TryManager<LobbyManager>() : nullptr;
}

void LobbyManager::Register() {
    engine::Engine& e = engine();
    e.RegisterManager(this);
    QuestManager::Instance().Hooks.Check_Regular_Ad = [h = handleAs<LobbyManager>()]() {
        LobbyManager* lobby = h.get();
        return lobby != nullptr && lobby->Check_Regular_Ad();
    };
}

void LobbyManager::Awake() {
    Register();
    engine::Engine& e = engine();
    if (!Lobby_Canvas) {
        if (engine::Object* o = e.Find(kCanvasName)) Lobby_Canvas = o->handle();
    }
}

void LobbyManager::Start() {
    engine::Engine& e = engine();
    e.log().Info("Lobby Manager Initiate.");
    if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) csChar = rider->handleAs<CharacterController>();
    }
    if (engine::Object* touch = e.Find("TouchControl")) Move_Manager = touch->handle();

    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    const int selectChar = prefs != nullptr ? prefs->GetInt("selectChar", 0) : 0;
    const int selectTail = prefs != nullptr ? prefs->GetInt("selectTail", 0) : 0;
    if (CharacterController* rider = csChar.get()) {
        rider->InitSetting(selectChar);
        rider->InitSetting_Tail(selectTail);
    }
    GameManager::Instance().Load_Complete = true;

    if (engine::Object* prompt = e.Find(kTapToStartName)) TapToStart_Obj = prompt->handle();
    if (TapToStart_Obj) StartSequence("TapToStart_Blink", TapToStart_Blink());
}

bool LobbyManager::CallMethod(std::string_view name) {
    static const engine::MethodTable<LobbyManager> table{
        {"EndGame", &LobbyManager::EndGame},
        {"Lobby_Tutorial_Off", &LobbyManager::Lobby_Tutorial_Off},
        {"TapToStart_Blink", &LobbyManager::TapToStart_Blink},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

engine::Sequence LobbyManager::TapToStart_Blink() {
    for (;;) {
        if (engine::Object* prompt = TapToStart_Obj.get()) prompt->SetActive(true);
        co_await engine::WaitForSeconds(1.0);
        if (engine::Object* prompt = TapToStart_Obj.get()) prompt->SetActive(false);
        co_await engine::WaitForSeconds(0.5);
    }
}

void LobbyManager::EndGame() {
    if (engine::Object* canvas = Lobby_Canvas.get()) canvas->SetActive(true);
}

bool LobbyManager::Check_Regular_Ad() {
    engine::Engine& e = engine();
    const User_Info& user = NetworkingManager::Instance().User();
    if (user.hasAccountPerk()) return false;
    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    if (prefs == nullptr || prefs->GetInt("Play_Count", 0) <= kRegularAdMinPlays) return false;
    const auto* device = e.TryService<engine::Device>();
    if (device == nullptr) return false;
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(device->UtcNow());
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(now - user.Regularly_Time());
    return minutes.count() >= kRegularAdMinutes;
}

void LobbyManager::OnClick_Main_Button(int index) {
    if (index != 6) return;
    Lobby_index = 0;
    if (engine::Object* touch = Move_Manager.get()) touch->SetActive(true);
    if (RunHud* hud = RunHud::Find(engine())) hud->TapToStart_OnOff(true);
}

void LobbyManager::Lobby_Tutorial_Off() {
    OnClick_Main_Button(6);
    if (RunHud* hud = RunHud::Find(engine())) hud->TapToStart_OnOff(false);
}

}  // namespace game
