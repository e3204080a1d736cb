#pragma once
// The eagle. Called by the rider controller after a number of landings, it appears 40 units ahead
// of the rider at the rider's x and at height 5, with its warning mark and the coin it carries, and
// flies towards -z at 0.2 units per physics step. It hides itself once it is 30 units behind the
// rider (a passed eagle, counted), or, when it has caught the rider, 30 units behind the point of
// death (the carry ends there). Hiding it by any means stops the flight.
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/world/hazards/HazardRider.h"

namespace game {

class Air_Obstacle : public engine::Cloneable<Air_Obstacle, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "eagle";
    static constexpr const char* kPassedCountKey = "ADnpc_Count";
    static constexpr int kPassedAchievementCount = 1500;

    HazardRiderRef csChar;
    engine::Handle<engine::Object> charTrans;  // the rider's model
    float setZPos = 0.0f;
    glm::vec3 setPos{0.0f};
    engine::Handle<engine::Object> warningObj;
    engine::Handle<engine::Object> coinObj;

    void Awake() override;
    void Start() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // Sends the eagle (restarting a flight in progress).
    void Call_Eagle();
    // Stops the flight and hides the eagle.
    void Disable_Eagle();

    bool isFlying() const { return IsSequenceRunning("Flight"); }

private:
    engine::Sequence Flight();
    void Passed();
    void FindRider();
};

}  // namespace game
