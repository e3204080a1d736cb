/*
 * Alpha is clamped when stored, while final alpha, visibility and box are worked out from the
 * object at each call.
 */
#include "engine/ui/Widget.h"

#include <algorithm>

#include "engine/core/Object.h"

namespace engine::ui {

float Clamp01(float v) {
    // The negated test also catches NaN, which std::min would let through.
    if (!(v > 0.0f)) return 0.0f;
    return std::min(v, 1.0f);
}

void Widget::color(const Color& c) { color_ = Color(c.r, c.g, c.b, Clamp01(c.a)); }

void Widget::alpha(float a) { color_.a = Clamp01(a); }

float Widget::finalAlpha() const { return color_.a * InheritedAlpha(object()); }

bool Widget::isVisible() const { return isActiveAndEnabled() && finalAlpha() > 0.0f; }

CanvasRect Widget::rect() const { return CanvasRectOf(object(), glm::vec2(0.0f), glm::vec2(width, height)); }

void Panel::alpha(float a) { alpha_ = Clamp01(a); }

}  // namespace engine::ui
