#pragma once
// The death slide of a theme: it trails the rider along the strip at a fixed distance behind it,
// creeps closer when a run starts (and, after a restart from the result panel, already while the
// game waits for the tap), stands still while an eagle carries the rider, and when the run is over
// sweeps forward over the place where the rider fell, with the theme's death-slide sound.
//
// One sits on each theme's slide object of the map strip ("Map_Slide"); the strip activates the
// current theme's and forwards the run's events to it.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/run_ui/RunUiLinks.h"

#include <glm/vec3.hpp>

namespace game {

class SlideControl : public engine::Cloneable<SlideControl, engine::Behaviour> {
public:
    // Offsets from the rider (world units along z).
    static constexpr float kWaitDistance = -35.0f;
    static constexpr float kRestartDistance = -28.0f;
    static constexpr float kRunDistance = -26.0f;
    static constexpr float kStartStep = 0.07f;
    static constexpr float kRestartStep = 0.09f;
    static constexpr float kOverStep = 0.2f;
    static constexpr float kOverTimerStep = 0.1f;
    static constexpr float kOverTimerEnd = 40.0f;

    HudRiderRef csCharControl;
    engine::Handle<engine::Object> charTrans;  // the rider's object; the slide follows its transform
    engine::Transform* thisTrans = nullptr;
    glm::vec3 thisPos{0.0f};
    float distanceChar = kWaitDistance;
    bool isOver = false;
    float tempTimer = 0.0f;

    // After a run has been reset: back to 35 behind; after a restart from the result panel the
    // slide creeps to 28 behind at once.
    void GameStartReadyMoveFunc();
    void GameRestartMoveFunc();
    // The tap that starts a run: the slide creeps to 26 behind.
    void GameStartMoveFunc();
    // The run has ended: the slide sweeps forward with the theme's sound.
    void GameOverMoveFunc();
    // The run was left from the pause panel: the start approach stops.
    void PauseOverFunc();
    // A death before the continue decision; the slide keeps following.
    void GameOverContinue();

    engine::Sequence GameStartMove();
    engine::Sequence GameRestartMove();
    engine::Sequence GameOverMove();

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    bool CallMethod(std::string_view name) override;

private:
    HudRider* Rider();
    void Place();
};

}  // namespace game
