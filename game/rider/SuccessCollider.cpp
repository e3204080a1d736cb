/*
 * Turns contacts between the landing probe and animals into landings on the rider. OnTriggerEnter
 * only queues collider handles; FixedUpdate takes the earliest one, empties the queue and passes
 * it to Handle, which checks the rider and the height again and then ends in one of EatCharacter,
 * FeverOn or DoJumpNPC. The parts are looked up once in Awake, and a missing rider makes each step
 * do nothing.
 */
#include "game/rider/SuccessCollider.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "game/world/NPCMove.h"
#include "game/world/SpawnManager.h"

namespace game {

bool SuccessCollider::IsPerfect(float animalX, float characterX) {
    return std::fabs(std::fabs(animalX) - std::fabs(characterX)) < CharacterController::kPerfectBand;
}

void SuccessCollider::Awake() {
    engine::Engine& e = engine();
    if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) csCharCon = rider->handleAs<CharacterController>();
    }
    if (engine::Object* spawn = e.Find(SpawnManager::kObjectName)) {
        if (auto* s = spawn->GetComponent<SpawnManager>()) SpawnMgr = s->handleAs<SpawnManager>();
    }
    if (engine::Object* touch = e.Find(CharacterMove::kObjectName)) {
        if (auto* m = touch->GetComponent<CharacterMove>()) charMove = m->handleAs<CharacterMove>();
    }
}

void SuccessCollider::OnDisable() { objs.clear(); }

void SuccessCollider::OnTriggerEnter(engine::Collider& other) {
    if (!other.object().CompareTag("NPC")) return;
    CharacterController* rider = csCharCon.get();
    if (rider == nullptr || rider->isCollNPC) return;
    engine::Transform* c = rider->charTrans();
    if (c == nullptr || c->position().y <= kMinLandingHeight) return;
    objs.push_back(other.handleAs<engine::Collider>());
}

void SuccessCollider::FixedUpdate() {
    if (objs.empty()) return;
    // The handle is copied out before clear(), which destroys the queue's own.
    engine::Handle<engine::Collider> first = objs.front();
    objs.clear();
    // An animal taken back to the pool since it was queued is no longer there to land on.
    engine::Collider* other = first.get();
    if (other == nullptr || !other->registered()) return;
    Handle(*other);
}

void SuccessCollider::Handle(engine::Collider& other) {
    CharacterController* rider = csCharCon.get();
    if (rider == nullptr) return;
    engine::Transform* c = rider->charTrans();
    // Tested again because the rider may have sunk since the contact was queued.
    if (c == nullptr || c->position().y <= kMinLandingHeight) return;
    engine::Object& animal = other.object();
    const float animalX = animal.transform().position().x;
    const float characterX = c->position().x;
    NPCMove* mover = animal.GetComponent<NPCMove>();
    // A non-null info implies a non-null mover, so the danger and coin branches use mover without
    // a check of their own.
    const NPC* info = mover != nullptr ? mover->NPC_Info.get() : nullptr;

    if (info != nullptr && info->IsDanger()) {
        rider->EatCharacter();
        mover->NPC_EatAnim();
        return;
    }
    // No return here: a coin animal pays and then still starts fever or gives a bounce.
    if (info != nullptr && info->IsCoin()) {
        mover->NPC_GetCoin();
        rider->GetCoin(1);
    }
    if (rider->isFeverReady && mover != nullptr) {
        rider->FeverOn(*mover, animal.transform());
        return;
    }
    if (mover != nullptr) {
        mover->NPC_Death();
        mover->NPC_ChaJumpEffect();
    }
    rider->DoJumpNPC(info != nullptr ? info->Npc_id() : 0, IsPerfect(animalX, characterX));
}

}  // namespace game
