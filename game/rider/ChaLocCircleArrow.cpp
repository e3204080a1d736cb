/*
 * Adds a fixed yaw in FixedUpdate, by physics steps, not frames.
 */
#include "game/rider/ChaLocCircleArrow.h"

#include <glm/vec3.hpp>

namespace game {

void ChaLocCircleArrow::FixedUpdate() { transform().Rotate(glm::vec3(0.0f, angleSpeed, 0.0f)); }

}  // namespace game
