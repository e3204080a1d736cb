#pragma once
// What the lobby's once-a-second timer tells the run's HUD: the seconds left of the gold buff (0
// when none runs), which the HUD's gold-buff sign shows during a run. The composition root puts
// one on the engine; without it the lobby tells nobody.
#include "engine/core/Engine.h"

namespace game {

class LobbyHud {
public:
    virtual ~LobbyHud() = default;
    virtual void SetGoldBuffLeftTime(float seconds) = 0;

    static LobbyHud* Find(engine::Engine& e) { return e.TryService<LobbyHud>(); }
};

}  // namespace game
