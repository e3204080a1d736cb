/*
 * Picks the nearest NPC inside its trigger as the glide target. The trigger events only maintain
 * checkNPCList; FixedUpdate prunes it, searches it, moves the highlight and publishes the result
 * to the rider through targetNpcPos and isMoveToEnable. colorTempNPC remembers which object was
 * painted last, so that Restore can undo it. Enabling and disabling the component both empty the
 * list and withdraw the offer.
 */
#include "game/rider/CircleNPCCheck.h"

#include <glm/geometric.hpp>

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "game/rider/CharacterController.h"
#include "game/world/NPCMove.h"
#include "game/world/ShapeLook.h"

namespace game {

void CircleNPCCheck::SetBodyColor(engine::Object& animal, bool highlighted) {
    engine::Transform* body = animal.transform().Find("Body");
    if (body == nullptr) return;
    // The body's skinned mesh sits on its child 0; a body drawn as one shape carries the look itself.
    engine::Object* meshObject = body->childCount() > 0 ? &body->GetChild(0)->object() : &body->object();
    const engine::render::Color c = highlighted ? engine::render::Color(1.0f, 0.0f, 0.0f, 1.0f)
                                                : engine::render::Color(180.0f / 255.0f, 180.0f / 255.0f,
                                                                        180.0f / 255.0f, 1.0f);
    // The mesh colour and the shape's accent are set independently, so a body with only one of the
    // two components is still painted.
    if (auto* mesh = meshObject->GetComponent<engine::render::MeshRenderer>()) mesh->color = c;
    if (auto* look = meshObject->GetComponent<ShapeLook>()) look->accent = glm::vec4(c.r, c.g, c.b, c.a);
}

void CircleNPCCheck::Awake() {
    if (engine::Object* group = engine().Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) {
            csCharCon = rider->handleAs<CharacterController>();
            character = rider->character;
        }
    }
    colorTempNPC = character;
}

void CircleNPCCheck::Restore() {
    if (engine::Object* last = colorTempNPC.get()) SetBodyColor(*last, false);
}

void CircleNPCCheck::OnEnable() {
    if (CharacterController* rider = csCharCon.get()) rider->isMoveToEnable = false;
    checkNPCList.clear();
}

void CircleNPCCheck::OnDisable() {
    if (CharacterController* rider = csCharCon.get()) rider->isMoveToEnable = false;
    checkNPCList.clear();
    // Without this the last highlighted animal would stay red after the glide.
    Restore();
}

void CircleNPCCheck::OnTriggerEnter(engine::Collider& other) {
    if (!other.object().CompareTag("NPC")) return;
    const NPCMove* mover = other.object().GetComponent<NPCMove>();
    // An animal already dying is not taken in; an NPC without a mover is.
    if (mover != nullptr && mover->isDeath) return;
    checkNPCList.push_back(other.object().handle());
}

void CircleNPCCheck::OnTriggerExit(engine::Collider& other) {
    if (!other.object().CompareTag("NPC")) return;
    RemoveObjAfterJump(other.object());
}

// Matches by object identity. An object that isn't in the list leaves it unchanged, so a call for
// one already removed does no harm.
void CircleNPCCheck::RemoveObjAfterJump(engine::Object& obj) {
    auto it = std::find_if(checkNPCList.begin(), checkNPCList.end(),
                           [&](const engine::Handle<engine::Object>& h) { return h.get() == &obj; });
    if (it != checkNPCList.end()) checkNPCList.erase(it);
}

void CircleNPCCheck::FixedUpdate() {
    CharacterController* rider = csCharCon.get();
    // Once the flight to the target has begun the choice is frozen: list, highlight and target
    // position stay as they are.
    if (rider == nullptr || rider->isMoveToNPC) return;
    // Has to come before the search, which dereferences each entry without a null test.
    std::erase_if(checkNPCList, [](const engine::Handle<engine::Object>& h) { return !h; });
    if (checkNPCList.empty()) {
        Restore();
        rider->isMoveToEnable = false;
        return;
    }
    const glm::vec3 here = transform().position();
    checkListNum = 0;
    // Entry 0 seeds the search, which is why the empty list returned above. The strict comparison
    // keeps the earlier entry on a tie: distances 5, 3, 3 choose index 1.
    checkNpcDistance = glm::distance(here, checkNPCList[0]->transform().position());
    for (std::size_t i = 1; i < checkNPCList.size(); ++i) {
        tempNpcDistance = glm::distance(here, checkNPCList[i]->transform().position());
        if (tempNpcDistance < checkNpcDistance) {
            checkNpcDistance = tempNpcDistance;
            checkListNum = static_cast<int>(i);
        }
    }
    engine::Object* chosen = checkNPCList[static_cast<std::size_t>(checkListNum)].get();
    // Has to run before colorTempNPC is overwritten below, or the previous animal could no longer
    // be found and would stay red.
    if (colorTempNPC.get() != chosen) Restore();
    targetNPC = chosen->handle();
    SetBodyColor(*chosen, true);
    colorTempNPC = targetNPC;
    if (chosen->activeInHierarchy()) {
        const glm::vec3 p = chosen->transform().position();
        // The height is fixed at 2 whatever the animal's own, and the point lies 1 further along
        // z: an animal at (4, 0, 60) gives (4, 2, 61).
        rider->targetNpcPos = glm::vec3(p.x, 2.0f, p.z + 1.0f);
        rider->isMoveToEnable = true;
    } else {
        engine().log().Info("targetNPC active false");
        SetBodyColor(*chosen, false);
        targetNPC.reset();
        rider->isMoveToEnable = false;
    }
}

}  // namespace game
