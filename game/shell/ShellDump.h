#pragma once
// The shell's parts of the headless dump: the game state and loading step, and the popup.
#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
}

namespace game {

// {"stateIndex", "loadingStep", "loadComplete", "isAuthed", "Increased_speed_level"};
// loadingStep is null before the game manager exists.
nlohmann::json DumpGameState(engine::Engine& engine);
// {"shown", "kind", "term", "text", "buttons", "loading"}.
nlohmann::json DumpPopup(engine::Engine& engine);

}  // namespace game
