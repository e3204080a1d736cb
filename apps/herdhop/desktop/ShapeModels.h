#pragma once
// Low-poly models made of primitives for the game's shape names (the world's ShapeLook): animals
// by body type (horse, bovine, cat, elephant, theropod, ...) with legs that swing as they run,
// birds that flap, and props (trees, rocks, posts, coins that spin, springs, bushes). A model
// fills the look's size, centred on its object, facing +z. Unknown names are a plain box.
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/gl/GlRenderer.h"

namespace desktop {

struct LookParams {
    std::string_view shape;
    glm::vec3 size{1.0f};
    engine::ui::Color body;
    engine::ui::Color accent;
    glm::mat4 world{1.0f};  // the object's position, rotation and scale
    float time = 0.0f;      // game seconds, for the motion
    float phase = 0.0f;     // per-object offset so that a herd does not move in step
};

// Appends the model's parts; returns how many.
std::size_t AppendLook(const LookParams& look, std::vector<engine::render::gl::Shape>& out);

}  // namespace desktop
