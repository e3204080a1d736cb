/*
 * Passes a click on this object to the lobby's hooks, or logs a warning when none are found.
 */
#include "game/shell/Lobby_Title_Controller.h"

#include "engine/core/Engine.h"
#include "game/shell/ShellHooks.h"

namespace game {

void Lobby_Title_Controller::OnClick() {
    if (auto* lobby = LobbyShellHooks::Find(engine())) {
        lobby->Title_Off(object());
    } else {
        engine().log().Warning("Lobby title clicked with no lobby up");
    }
}

}  // namespace game
