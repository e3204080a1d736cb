#pragma once
// What the ads layer asks of the run screens. The run's HUD manager implements it; the ads layer
// finds it among the active objects, so neither side includes the other.
#include "engine/core/Engine.h"

namespace game {

class PlayHooks {
public:
    virtual ~PlayHooks() = default;
    // The continue's ad has been watched (or was granted without one).
    virtual void On_Complete_ReStart_Ads() = 0;
    // Opens the continue panel again (a skipped continue ad).
    virtual void ContinuePanel_Open(bool reopened) = 0;

    // The run screens on show, or null.
    static PlayHooks* Find(engine::Engine& e) { return e.FindObjectOfType<PlayHooks>(); }
};

}  // namespace game
