#include "game/world/Wall_Detect.h"

#include <algorithm>
#include <array>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "game/world/NPCMove.h"

namespace game {

bool Wall_Detect::IsWallTag(std::string_view tag) {
    static constexpr std::array<std::string_view, 9> kTags = {"NPC_Start",  "S_Wall",      "M_Wall",
                                                              "S_Hole",     "S_Wall_NPC",  "M_Wall_NPC",
                                                              "SL_Wall_NPC", "SR_Wall_NPC", "GoldSpring"};
    return std::find(kTags.begin(), kTags.end(), tag) != kTags.end();
}

void Wall_Detect::Awake() {
    if (engine::Object* parent = object().parent()) {
        if (NPCMove* m = parent->GetComponent<NPCMove>()) {
            MoveMgr = m->handleAs<NPCMove>();
            m->Wd = handleAs<Wall_Detect>();
        }
    }
}

bool Wall_Detect::IsOwnAnimal(const engine::Object& o) const {
    const engine::Object* root = object().parent();
    if (root == nullptr) return false;
    for (const engine::Object* p = &o; p != nullptr; p = p->parent()) {
        if (p == root) return true;
    }
    return false;
}

bool Wall_Detect::HoldsWalls() const {
    return std::any_of(Closed_Objects.begin(), Closed_Objects.end(), [](const auto& h) { return static_cast<bool>(h); });
}

void Wall_Detect::OnTriggerEnter(engine::Collider& other) {
    engine::Object& o = other.object();
    if (IsOwnAnimal(o)) return;
    const std::string& tag = o.tag();
    if (tag == "Startline_ChangeVectorZone") {
        if (engine().Service<engine::Random>().Range(0, 2) == 0) {
            if (NPCMove* m = MoveMgr.get()) m->Startline_ChangeVector();
        }
        return;
    }
    if (!IsWallTag(tag)) return;
    Closed_Objects.push_back(o.handle());
}

void Wall_Detect::OnTriggerStay(engine::Collider& other) {
    engine::Object& o = other.object();
    if (IsOwnAnimal(o)) return;
    const std::string& tag = o.tag();
    NPCMove* m = MoveMgr.get();
    if (m == nullptr) return;
    if (tag == "NPC_Start" || tag == "M_Wall" || tag == "M_Wall_NPC" || tag == "GoldSpring") {
        m->Avoid_Wall_stay(Closed_Objects, true, 0);
    } else if (tag == "S_Wall" || tag == "S_Hole" || tag == "S_Wall_NPC") {
        m->Avoid_Wall_stay(Closed_Objects, false, 0);
    } else if (tag == "SL_Wall_NPC") {
        m->Avoid_Wall_stay(Closed_Objects, true, 1);
    } else if (tag == "SR_Wall_NPC") {
        m->Avoid_Wall_stay(Closed_Objects, true, 2);
    }
}

void Wall_Detect::OnTriggerExit(engine::Collider& other) {
    engine::Object& o = other.object();
    // The animal's own body and sensors touch this one; they part when it turns, which is no exit.
    if (IsOwnAnimal(o)) return;
    NPCMove* m = MoveMgr.get();
    if (IsWallTag(o.tag())) {
        if (m != nullptr) m->isAvoidWall = false;
        // One entry per enter, so a wall that entered twice (after a reuse) leaves once per exit.
        auto it = std::find_if(Closed_Objects.begin(), Closed_Objects.end(),
                               [&](const auto& h) { return h.get() == &o; });
        if (it != Closed_Objects.end()) Closed_Objects.erase(it);
    }
    std::erase_if(Closed_Objects, [](const auto& h) { return !h; });
    if (m != nullptr && Closed_Objects.empty()) m->isAvoidWall = false;
}

}  // namespace game
