#pragma once
// What the run's screens (the HUD, the death slide, the tutorial) may do to the rider: read the run
// through a const view, set the two flags the screens own, and call the rider's run operations.
// CharacterController implements it; the screens hold only this interface, so they cannot reach the
// rest of the rider's state, and a test can stand in for the rider with a recording implementation.
#include "game/rider/RunView.h"

namespace game {

class RunControls {
public:
    // ---- what the screens read: the run as a const view, taken now ----
    virtual RunView View() const = 0;

    // ---- the flags the screens set ----
    // The start line's countdown is over: the first tap may launch the run.
    virtual void SetGameStartReady(bool ready) = 0;
    // A tutorial page is open over the run.
    virtual void SetOnTutorial(bool on) = 0;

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

protected:
    ~RunControls() = default;
};

}  // namespace game
