#pragma once
// The fever probe, active only during fever: every animal the character runs into pays its coin (if
// it carries one), is knocked away, and counts for the quests.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;
class SpawnManager;

class FeverCollider : public engine::Cloneable<FeverCollider, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "FeverCollider";

    engine::Handle<CharacterController> csCharCon;
    engine::Handle<SpawnManager> SpawnMgr;

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
