#pragma once
// The landing probe under the character. An animal (tag "NPC") entering it while the character is on
// its way down and above height 0.3 is queued; the next physics step handles the first queued animal
// and drops the rest, so at most one landing is booked per step. Handling: a dangerous animal eats
// the rider; a coin animal pays a coin; a fever-ready rider starts fever on the animal; otherwise the
// animal dies under the jump and the rider bounces off it.
#include <deque>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;
class CharacterMove;
class SpawnManager;

class SuccessCollider : public engine::Cloneable<SuccessCollider, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "SuccessCollider";
    static constexpr float kMinLandingHeight = 0.3f;

    engine::Handle<CharacterController> csCharCon;
    engine::Handle<SpawnManager> SpawnMgr;
    engine::Handle<CharacterMove> charMove;
    std::deque<engine::Handle<engine::Collider>> objs;

    void Awake() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // Whether |a| and |b| differ by less than the perfect band.
    static bool IsPerfect(float animalX, float characterX);

private:
    void Handle(engine::Collider& other);
};

}  // namespace game
