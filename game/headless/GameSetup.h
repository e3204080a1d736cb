#pragma once
namespace engine {
class Engine;
}

namespace game {
class GameHost;
// Wires the links a lower subsystem calls up through into the engine: the loading sequence's
// sign-in and user-data steps (shell -> net), the ads' user record and rewards (services -> net,
// lobby), and the rider's view of the lobby (rider -> lobby). InstallGame does this; a test that
// builds its own engine with those parts calls it once.
void WireParts(engine::Engine& e);

// Installs the game on a host: the engine systems (physics, UI, audio), the four scenes, the input
// layer for scripted events, the game's dump sections, and the boot into the title scene (loaded
// on the first frame).
void InstallGame(GameHost& host);
}  // namespace game
