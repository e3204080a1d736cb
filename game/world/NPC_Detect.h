#pragma once
// The neighbour sensor of an animal: reports other animals' sensors, the rider's landing marker and
// the start area to the animal's mover.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {
class Collider;
}

namespace game {

class NPCMove;

class NPC_Detect : public engine::Cloneable<NPC_Detect, engine::Behaviour> {
public:
    bool Loc_Checked = false;  // not used further
    engine::Handle<NPCMove> MoveMgr;

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

private:
    bool IsOwnAnimal(const engine::Object& o) const;
};

}  // namespace game
