#pragma once
// What the run's screens (the HUD, the death slide, the tutorial) ask of the rider controller and
// of the lobby. The screens talk to these two interfaces only, so they never depend on how the
// rider or the lobby are built:
//   - HudRider: the first component on the object "CharacterGroup" that implements it (the rider
//     controller does).
//   - HudLobby: a component implementing it is taken first; otherwise the lobby manager, wrapped
//     by a small link component added next to it.
// Tests put recording implementations in their place.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/rider/RunControls.h"

namespace engine {
class Engine;
class Object;
class Transform;
}  // namespace engine

namespace game {

// The rider as the screens see it (CharacterController implements it).
using HudRider = RunControls;

class HudLobby {
public:
    virtual ~HudLobby() = default;
    // Shows the lobby canvas after a run.
    virtual void EndGame() = 0;
    // The lobby's canvas object, or null.
    virtual engine::Object* Lobby_Canvas() const = 0;
    // The tutorial played from the lobby has ended.
    virtual void Lobby_Tutorial_Off() = 0;
};

// Non-owning references to a component seen through one of the interfaces above.
template <class I>
using LinkRef = engine::LinkRef<I>;

using HudRiderRef = LinkRef<HudRider>;
using HudLobbyRef = LinkRef<HudLobby>;

// The rider on the active object "CharacterGroup" (see above); empty when there is none.
HudRiderRef FindHudRider(engine::Engine& engine);
// The rider on that object, active or not.
HudRiderRef HudRiderOn(engine::Object& characterGroup);
// The lobby (see above); empty when there is none.
HudLobbyRef FindHudLobby(engine::Engine& engine);

}  // namespace game
