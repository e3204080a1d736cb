#pragma once
namespace game {
class GameHost;
// Installs the game on a host: the engine systems (physics, UI, audio), the four scenes, the input
// layer for scripted events, the game's dump sections, and the boot into the title scene (loaded
// on the first frame).
void InstallGame(GameHost& host);
}  // namespace game
