#pragma once
namespace game {
class GameHost;
// Installs the game on a host: engine systems (physics, UI, audio), the scenes and the
// boot into the title scene.
void InstallGame(GameHost& host);
}  // namespace game
