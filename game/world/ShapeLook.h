#pragma once
// How an object is drawn: a simple shape of a size and colours. The world's content gives every
// animal kind, hazard and prop one, so that a renderer can tell them apart.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <string>
#include <utility>

#include "engine/core/Component.h"

namespace game {

class ShapeLook : public engine::Cloneable<ShapeLook, engine::Component> {
public:
    ShapeLook() = default;
    ShapeLook(std::string shapeName, const glm::vec3& sizeValue, const glm::vec4& colorValue,
              const glm::vec4& accentValue = glm::vec4(0.2f, 0.2f, 0.2f, 1.0f))
        : shape(std::move(shapeName)), size(sizeValue), color(colorValue), accent(accentValue) {}

    std::string shape = "box";  // "box", "sphere", "cylinder", or an animal's body type
    glm::vec3 size{1.0f};       // full extents in local space, centred on the object
    glm::vec4 color{1.0f};      // RGBA, 0..1
    glm::vec4 accent{0.2f, 0.2f, 0.2f, 1.0f};
    // The name of a baked model that shows it, when it has one of its own ("npc_101"); else the
    // renderer looks for a model named like the shape.
    std::string model;
    // A turn of the look alone about the object's own up axis, in degrees (0 to 360), drawn on top
    // of the object's pose: a motion only the eye sees (a coin's spin where no volume could tell
    // it), which moves nothing in the simulation.
    float spinDegrees = 0.0f;
};

}  // namespace game
