#pragma once
// What the run's screens (the HUD, the death slide, the tutorial) ask of the rider controller and
// of the lobby. The screens talk to these two interfaces only, so they never depend on how the
// rider or the lobby are built:
//   - HudRider: found on the object "CharacterGroup". A component there that implements it is
//     taken as it is; otherwise the rider controller on that object is wrapped by a small link
//     component added next to it.
//   - HudLobby: the lobby manager, wrapped the same way; a component implementing it is taken
//     first.
// Tests put recording implementations in their place.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {
class Engine;
class Object;
class Transform;
}  // namespace engine

namespace game {

class HudRider {
public:
    virtual ~HudRider() = default;

    // ---- what the screens read and write ----
    virtual bool isFeverOn() const = 0;
    virtual bool isCollEagle() const = 0;
    virtual int GetCoinCount() const = 0;
    virtual float moveDistance() const = 0;
    // The perfect-landing icon (shown by the HUD for 0.8 s per perfect landing), or null.
    virtual engine::Object* perfectIcon() const = 0;
    // The rider's own transform, or null.
    virtual engine::Transform* charTrans() const = 0;
    virtual void isGameStartReady(bool ready) = 0;
    virtual void isOnTutorial(bool on) = 0;

    // ---- the rider's operations the screens call ----
    virtual void FeverReady() = 0;
    virtual void FeverEnd() = 0;
    virtual void GameReset() = 0;
    virtual void Game_Pause() = 0;
    virtual void Game_Pause_Start() = 0;
    virtual void Continue_ads() = 0;
    virtual void Continue_Cancel() = 0;
    virtual void GameOverPanel() = 0;
    virtual void PauseOverSlideSetting() = 0;
    virtual void Tuto_DragTerrainFeverClose() = 0;
};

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
