#pragma once
// The run screens' view (HudLobby) of the lobby manager: a small component next to it that passes
// the calls on. Added on first lookup.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/run_ui/RunUiLinks.h"

namespace game {

class LobbyManager;

class LobbyManagerLink : public engine::Cloneable<LobbyManagerLink, engine::Component>, public HudLobby {
public:
    engine::Handle<LobbyManager> lobby;

    // The link on the manager's object (added when there is none).
    static LobbyManagerLink& On(LobbyManager& manager);

    void EndGame() override;
    engine::Object* Lobby_Canvas() const override;
    void Lobby_Tutorial_Off() override;
};

}  // namespace game
