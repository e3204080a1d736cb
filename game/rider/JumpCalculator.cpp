/*
 * Finds the rider and the marker by name, then moves the marker over the ground. Place predicts
 * the landing point at launch, and FixedUpdate adjusts it on each step until Off_Jump_Loc ends the
 * tracking. Both handles are resolved anew at each use, so an empty one makes the call skip its
 * move.
 */
#include "game/rider/JumpCalculator.h"

#include "engine/core/Engine.h"
#include "game/rider/CharacterController.h"

namespace game {

void JumpCalculator::FindParts() {
    engine::Engine& e = engine();
    if (!csCharCon) {
        if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
            if (auto* rider = group->GetComponent<CharacterController>()) {
                csCharCon = rider->handleAs<CharacterController>();
            }
        }
    }
    if (!JumpLoc) {
        if (engine::Object* marker = e.Find("Jump_Loc")) JumpLoc = marker->handle();
    }
}

void JumpCalculator::Awake() { FindParts(); }

void JumpCalculator::Start() {
    // The marker may not exist yet when Awake runs, so the lookup is repeated here; a handle that
    // is already filled is kept.
    FindParts();
    if (engine::Object* marker = JumpLoc.get()) marker->SetActive(false);
}

void JumpCalculator::Place(float stepsPerLaunchSpeed) {
    CharacterController* rider = csCharCon.get();
    engine::Object* marker = JumpLoc.get();
    if (rider == nullptr || marker == nullptr) return;
    engine::Transform* c = rider->charTrans();
    if (c == nullptr) return;
    marker->SetActive(true);
    isTracking = true;
    const glm::vec3 p = c->position();
    // With a forward speed of 0.2 and a gravity of 1, 80 steps put the marker 16 units ahead of
    // the rider and 48 steps put it 9.6 ahead.
    marker->transform().SetPosition(glm::vec3(
        p.x, kMarkerHeight, p.z + rider->moveSpeed_forward.get() * stepsPerLaunchSpeed * rider->gravity.get()));
}

void JumpCalculator::Set_Jump_Loc() { Place(kStepsPerLaunchSpeed); }

void JumpCalculator::Set_Jump_Loc_Fever() { Place(kStepsPerLaunchSpeedFever); }

void JumpCalculator::Off_Jump_Loc() {
    if (engine::Object* marker = JumpLoc.get()) marker->SetActive(false);
    isTracking = false;
}

void JumpCalculator::FixedUpdate() {
    if (!isTracking) return;
    CharacterController* rider = csCharCon.get();
    engine::Object* marker = JumpLoc.get();
    if (rider == nullptr || marker == nullptr) return;
    engine::Transform* c = rider->charTrans();
    if (c == nullptr) return;
    glm::vec3 p = marker->transform().position();
    // Only x and z change here, so the marker keeps the height that Place gave it.
    p.x = c->position().x;
    if (rider->direction >= CharacterController::kFalling) p.z += rider->moveSpeed_forward.get() * rider->gravity.get();
    marker->transform().SetPosition(p);
}

}  // namespace game
