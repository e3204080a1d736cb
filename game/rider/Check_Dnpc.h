#pragma once
// The passing probe beside the character: counts the dangerous animals the rider passes (for the
// quests and an achievement) and starts and ends the wind push when the rider enters and leaves a
// wind zone.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;
class CharacterMove;

class Check_Dnpc : public engine::Cloneable<Check_Dnpc, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "Check_Dnpc";
    static constexpr const char* kPassedCountKey = "GDnpc_Count";
    static constexpr int kPassedAchievementCount = 1500;

    engine::Handle<CharacterController> charCon;
    engine::Handle<CharacterMove> charMove;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace game
