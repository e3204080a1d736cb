#pragma once
// What the GL renderer needs from the game's world in every frame, shared by the desktop window
// and the browser page: the camera for scenes without one, and the world's looks (animals,
// props, hazards) as models of primitives.
#include <vector>

#include "engine/render/gl/GlRenderer.h"

namespace engine {
class Engine;
}

namespace desktop {

// A camera behind and above the object the game's camera follows, for scenes without a camera.
engine::render::gl::CameraView FollowCamera(engine::Engine& engine);

// Appends the shapes of every active look (objects with a model of their own are skipped).
void AddWorldLooks(engine::Engine& engine, std::vector<engine::render::gl::Shape>& out);

}  // namespace desktop
