/*
 * Sorts what enters its trigger by tag: a wind zone is passed to CharacterMove, which sets or
 * clears the rider's wind flag, and a dangerous animal goes to the stored counter and the quests.
 * Start looks up both handles once; while charMove is empty, wind contacts do nothing but animals
 * still count.
 */
#include "game/rider/Check_Dnpc.h"

#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Prefs.h"
#include "game/progress/QuestManager.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "game/world/NPCMove.h"

namespace game {

void Check_Dnpc::Start() {
    engine::Engine& e = engine();
    if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) charCon = rider->handleAs<CharacterController>();
    }
    if (engine::Object* touch = e.Find(CharacterMove::kObjectName)) {
        if (auto* m = touch->GetComponent<CharacterMove>()) charMove = m->handleAs<CharacterMove>();
    }
}

void Check_Dnpc::OnTriggerEnter(engine::Collider& other) {
    engine::Object& o = other.object();
    if (o.CompareTag("WindEffect")) {
        if (CharacterMove* move = charMove.get()) move->WindEffect();
        return;
    }
    if (!o.CompareTag("NPC")) return;
    const NPCMove* mover = o.GetComponent<NPCMove>();
    const NPC* info = mover != nullptr ? mover->NPC_Info.get() : nullptr;
    // Past this line info is non-null and dangerous; an NPC without a mover or without info is
    // ignored.
    if (info == nullptr || !info->IsDanger()) return;
    engine::Engine& e = engine();
    if (auto* prefs = e.TryService<engine::Prefs>()) {
        const int count = prefs->AddToCounter(kPassedCountKey);
        // Tests for at least 1500 rather than exactly 1500, so each later pass reports full
        // progress again.
        if (count >= kPassedAchievementCount) {
            PlatformServices::Of(e).Game().ReportProgress(std::string(service_ids::kDangerousAnimalAchievement),
                                                          100.0, {});
        }
    }
    QuestManager& quests = QuestManager::Instance();
    // Each pass is tracked twice, under one id shared by all dangerous animals and under the
    // animal's own. Neither depends on Prefs being there.
    quests.Quest_Tracking(100000, Quest_Action::Passing);
    quests.Quest_Tracking(info->Npc_id(), Quest_Action::Passing);
}

void Check_Dnpc::OnTriggerExit(engine::Collider& other) {
    if (!other.object().CompareTag("WindEffect")) return;
    if (CharacterMove* move = charMove.get()) move->WindEffectOff();
}

}  // namespace game
