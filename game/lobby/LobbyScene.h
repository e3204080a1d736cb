#pragma once
// The lobby's part of the lobby scene: the lobby canvas "Lobby_Canvas" with the lobby's tap-to-start
// prompt "TapToStart", and the lobby manager. The menus are added under the canvas as they come.
namespace engine {
class Object;
class Scene;
}  // namespace engine

namespace game {

// Returns the lobby manager's object.
engine::Object* BuildLobby(engine::Scene& scene);

}  // namespace game
