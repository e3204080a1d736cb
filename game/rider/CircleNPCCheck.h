#pragma once
// The glide-target probe, active only during a glide: it keeps the animals inside it, highlights the
// one nearest to it in red and offers it to the rider as the target of the flight that ends the
// glide.
#include <vector>

#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;

class CircleNPCCheck : public engine::Cloneable<CircleNPCCheck, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "CircleCheck";

    engine::Handle<CharacterController> csCharCon;
    engine::Handle<engine::Object> character;
    engine::Transform* thisTrans() { return &transform(); }
    std::vector<engine::Handle<engine::Object>> checkNPCList;
    engine::Handle<engine::Object> targetNPC;
    engine::Handle<engine::Object> colorTempNPC;
    float tempNpcDistance = 0.0f;
    float checkNpcDistance = 0.0f;
    int checkListNum = 0;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    void RemoveObjAfterJump(engine::Object& obj);

    // Colour of a highlighted animal and of one restored.
    static void SetBodyColor(engine::Object& animal, bool highlighted);

private:
    void Restore();
};

}  // namespace game
