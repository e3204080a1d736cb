#pragma once
// The game's four scenes, built in code by registered builders:
//   scTitle    the title screen and its controller (the start-up runs from here)
//   scMessage  the message popups and the loading indicator (added by the title, stays loaded)
//   scPlay     the run: sound, the world, and the rider and run screens as they are added
//   scLobby    the lobby
// Each scene is made of one builder function per subsystem, called in order, so a subsystem adds
// its part to a scene with one more call in the scene's builder.
namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace game {

inline constexpr const char* kTitleScene = "scTitle";
inline constexpr const char* kMessageScene = "scMessage";
inline constexpr const char* kPlayScene = "scPlay";
inline constexpr const char* kLobbyScene = "scLobby";

// Registers the four builders on the engine (loading is left to the caller).
void RegisterGameScenes(engine::Engine& engine);

void BuildTitleScene(engine::Scene& scene);
void BuildMessageScene(engine::Scene& scene);
void BuildPlayScene(engine::Scene& scene);
void BuildLobbyScene(engine::Scene& scene);

// ---- the parts ----
// scTitle: the background, the logo (transparent until the fade) and the title controller.
void BuildTitleScreen(engine::Scene& scene);
// scMessage: the message manager with its panel and the loading indicator.
void BuildMessagePopup(engine::Scene& scene);
// scPlay: the sound player ("AudioManager") with its three sources.
void BuildPlayAudio(engine::Scene& scene);
// scPlay: the strip, the spawner and the animals (the world's builder, once there is one).
void BuildPlayWorld(engine::Scene& scene);
// scLobby: marks the start-up complete once the lobby scene has started.
void BuildLobbyStart(engine::Scene& scene);

}  // namespace game
