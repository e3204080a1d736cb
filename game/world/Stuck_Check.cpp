/*
 * Counts the blocking volumes inside one spawn check point and passes its state on to the spawner.
 * Each blocking enter closes the point with Off_Points; an exit opens it with On_Points only when
 * it brings the count to exactly zero, so of two overlapping blockers both must leave first.
 */
#include "game/world/Stuck_Check.h"

#include <array>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/world/SpawnManager.h"

namespace game {

bool Stuck_Check::IsBlockingTag(std::string_view tag) {
    static constexpr std::array<std::string_view, 9> kTags = {"NPC_Detect", "S_Wall",      "M_Wall",
                                                              "S_Hole",     "S_Wall_NPC",  "M_Wall_NPC",
                                                              "SL_Wall_NPC", "SR_Wall_NPC", "GoldSpring"};
    for (auto t : kTags) {
        if (t == tag) return true;
    }
    return false;
}

// Looked up again only while the handle holds nothing.
SpawnManager* Stuck_Check::Spawner() {
    if (!Spm) {
        if (engine::Object* o = engine().Find("SpawnManager")) {
            if (SpawnManager* s = o->GetComponent<SpawnManager>()) Spm = s->handleAs<SpawnManager>();
        }
    }
    return Spm.get();
}

void Stuck_Check::Start() { Spawner(); }

void Stuck_Check::FixedUpdate() {
    // Exits that follow a Restart can take the count below zero; without this the next enter would
    // not count as one.
    if (obj_count < 0) obj_count = 0;
}

void Stuck_Check::OnTriggerEnter(engine::Collider& other) {
    if (!IsBlockingTag(other.object().tag())) return;
    if (SpawnManager* s = Spawner()) s->Off_Points(transform());
    obj_count += 1;
}

void Stuck_Check::OnTriggerExit(engine::Collider& other) {
    if (!IsBlockingTag(other.object().tag())) return;
    obj_count -= 1;
    if (obj_count == 0) {
        if (SpawnManager* s = Spawner()) s->On_Points(transform());
    }
}

void Stuck_Check::Restart() {
    obj_count = 0;
    if (SpawnManager* s = Spawner()) s->On_Points(transform());
}

}  // namespace game
