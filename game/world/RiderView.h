#pragma once
// What the world reads from the rider controller and tells it. The rider's run state is the rider's
// own (game/rider/CharacterController.h); the world sees it only through these accessors. The rider
// controller on "CharacterGroup" derives from this next to engine::Behaviour:
//   class CharacterController : public engine::Cloneable<CharacterController, engine::Behaviour>,
//                               public game::RiderView { ... };
// and the world finds it there with GetComponent<RiderView>() (see FindRider). The world writes
// only the bird-landing mark.
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Object.h"

namespace engine {
class Engine;
}

namespace game {

class RiderView {
public:
    virtual ~RiderView() = default;

    // ---- the rider's run state ----
    // The animals of the start line are ready; animals move only then.
    virtual bool IsGameStart() const = 0;
    // A run is in progress.
    virtual bool IsRun() const = 0;
    // Invincible.
    virtual bool IsInvin() const = 0;
    // An eagle carries the rider off; the animals measure from DeathPos().
    virtual bool IsCollEagle() const = 0;
    // The lion tutorial has been shown in this run.
    virtual bool IsCallLionTuto() const = 0;
    // Where the rider died.
    virtual glm::vec3 DeathPos() const = 0;
    // The rider's object; the world measures from its transform.
    virtual engine::Handle<engine::Object> RiderObject() const = 0;
    engine::Transform* CharTransform() const {
        engine::Object* o = RiderObject().get();
        return o != nullptr ? &o->transform() : nullptr;
    }

    // ---- written by the map strip ----
    // No marked piece or pattern on the strip: an eagle may come.
    virtual void SetSpawnBirdLand(bool mayCome) = 0;

    // ---- operations the world calls ----
    // GameManager.Increased_speed_level: the run's speed-up level, read by the animals every step.
    virtual int Increased_speed_level() const = 0;
    // The spawner has placed the start spread of animals.
    virtual void After_NPC_InitFinish() = 0;
    // The spawner placed a dangerous animal during a run (the lion tutorial).
    virtual void Tuto_LionEatOpen() = 0;

protected:
    RiderView() = default;
    RiderView(const RiderView&) = default;
    RiderView& operator=(const RiderView&) = default;
};

// A non-owning reference to the rider controller that reads as empty once it is destroyed.
using RiderRef = engine::LinkRef<RiderView>;

// The rider controller on the active object "CharacterGroup"; empty when there is none.
RiderRef FindRider(engine::Engine& engine);

}  // namespace game
