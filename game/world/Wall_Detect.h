#pragma once
// The wall sensor of an animal: a volume ahead of it that collects the walls and holes inside and
// asks the mover to turn away from them.
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine {
class Collider;
}

namespace game {

class NPCMove;

class Wall_Detect : public engine::Cloneable<Wall_Detect, engine::Behaviour> {
public:
    engine::Handle<NPCMove> MoveMgr;
    std::vector<engine::Handle<engine::Object>> Closed_Objects;  // walls and holes inside

    void Awake() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerStay(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    // Holds at least one wall or hole.
    bool HoldsWalls() const;
    // Tags the sensor collects.
    static bool IsWallTag(std::string_view tag);

private:
    bool IsOwnAnimal(const engine::Object& o) const;
};

}  // namespace game
