#pragma once
// The landing marker on "Calculator": when a jump is launched the marker "Jump_Loc" is put on the
// ground where the jump will come down, and while it tracks it follows the character sideways and,
// once the jump falls, moves forward with it.
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;

class JumpCalculator : public engine::Cloneable<JumpCalculator, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "Calculator";
    static constexpr float kMarkerHeight = 0.15f;
    static constexpr float kStepsPerLaunchSpeed = 80.0f;       // ordinary jumps
    static constexpr float kStepsPerLaunchSpeedFever = 48.0f;  // the jump that ends fever

    engine::Handle<CharacterController> csCharCon;
    engine::Handle<engine::Object> JumpLoc;
    glm::vec3 Char_Position{0.0f};
    bool isTracking = false;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    void Set_Jump_Loc();
    void Set_Jump_Loc_Fever();
    void Off_Jump_Loc();

private:
    void Place(float stepsPerLaunchSpeed);
    void FindParts();
};

}  // namespace game
