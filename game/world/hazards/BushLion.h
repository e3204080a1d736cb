#pragma once
// A bush that hides a lion. When the rider's crash probe (tag "Player_Fail") enters the bush, the
// lion (the bush's child 1) leaps out and eats the rider, unless the rider is invincible; the lion
// hides again a quarter of a second later.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/world/AnimationController.h"
#include "game/world/hazards/HazardRider.h"

namespace game {

class BushLion : public engine::Cloneable<BushLion, engine::Behaviour> {
public:
    HazardRiderRef charCon;
    engine::Handle<engine::Object> lionObj;
    engine::Handle<AnimationController> lionAnim;  // with the boolean "isCatch"

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void RemapReferences(const engine::CloneMap& map) override;
    bool CallMethod(std::string_view name) override;

    void HideLion();
};

}  // namespace game
