/*
 * Fits the 9:16 picture into a drawable and maps pointer positions onto it. WindowToCanvas calls
 * FitPortrait on the drawable size it is given, so pointer and picture agree only when both use
 * the same size.
 */
#include "engine/render/gl/Letterbox.h"

#include <algorithm>
#include <cmath>

#include <glm/vec2.hpp>

#include "engine/ui/Canvas.h"

namespace engine::render::gl {

Viewport FitPortrait(int w, int h) {
    // Zero or negative sizes become 1, which keeps the viewport's sides non-zero for the divisions
    // in WindowToCanvas.
    w = std::max(w, 1);
    h = std::max(h, 1);
    Viewport vp;
    // 9:16 using integer arithmetic: as tall as possible, else as wide as possible.
    if (static_cast<long long>(w) * 16 >= static_cast<long long>(h) * 9) {
        // 1920 x 1080 gives 607 x 1080, with x = 656.
        vp.height = h;
        vp.width = std::max(1, h * 9 / 16);
    } else {
        vp.width = w;
        vp.height = std::max(1, w * 16 / 9);
    }
    vp.x = (w - vp.width) / 2;
    vp.y = (h - vp.height) / 2;
    return vp;
}

std::optional<glm::vec2> WindowToCanvas(glm::vec2 point, glm::vec2 windowSize, glm::vec2 drawableSize, bool clamp) {
    if (windowSize.x <= 0 || windowSize.y <= 0) return std::nullopt;
    const glm::vec2 density = drawableSize / windowSize;
    const auto vp = FitPortrait(static_cast<int>(drawableSize.x), static_cast<int>(drawableSize.y));
    // drawable pixels, origin at the top left
    const glm::vec2 p = point * density;
    // The viewport's y counts up from the bottom but the point's counts down, so this is the upper
    // bar's height.
    const float top = drawableSize.y - static_cast<float>(vp.y + vp.height);
    glm::vec2 rel((p.x - static_cast<float>(vp.x)) / static_cast<float>(vp.width),
                  (p.y - top) / static_cast<float>(vp.height));
    if (rel.x < 0.0f || rel.x > 1.0f || rel.y < 0.0f || rel.y > 1.0f) {
        if (!clamp) return std::nullopt;
        rel = glm::clamp(rel, glm::vec2(0.0f), glm::vec2(1.0f));
    }
    return glm::vec2((rel.x - 0.5f) * engine::ui::kCanvasWidth, (0.5f - rel.y) * engine::ui::kCanvasHeight);
}

glm::ivec2 PortraitWindowSize(int usableHeight, int wantedHeight) {
    // Without a wanted height, a usable 1080 gives 972, and 546 wide.
    int h = wantedHeight > 0 ? wantedHeight : static_cast<int>(std::lround(std::max(usableHeight, 320) * 0.9));
    if (usableHeight > 0) h = std::min(h, usableHeight);
    // Applied last, so 320 wins even over a smaller usable height.
    h = std::max(h, 320);
    return {h * 9 / 16, h};
}

}  // namespace engine::render::gl
