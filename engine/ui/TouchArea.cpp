/*
 * Derives the touch box from its object on each call.
 */
#include "engine/ui/TouchArea.h"

namespace engine::ui {

CanvasRect TouchArea::rect() const {
    return CanvasRectOf(object(), glm::vec2(center.x, center.y), glm::vec2(size.x, size.y));
}

}  // namespace engine::ui
