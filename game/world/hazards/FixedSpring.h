#pragma once
// A gold spring on the strip. The rider's body (tag "Player") touching it is launched again as if
// it had landed on an animal (landing id -15), and the spring plays its launch ("isStart").
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/world/AnimationController.h"
#include "game/world/hazards/HazardRider.h"

namespace game {

class FixedSpring : public engine::Cloneable<FixedSpring, engine::Behaviour> {
public:
    static constexpr int kSpringLaunchId = -15;

    HazardRiderRef charCon;
    engine::Handle<AnimationController> springAnim;  // on the spring's child 0

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void RemapReferences(const engine::CloneMap& map) override;

    // The spring back at rest ("isStart" false).
    void AnimatorInit();

private:
    void Find();
};

}  // namespace game
