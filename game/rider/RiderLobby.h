#pragma once
// What the rider asks of the lobby, which sits above it: hide or show the lobby's canvas as a run
// starts or a tutorial ends, and whether the double jump is switched on. The composition root
// registers the implementation as an engine service; with none registered (a run without a lobby)
// there is no canvas to switch and the double jump is off.
#include "engine/core/Engine.h"

namespace game {

class RiderLobby {
public:
    virtual ~RiderLobby() = default;

    // Shows or hides the lobby's canvas when a lobby is up.
    virtual void SetLobbyCanvas(bool shown) = 0;
    // A lobby is up and its double-jump option is on.
    virtual bool isDoubleJump() const = 0;

    // The registered link, or null.
    static RiderLobby* Find(engine::Engine& e) { return e.TryService<RiderLobby>(); }
};

}  // namespace game
