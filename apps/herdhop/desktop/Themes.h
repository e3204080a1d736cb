#pragma once
// The light and air of each theme's strip: 1 Savanna's warm gold, 2 Jungle's green haze,
// 3 Glacier's cold blue, 4 Volcano's dark red; anything else a neutral day.
#include "engine/render/gl/GlRenderer.h"

namespace desktop {

engine::render::gl::Environment EnvironmentForTheme(int theme);

}  // namespace desktop
