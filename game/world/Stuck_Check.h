#pragma once
// On each spawn check point: blocks the point while something that must not have an animal dropped
// on it (another animal's sensor, a wall, a hole, a gold spring) is inside.
#include <string_view>

#include "engine/core/Component.h"

namespace engine {
class Collider;
}

namespace game {

class SpawnManager;

class Stuck_Check : public engine::Cloneable<Stuck_Check, engine::Behaviour> {
public:
    engine::Handle<SpawnManager> Spm;
    int obj_count = 0;

    void Start() override;
    void FixedUpdate() override;
    void OnTriggerEnter(engine::Collider& other) override;
    void OnTriggerExit(engine::Collider& other) override;

    // Nothing inside; the point is free.
    void Restart();

    // Whether an object with this tag blocks a check point.
    static bool IsBlockingTag(std::string_view tag);

private:
    SpawnManager* Spawner();
};

}  // namespace game
