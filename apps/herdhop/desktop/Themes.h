#pragma once
// The light and air of each theme's strip, from the theme records' <Look>; anything that is not a
// theme gets a neutral day.
#include "engine/core/Engine.h"
#include "engine/render/gl/GlRenderer.h"

namespace desktop {

engine::render::gl::Environment EnvironmentForTheme(engine::Engine& e, int theme);

}  // namespace desktop
