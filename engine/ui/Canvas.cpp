/*
 * Places UI objects on the virtual canvas and works out the alpha and panel depth they inherit. No
 * result is kept here: a query walks the parent chain anew, so its answer holds until a transform,
 * scroll offset, panel or widget on that chain changes. Component kinds come from KindOf, whose
 * bits make the static_casts valid.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include <glm/common.hpp>

#include "engine/core/Object.h"
#include "engine/ui/Kinds.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

bool CanvasRect::Contains(glm::vec2 p) const {
    const glm::vec2 lo = min();
    const glm::vec2 hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y;
}

float CanvasFitScale(glm::vec2 windowSize) {
    // The negated test also catches NaN; returning 1 keeps WindowToCanvas from dividing by zero.
    if (!(windowSize.x > 0.0f) || !(windowSize.y > 0.0f)) return 1.0f;
    // The smaller ratio fits both axes: a 1440 x 1280 window gives min(2, 1) = 1, leaving bars at
    // the sides.
    return std::min(windowSize.x / kCanvasWidth, windowSize.y / kCanvasHeight);
}

glm::vec2 WindowToCanvas(glm::vec2 pixel, glm::vec2 windowSize) {
    const float s = CanvasFitScale(windowSize);
    return {(pixel.x - windowSize.x * 0.5f) / s, (windowSize.y * 0.5f - pixel.y) / s};
}

namespace {

// Applies `o` and its parents, root first. A scroll view's offset moves what is under it, not
// the scroll view itself.
void Accumulate(const Object& o, bool isTarget, CanvasTransform& t) {
    if (const Object* p = o.parent()) Accumulate(*p, false, t);
    const Transform& tr = o.transform();
    // The scale is still the parents' product here, so this must come before the next line: a
    // parent at 100 with scale 2 puts a child at local 10 on 100 + 2 * 10 = 120.
    t.position += t.scale * glm::vec2(tr.localPosition().x, tr.localPosition().y);
    t.scale *= glm::vec2(tr.localScale().x, tr.localScale().y);
    if (!isTarget) {
        for (const auto& c : o.components()) {
            if ((KindOf(*c) & kScrollView) != 0) {
                t.position += t.scale * static_cast<const ScrollView*>(c.get())->offset();
                break;
            }
        }
    }
}

const Widget* FirstEnabledWidget(const Object& o) {
    for (const auto& c : o.components()) {
        if ((KindOf(*c) & kWidget) != 0 && c->enabled()) return static_cast<const Widget*>(c.get());
    }
    return nullptr;
}

float PanelAlphaOn(const Object& o) {
    float a = 1.0f;
    for (const auto& c : o.components()) {
        if ((KindOf(*c) & kPanel) != 0 && c->enabled()) a *= static_cast<const Panel*>(c.get())->alpha();
    }
    return a;
}

}  // namespace

CanvasTransform CanvasTransformOf(const Object& object) {
    CanvasTransform t;
    Accumulate(object, true, t);
    return t;
}

CanvasRect CanvasRectOf(const Object& object, glm::vec2 localCenter, glm::vec2 size) {
    const CanvasTransform t = CanvasTransformOf(object);
    // A negative scale mirrors the object; without abs the size would be negative and Contains
    // would reject every point.
    return {t.position + t.scale * localCenter, glm::abs(t.scale * size)};
}

float InheritedAlpha(const Object& object) {
    float a = PanelAlphaOn(object);
    for (const Object* p = object.parent(); p != nullptr; p = p->parent()) {
        // Panels and the first enabled widget of a parent multiply: a panel at 0.5 beside a widget
        // at 0.5 gives 0.25.
        a *= PanelAlphaOn(*p);
        if (const Widget* w = FirstEnabledWidget(*p)) a *= w->alpha();
    }
    return a;
}

float ObjectAlpha(const Object& object) {
    float a = InheritedAlpha(object);
    if (const Widget* w = FirstEnabledWidget(object)) a *= w->alpha();
    return a;
}

int PanelDepthOf(const Object& object) {
    for (const Object* o = &object; o != nullptr; o = o->parent()) {
        for (const auto& c : o->components()) {
            if ((KindOf(*c) & kPanel) != 0 && c->enabled()) return static_cast<const Panel*>(c.get())->depth;
        }
    }
    return 0;
}

}  // namespace engine::ui
