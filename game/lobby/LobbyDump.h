#pragma once
// The "lobby" section of the game's dump: what the player sees of the lobby. Keys follow the
// manager's fields: Lobby_index, the open menu, the gold label, the centred entries and the lists'
// owned looks, the box view, the quest rows as shown, the nickname panel.
#include <nlohmann/json.hpp>

namespace engine {
class Engine;
}

namespace game {

nlohmann::json DumpLobby(engine::Engine& e);

}  // namespace game
