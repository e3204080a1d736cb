#pragma once
// What the hazards and pickups of the strip need from the rider controller besides what RiderView
// shows: the eagle's tutorial flag, the deaths and launches they cause, and the end of an eagle
// carry; and the reports a hazard makes (a sound, quest progress, an achievement), which the rider
// passes on to the sound player, the quests and the game service. The rider controller on
// "CharacterGroup" derives from this next to RiderView, so the hazards (part of the world) never
// include the rider's, the shell's or the services' code.
#include <string_view>

#include "common/Tables.h"
#include "engine/core/Component.h"
#include "engine/core/Engine.h"
#include "engine/core/Handle.h"
#include "game/world/RiderView.h"

namespace game {

class HazardRider {
public:
    virtual ~HazardRider() = default;

    // The eagle tutorial has been shown in this run.
    virtual bool IsCallEagleTuto() const = 0;

    // A lion in a bush caught the rider.
    virtual void EatCharacter() = 0;
    // A launch: a fixed spring passes -15 and isPerfect false.
    virtual void DoJumpNPC(int NPC_ID, bool isPerfect) = 0;
    // Opens the eagle tutorial.
    virtual void Tuto_CollEagleOpen() = 0;
    // The eagle has carried a caught rider far enough: the carry stops.
    virtual void CharMove_CollisionBirdEnd() = 0;

    // ---- reports passed on ----
    // Plays the effect sound of that name ("Eagle_appear", ...).
    virtual void Hazard_PlaySound(std::string_view effectSound) = 0;
    // QuestManager.Quest_Tracking(value, action).
    virtual void Hazard_QuestTracking(int value, common::Quest_Action action) = 0;
    // Reports the game-service achievement as complete (progress 100).
    virtual void Hazard_ReportAchievement(std::string_view achievementId) = 0;

protected:
    HazardRider() = default;
    HazardRider(const HazardRider&) = default;
    HazardRider& operator=(const HazardRider&) = default;
};

// The rider controller seen through both of its faces, or empty once it is gone.
class HazardRiderRef {
public:
    HazardRiderRef() = default;
    explicit HazardRiderRef(engine::Component* component) : hazard_(component), view_(component) {
        if (!hazard_ || !view_) {
            hazard_.reset();
            view_.reset();
        }
    }
    HazardRider* get() const { return hazard_.get(); }
    HazardRider* operator->() const { return get(); }
    RiderView* view() const { return view_.get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    engine::LinkRef<HazardRider> hazard_;
    engine::LinkRef<RiderView> view_;
};

// The rider controller on the active object "CharacterGroup"; empty when there is none.
inline HazardRiderRef FindHazardRider(engine::Engine& engine) {
    engine::Object* group = engine.Find("CharacterGroup");
    if (group == nullptr) return {};
    for (const auto& c : group->components()) {
        if (dynamic_cast<HazardRider*>(c.get()) != nullptr) return HazardRiderRef(c.get());
    }
    return {};
}

}  // namespace game
