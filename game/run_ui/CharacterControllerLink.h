#pragma once
// The run screens' link (HudRider) to the rider controller: a small component next to the
// controller on "CharacterGroup" that hands out the controller's const view of the run and passes
// the screens' calls on. Added on first lookup.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/run_ui/RunUiLinks.h"

namespace game {

class CharacterController;

class CharacterControllerLink : public engine::Cloneable<CharacterControllerLink, engine::Component>,
                                public HudRider {
public:
    engine::Handle<CharacterController> rider;

    // The link on the controller's object (added when there is none).
    static CharacterControllerLink& On(CharacterController& controller);

    RunView View() const override;
    void isGameStartReady(bool ready) override;
    void isOnTutorial(bool on) override;
    void FeverReady() override;
    void FeverEnd() override;
    void GameReset() override;
    void Game_Pause() override;
    void Game_Pause_Start() override;
    void Continue_ads() override;
    void Continue_Cancel() override;
    void GameOverPanel() override;
    void PauseOverSlideSetting() override;
    void Tuto_DragTerrainFeverClose() override;
};

}  // namespace game
