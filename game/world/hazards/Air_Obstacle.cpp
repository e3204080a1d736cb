/*
 * Flies one reusable object past the rider. Call_Eagle places it, activates it and starts the
 * Flight sequence, which moves it until it is far enough behind and then deactivates it. Flight
 * chooses its ending afresh on each step: after a catch the rider is told that the carry is over,
 * otherwise Passed counts and reports the miss.
 */
#include "game/world/hazards/Air_Obstacle.h"

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/data/ChaManager.h"
#include "game/services/ServiceSettings.h"

namespace game {

// Looks up only what is still empty, so a rider that turns up after Awake is found by a later
// call.
void Air_Obstacle::FindRider() {
    if (!csChar) csChar = FindHazardRider(engine());
    if (!charTrans) {
        if (RiderView* view = csChar.view()) charTrans = view->RiderObject();
    }
}

void Air_Obstacle::Awake() { FindRider(); }

void Air_Obstacle::Start() {
    FindRider();
    object().SetActive(false);
}

void Air_Obstacle::Call_Eagle() {
    FindRider();
    // The old flight stops before setZPos is set anew; two running together would both lower it.
    StopSequence("Flight");
    engine::Engine& e = engine();
    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    const bool tutorialDone = prefs != nullptr && prefs->GetInt("onTutoPrefs_Eagle", 0) != 0;
    if (HazardRider* rider = csChar.get(); rider != nullptr && !rider->IsCallEagleTuto() && !tutorialDone) {
        rider->Tuto_CollEagleOpen();
    }
    if (HazardRider* rider = csChar.get()) rider->Hazard_PlaySound("Eagle_appear");
    if (engine::Object* coin = coinObj.get()) coin->SetActive(true);
    if (engine::Object* warning = warningObj.get()) warning->SetActive(true);

    const engine::Object* model = charTrans.get();
    const glm::vec3 riderPos = model != nullptr ? model->transform().position() : glm::vec3(0.0f);
    setZPos = riderPos.z + kAheadOfRider;
    setPos = glm::vec3(riderPos.x, kFlightHeight, setZPos);
    transform().SetPosition(setPos);
    object().SetActive(true);
    StartSequence("Flight", Flight());
}

void Air_Obstacle::Disable_Eagle() {
    StopSequence("Flight");
    object().SetActive(false);
}

engine::Sequence Air_Obstacle::Flight() {
    for (;;) {
        // The position is taken before setZPos is lowered, so the first step shows the starting
        // point. x and y stay as Call_Eagle set them: the eagle does not follow the rider
        // sideways.
        setPos.z = setZPos;
        setZPos -= kStepPerPhysicsStep;
        transform().SetPosition(setPos);
        const float z = setPos.z;
        RiderView* view = csChar.view();
        if (view != nullptr && view->IsCollEagle()) {
            if (z < view->DeathPos().z - kPassedBehind) {
                if (HazardRider* rider = csChar.get()) rider->CharMove_CollisionBirdEnd();
                object().SetActive(false);
                co_return;
            }
        } else {
            const engine::Object* model = charTrans.get();
            const float riderZ = model != nullptr ? model->transform().position().z : 0.0f;
            if (z < riderZ - kPassedBehind) {
                object().SetActive(false);
                Passed();
                co_return;
            }
        }
        co_await engine::NextPhysicsStep();
    }
}

void Air_Obstacle::Passed() {
    HazardRider* rider = csChar.get();
    if (auto* prefs = engine().TryService<engine::Prefs>()) {
        const int count = prefs->AddToCounter(kPassedCountKey);
        // The count grows even without a rider; with >= a threshold reached that way is still
        // reported on a later pass.
        if (count >= kPassedAchievementCount && rider != nullptr) {
            rider->Hazard_ReportAchievement(service_ids::kEagleAchievement);
        }
    }
    if (rider == nullptr) return;
    const int theme = ChaManager::Instance().Current_Theme_ID;
    // Each pass reports two values: one per theme (theme 2 gives 100002) and one shared by all
    // themes.
    rider->Hazard_QuestTracking(100000 + theme, common::Quest_Action::Passing);
    rider->Hazard_QuestTracking(200000, common::Quest_Action::Passing);
}

// Only the eagle's own parts are remapped; the rider lies outside the cloned object.
void Air_Obstacle::RemapReferences(const engine::CloneMap& map) {
    map.Remap(warningObj);
    map.Remap(coinObj);
}

}  // namespace game
