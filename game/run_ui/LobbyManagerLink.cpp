/*
 * Passes the run screens' lobby calls to LobbyManager through a handle that On sets at every
 * lookup; with no manager behind it, the calls do nothing.
 */
#include "game/run_ui/LobbyManagerLink.h"

#include "game/lobby/LobbyManager.h"

namespace game {

LobbyManagerLink& LobbyManagerLink::On(LobbyManager& manager) {
    engine::Object& o = manager.object();
    LobbyManagerLink* link = o.GetComponent<LobbyManagerLink>();
    if (link == nullptr) link = o.AddComponent<LobbyManagerLink>();
    link->lobby = manager.handleAs<LobbyManager>();
    return *link;
}

void LobbyManagerLink::EndGame() {
    if (lobby) lobby->EndGame();
}

// Null when the manager or its canvas is gone, so callers must check.
engine::Object* LobbyManagerLink::Lobby_Canvas() const { return lobby ? lobby->Lobby_Canvas.get() : nullptr; }

void LobbyManagerLink::Lobby_Tutorial_Off() {
    if (lobby) lobby->Lobby_Tutorial_Off();
}

}  // namespace game
