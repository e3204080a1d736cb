/*
 * Handles each NPC-tagged object the character runs into: it pays a carried coin, triggers the
 * animal's jump and fever reactions, tells the rider and records a Fever_Hit. Awake looks up the
 * rider once, and without it contacts are ignored.
 */
#include "game/rider/FeverCollider.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/progress/QuestManager.h"
#include "game/rider/CharacterController.h"
#include "game/world/NPCMove.h"
#include "game/world/SpawnManager.h"

namespace game {

void FeverCollider::Awake() {
    engine::Engine& e = engine();
    if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) csCharCon = rider->handleAs<CharacterController>();
    }
    if (engine::Object* spawn = e.Find(SpawnManager::kObjectName)) {
        if (auto* s = spawn->GetComponent<SpawnManager>()) SpawnMgr = s->handleAs<SpawnManager>();
    }
}

void FeverCollider::OnTriggerEnter(engine::Collider& other) {
    if (!other.object().CompareTag("NPC")) return;
    CharacterController* rider = csCharCon.get();
    NPCMove* mover = other.object().GetComponent<NPCMove>();
    // Both are needed for the reactions, so if either is absent the hit isn't tracked for quests.
    if (rider == nullptr || mover == nullptr) return;
    const NPC* info = mover->NPC_Info.get();
    if (info != nullptr && info->IsCoin()) {
        mover->NPC_GetCoin();
        rider->GetCoin(1);
    }
    mover->NPC_ChaJumpEffect();
    mover->NPC_CollFever();
    rider->FeverOn_NPCColl();
    // A mover without info still counts as a hit, but pays no coin and is tracked under id 0.
    QuestManager::Instance().Quest_Tracking(info != nullptr ? info->Npc_id() : 0, Quest_Action::Fever_Hit);
}

}  // namespace game
