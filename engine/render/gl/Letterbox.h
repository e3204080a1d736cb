#pragma once
// The game's picture is 9:16 whatever the window: the largest 9:16 area centred in the drawable,
// with bars on the sides (or above and below). Pointer positions map from window pixels to the
// 720 x 1280 canvas (origin at the centre, y up).
#include <optional>

#include <glm/vec2.hpp>

#include "engine/render/gl/GlRenderer.h"  // Viewport

namespace engine::render::gl {

// The 9:16 area inside a drawable of that size, GL style (origin at the bottom left).
Viewport FitPortrait(int drawableWidth, int drawableHeight);

// A point in window coordinates (origin at the top left, as the window system reports it) to
// canvas units. `windowSize` and `drawableSize` differ on high-density screens. Nullopt when
// the point is on a bar outside the picture (unless `clamp`, which moves it to the nearest edge).
std::optional<glm::vec2> WindowToCanvas(glm::vec2 point, glm::vec2 windowSize, glm::vec2 drawableSize, bool clamp);

// The window size for a screen: height = `screenHeight` (or what fits in the usable height),
// width = height * 9 / 16, truncated.
glm::ivec2 PortraitWindowSize(int usableHeight, int wantedHeight);

}  // namespace engine::render::gl
