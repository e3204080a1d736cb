#pragma once
// The wall sensor of an animal: a volume ahead of it that collects the walls and holes inside and
// asks the mover to turn away from them.
#include <cstdint>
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

    // What a tag means to the sensor: the walls and holes it collects, by the way the animal turns
    // from them, and the start line's zone.
    enum class TagKind : std::uint8_t {
        None,
        Middle,     // "NPC_Start", "M_Wall", "M_Wall_NPC", "GoldSpring": away from the wall's side
        Side,       // "S_Wall", "S_Hole", "S_Wall_NPC": towards the strip's middle
        Left,       // "SL_Wall_NPC"
        Right,      // "SR_Wall_NPC"
        Startline,  // "Startline_ChangeVectorZone" (not collected)
    };
    static TagKind KindOf(std::string_view tag);
    // Tags the sensor collects.
    static bool IsWallTag(std::string_view tag) {
        const TagKind k = KindOf(tag);
        return k != TagKind::None && k != TagKind::Startline;
    }

private:
    bool IsOwnAnimal(const engine::Object& o) const;
};

}  // namespace game
