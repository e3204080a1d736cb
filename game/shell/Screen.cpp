/*
 * Hands out the engine's Screen service and adds one with default values when missing.
 */
#include "game/shell/Screen.h"

#include <memory>

#include "engine/core/Engine.h"

namespace game {

Screen& Screen::Of(engine::Engine& engine) {
    if (Screen* s = engine.TryService<Screen>()) return *s;
    return engine.AddService(std::make_unique<Screen>());
}

}  // namespace game
