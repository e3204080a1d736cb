/*
 * Copies the target's z to this object each physics step, keeping x and y; without a target it
 * stays put.
 */
#include "game/rider/TerrainFollow.h"

#include <glm/vec3.hpp>

#include "engine/core/Object.h"

namespace game {

void TerrainFollow::FixedUpdate() {
    const engine::Object* t = target.get();
    if (t == nullptr) return;
    glm::vec3 p = transform().position();
    p.z = t->transform().position().z;
    transform().SetPosition(p);
}

}  // namespace game
