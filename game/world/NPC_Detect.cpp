/*
 * Sorts the contacts of an animal's neighbour sensor by tag and passes them to the mover on the
 * parent object, which Awake looks up once. Without a mover the contacts are dropped.
 */
#include "game/world/NPC_Detect.h"

#include "engine/physics/Collider.h"
#include "game/world/NPCMove.h"

namespace game {

void NPC_Detect::Awake() {
    if (engine::Object* parent = object().parent()) {
        if (NPCMove* m = parent->GetComponent<NPCMove>()) MoveMgr = m->handleAs<NPCMove>();
    }
}

// The sensor box encloses the animal's own body, so without this test an animal would react to
// itself.
bool NPC_Detect::IsOwnAnimal(const engine::Object& o) const { return &o == object().parent(); }

void NPC_Detect::OnTriggerEnter(engine::Collider& other) {
    NPCMove* m = MoveMgr.get();
    engine::Object& o = other.object();
    if (m == nullptr || IsOwnAnimal(o) || o.CompareTag("Player")) return;
    if (o.CompareTag("NPC")) {
        // Fever silences only this report; the start area below still gets through.
        if (!m->isFever) m->Check_Direction(o);
    } else if (o.CompareTag("NPC_StartSpawn")) {
        m->NPC_Start_Coll();
    }
}

void NPC_Detect::OnTriggerStay(engine::Collider& other) {
    NPCMove* m = MoveMgr.get();
    engine::Object& o = other.object();
    if (m == nullptr || IsOwnAnimal(o)) return;
    if (o.CompareTag("Jump_Loc")) {
        m->Is_Loc_In(o);
    } else if (o.CompareTag("NPC_Detect")) {
        m->Change_Speed(o);
    }
}

void NPC_Detect::OnTriggerExit(engine::Collider& other) {
    NPCMove* m = MoveMgr.get();
    engine::Object& o = other.object();
    if (m == nullptr || IsOwnAnimal(o)) return;
    if (o.CompareTag("NPC")) {
        m->Out_Object(o);
    } else if (o.CompareTag("Jump_Loc")) {
        m->Is_Loc_out();
    }
}

}  // namespace game
