#pragma once
// What the world reads from the rider controller and tells it. The rider controller on
// "CharacterGroup" derives from this next to engine::Behaviour:
//   class CharacterController : public engine::Cloneable<CharacterController, engine::Behaviour>,
//                               public game::RiderView { ... };
// and the world finds it there with GetComponent<RiderView>() (see FindRider). The flags are the
// controller's own fields; the world reads them and writes only isSpawnBirdLand.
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

    // ---- run state (written by the rider) ----
    bool isGameStart = false;     // the animals of the start line are ready; animals move only then
    bool isRun = false;           // a run is in progress
    bool isGameOver = false;      // the run has ended for good
    bool isOver = false;          // dead, the death sequence is running
    bool isFeverOn = false;       // fever is running
    bool isInvin = false;         // invincible
    bool isCollEagle = false;     // an eagle carries the rider off; the animals measure from deathPos
    bool isCallLionTuto = false;  // the lion tutorial has been shown in this run
    glm::vec3 deathPos{0.0f};     // where the rider died

    // The rider's object (its transform is the controller's charTrans); the world measures from it.
    engine::Handle<engine::Object> character;
    engine::Transform* CharTransform() const {
        engine::Object* o = character.get();
        return o != nullptr ? &o->transform() : nullptr;
    }

    // ---- written by the map strip ----
    bool isSpawnBirdLand = false;  // no marked piece or pattern on the strip: an eagle may come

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
class RiderRef {
public:
    RiderRef() = default;
    explicit RiderRef(engine::Component* component)
        : handle_(component != nullptr ? component->handle() : engine::Handle<engine::Component>()),
          view_(dynamic_cast<RiderView*>(component)) {
        if (view_ == nullptr) handle_.reset();
    }
    RiderView* get() const { return handle_ ? view_ : nullptr; }
    RiderView* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    engine::Handle<engine::Component> handle_;
    RiderView* view_ = nullptr;
};

// The rider controller on the active object "CharacterGroup"; empty when there is none.
RiderRef FindRider(engine::Engine& engine);

}  // namespace game
