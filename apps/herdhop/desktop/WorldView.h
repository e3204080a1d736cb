#pragma once
// What the GL renderer draws of the game's world, shared by the desktop window and the browser
// page: the camera for scenes without one, the world's looks (baked models where the package has
// them, else models of primitives) and the package's baked models.
#include <filesystem>
#include <vector>

#include "engine/render/gl/GlRenderer.h"

namespace engine {
class Engine;
class Log;
}  // namespace engine

namespace desktop {

// A camera behind and above the object the game's camera follows, for scenes without a camera.
engine::render::gl::CameraView FollowCamera(engine::Engine& engine);

class Juice;

// Appends the shapes of every active look (objects with a mesh of their own are skipped); the
// feel's state (a pressed spring) shapes some of them.
void AddWorldLooks(engine::Engine& engine, const engine::render::gl::GlRenderer& renderer, const Juice& juice,
                   std::vector<engine::render::gl::Shape>& out);

// Loads the package's baked models into the renderer, when they are there (logged either way).
void LoadModels(engine::render::gl::GlRenderer& renderer, const std::filesystem::path& packageDir, engine::Log& log);

}  // namespace desktop
