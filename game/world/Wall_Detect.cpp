/*
 * Sorts what touches an animal's wall sensor by tag, keeps a handle for each wall or hole inside,
 * and steers the mover. Enter fills Closed_Objects, stay passes the whole list to Avoid_Wall_stay
 * with arguments chosen by the tag, and exit removes one entry and clears isAvoidWall. Parts of
 * the animal itself are skipped in all three callbacks, and the start line's zone is acted on at
 * entry without being collected.
 */
#include "game/world/Wall_Detect.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Random.h"
#include "game/world/NPCMove.h"

namespace game {

// The names are exact and case-sensitive, and a new tag must go under the case of its own length
// or it falls to None: "S_Wall" has 6 characters, "SL_Wall_NPC" 11.
Wall_Detect::TagKind Wall_Detect::KindOf(std::string_view tag) {
    // Asked for every volume in the sensor on every step: the length picks the few names to compare.
    switch (tag.size()) {
        case 6:
            if (tag == "M_Wall") return TagKind::Middle;
            if (tag == "S_Wall" || tag == "S_Hole") return TagKind::Side;
            return TagKind::None;
        case 9:
            return tag == "NPC_Start" ? TagKind::Middle : TagKind::None;
        case 10:
            if (tag == "M_Wall_NPC" || tag == "GoldSpring") return TagKind::Middle;
            if (tag == "S_Wall_NPC") return TagKind::Side;
            return TagKind::None;
        case 11:
            if (tag == "SL_Wall_NPC") return TagKind::Left;
            if (tag == "SR_Wall_NPC") return TagKind::Right;
            return TagKind::None;
        case 26:
            return tag == "Startline_ChangeVectorZone" ? TagKind::Startline : TagKind::None;
        default:
            return TagKind::None;
    }
}

void Wall_Detect::Awake() {
    if (engine::Object* parent = object().parent()) {
        if (NPCMove* m = parent->GetComponent<NPCMove>()) {
            // Both sides are linked here, so the sensor has to sit directly under the object that
            // carries the mover.
            MoveMgr = m->handleAs<NPCMove>();
            m->Wd = handleAs<Wall_Detect>();
        }
    }
}

bool Wall_Detect::IsOwnAnimal(const engine::Object& o) const {
    const engine::Object* root = object().parent();
    if (root == nullptr) return false;
    // Walks up from the touched object, so a nested part counts as well as the root.
    for (const engine::Object* p = &o; p != nullptr; p = p->parent()) {
        if (p == root) return true;
    }
    return false;
}

bool Wall_Detect::HoldsWalls() const {
    // A handle that no longer resolves tests false, so leftovers do not count as walls.
    return std::any_of(Closed_Objects.begin(), Closed_Objects.end(), [](const auto& h) { return static_cast<bool>(h); });
}

void Wall_Detect::OnTriggerEnter(engine::Collider& other) {
    engine::Object& o = other.object();
    if (IsOwnAnimal(o)) return;
    const TagKind kind = KindOf(o.tag());
    if (kind == TagKind::Startline) {
        if (engine().Service<engine::Random>().Range(0, 2) == 0) {
            if (NPCMove* m = MoveMgr.get()) m->Startline_ChangeVector();
        }
        return;
    }
    if (kind == TagKind::None) return;
    Closed_Objects.push_back(o.handle());
}

void Wall_Detect::OnTriggerStay(engine::Collider& other) {
    engine::Object& o = other.object();
    if (IsOwnAnimal(o)) return;
    NPCMove* m = MoveMgr.get();
    if (m == nullptr) return;
    switch (KindOf(o.tag())) {
        case TagKind::Middle:
            // The last argument is 0 for plain walls, 1 for SL_Wall_NPC and 2 for SR_Wall_NPC; the
            // flag is false just for the Side tags.
            m->Avoid_Wall_stay(Closed_Objects, true, 0);
            break;
        case TagKind::Side:
            m->Avoid_Wall_stay(Closed_Objects, false, 0);
            break;
        case TagKind::Left:
            m->Avoid_Wall_stay(Closed_Objects, true, 1);
            break;
        case TagKind::Right:
            m->Avoid_Wall_stay(Closed_Objects, true, 2);
            break;
        case TagKind::None:
        case TagKind::Startline:
            break;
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
    // Handles that hold nothing are dropped here, so that the empty test below counts live walls
    // only.
    std::erase_if(Closed_Objects, [](const auto& h) { return !h; });
    if (m != nullptr && Closed_Objects.empty()) m->isAvoidWall = false;
}

}  // namespace game
