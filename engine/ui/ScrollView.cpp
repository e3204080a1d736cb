/*
 * Scrolls the content under an object by one offset, kept in the object's local units. Pointer
 * events reach DragScrollView, which forwards them to the view's Press and Drag; Update then
 * carries the offset on by momentum or by a spring. Releasing a drag leads to centring on a child,
 * to momentum, or to a spring back into bounds. CenterOnChild registers itself with the view when
 * enabled and moves it through SpringTo.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

namespace {

constexpr float kSpringArrival = 0.5f;    // local units: close enough to snap
constexpr float kMomentumRest = 0.05f;    // local units per 1/60 s
constexpr float kRestrictStrength = 13.0f;

// A scale of zero yields 0 instead of infinity, so offsets stay finite.
float SafeDiv(float a, float b) { return std::abs(b) < 1e-6f ? 0.0f : a / b; }

void CollectBounds(const Object& o, glm::vec2& lo, glm::vec2& hi, bool& any,
                   const CanvasTransform& view, glm::vec2 offset) {
    for (const auto& c : o.components()) {
        const auto* w = dynamic_cast<const Widget*>(c.get());
        if (w == nullptr || !w->isActiveAndEnabled()) continue;
        const CanvasRect r = w->rect();
        // The canvas rect already includes the scroll offset, so it is taken out again: with the
        // view at 0, scale 2 and offset 50, a centre at 140 becomes 140 / 2 - 50 = 20. The bounds
        // thus stay the same while scrolling.
        const glm::vec2 center{SafeDiv(r.center.x - view.position.x, view.scale.x) - offset.x,
                               SafeDiv(r.center.y - view.position.y, view.scale.y) - offset.y};
        const glm::vec2 half{SafeDiv(r.size.x, std::abs(view.scale.x)) * 0.5f,
                             SafeDiv(r.size.y, std::abs(view.scale.y)) * 0.5f};
        lo = any ? glm::min(lo, center - half) : center - half;
        hi = any ? glm::max(hi, center + half) : center + half;
        any = true;
    }
    for (const auto& ch : o.children()) {
        if (ch->activeInHierarchy()) CollectBounds(*ch, lo, hi, any, view, offset);
    }
}

}  // namespace

// ---------------------------------------------------------------- ScrollView

glm::vec2 ScrollView::Mask(glm::vec2 v) const {
    switch (movement) {
        case Movement::Horizontal:
            return {v.x, 0.0f};
        case Movement::Vertical:
            return {0.0f, v.y};
        case Movement::Unrestricted:
            break;
    }
    return v;
}

glm::vec2 ScrollView::ToLocal(glm::vec2 canvasDelta) const {
    const glm::vec2 s = CanvasTransformOf(object()).scale;
    return {SafeDiv(canvasDelta.x, s.x), SafeDiv(canvasDelta.y, s.y)};
}

// Drops a running spring's callback without calling it, so an interrupted move does not report
// that it finished.
void ScrollView::Stop() {
    springing_ = false;
    springDone_ = {};
    momentumActive_ = false;
    momentum_ = glm::vec2(0.0f);
}

void ScrollView::SetOffset(glm::vec2 offset) {
    Stop();
    offset_ = offset;
}

void ScrollView::MoveRelative(glm::vec2 localDelta) { offset_ += Mask(localDelta); }

void ScrollView::ResetPosition() {
    Stop();
    offset_ = glm::vec2(0.0f);
    if (restrictWithinBounds) offset_ = RestrictedOffset(offset_);
}

void ScrollView::SpringTo(glm::vec2 target, float strength, std::function<void()> done) {
    // A new spring replaces momentum and any earlier spring, whose callback is dropped uncalled.
    // With strength 0 or less it arrives within this call.
    momentumActive_ = false;
    momentum_ = glm::vec2(0.0f);
    springTarget_ = target;
    springStrength_ = strength;
    springDone_ = std::move(done);
    springing_ = true;
    if (strength <= 0.0f) {
        offset_ = target;
        springing_ = false;
        // Moved out, with the spring flag already cleared, so the callback can start another
        // spring without it being overwritten here.
        auto finished = std::move(springDone_);
        springDone_ = {};
        if (finished) finished();
        RunActions(onStoppedMoving, engine().log(), "ScrollView '" + object().name() + "'");
    }
}

void ScrollView::Press(bool isPressed) {
    if (isPressed) {
        pressed_ = true;
        Stop();
        return;
    }
    if (!pressed_) return;
    pressed_ = false;
    if (!dragging_) return;
    dragging_ = false;
    RunActions(onDragFinished, engine().log(), "ScrollView '" + object().name() + "'");
    if (CenterOnChild* c = centerOnChild(); c != nullptr && c->isActiveAndEnabled()) {
        // A fling: the entry nearest to where the momentum would carry the list is centred.
        glm::vec2 lead{0.0f};
        if (momentumAmount > 0.0f && glm::length(momentum_) > kMomentumRest) {
            // Momentum is in units per 1/60 s and decays as exp(-dampenStrength * t), so the whole
            // glide adds up to momentum * 60 / dampenStrength: 12 at strength 6 gives 120 units.
            // The scale turns that into the canvas units Recenter works in; the 0.1 floor avoids
            // dividing by zero.
            lead = Mask(momentum_) * (60.0f / std::max(dampenStrength, 0.1f)) * CanvasTransformOf(object()).scale;
        }
        momentum_ = glm::vec2(0.0f);
        c->Recenter(lead);
    } else if (momentumAmount > 0.0f && glm::length(momentum_) > kMomentumRest) {
        momentumActive_ = true;
    } else if (restrictWithinBounds) {
        SpringTo(RestrictedOffset(offset_), kRestrictStrength);
    }
}

void ScrollView::Drag(glm::vec2 canvasDelta) {
    if (!pressed_) return;
    if (!dragging_) {
        dragging_ = true;
        RunActions(onDragStarted, engine().log(), "ScrollView '" + object().name() + "'");
    }
    const glm::vec2 local = Mask(ToLocal(canvasDelta));
    offset_ += local;
    // Halving the old value smooths uneven events: a steady 10 units per event settles at 20 *
    // momentumAmount.
    momentum_ = momentum_ * 0.5f + local * momentumAmount;
}

void ScrollView::Update() {
    const float dt = static_cast<float>(engine().time().unscaledDeltaTime);
    if (springing_) {
        // The exponential makes the pace independent of frame rate: strength 13 covers about 19.5%
        // of the remaining distance in 1/60 s, whether in one step or two.
        const float f = 1.0f - std::exp(-springStrength_ * dt);
        offset_ += (springTarget_ - offset_) * f;
        if (glm::length(springTarget_ - offset_) < kSpringArrival) SpringTo(springTarget_, 0.0f, std::move(springDone_));
        return;
    }
    if (momentumActive_ && !pressed_) {
        offset_ += Mask(momentum_) * (dt * 60.0f);
        momentum_ *= std::exp(-dampenStrength * dt);
        if (glm::length(momentum_) < kMomentumRest) {
            momentumActive_ = false;
            momentum_ = glm::vec2(0.0f);
            if (restrictWithinBounds) {
                SpringTo(RestrictedOffset(offset_), kRestrictStrength);
            } else {
                RunActions(onStoppedMoving, engine().log(), "ScrollView '" + object().name() + "'");
            }
        }
    }
}

// DragScrollView does not forward a release to a disabled view, so the press state is cleared
// here; otherwise the view would still count as held when enabled again.
void ScrollView::OnDisable() {
    Stop();
    pressed_ = false;
    dragging_ = false;
}

CanvasRect ScrollView::ContentBounds() const {
    const CanvasTransform view = CanvasTransformOf(object());
    glm::vec2 lo{0.0f};
    glm::vec2 hi{0.0f};
    bool any = false;
    for (const auto& ch : object().children()) {
        if (ch->activeInHierarchy()) CollectBounds(*ch, lo, hi, any, view, offset_);
    }
    if (!any) return {};
    return {(lo + hi) * 0.5f, hi - lo};
}

glm::vec2 ScrollView::RestrictedOffset(glm::vec2 offset) const {
    const CanvasRect content = ContentBounds();
    if (content.size.x <= 0.0f && content.size.y <= 0.0f) return offset;
    const glm::vec2 cmin = content.min();
    const glm::vec2 cmax = content.max();
    for (int a = 0; a < 2; ++a) {
        // A view size of 0 or less leaves that axis unrestricted.
        if (viewSize[a] <= 0.0f) continue;
        if (movement == Movement::Horizontal && a == 1) continue;
        if (movement == Movement::Vertical && a == 0) continue;
        const float vmin = -viewSize[a] * 0.5f;
        const float vmax = viewSize[a] * 0.5f;
        if (cmax[a] - cmin[a] >= viewSize[a]) {
            // Content that fills the view may move until an edge meets the view's edge: a 400 high
            // view over content from -700 to 100 allows 100 (tops meet) to 500 (bottoms meet). The
            // size check above keeps the lower limit from exceeding the upper one.
            offset[a] = std::clamp(offset[a], vmax - cmax[a], vmin - cmin[a]);
        } else {
            offset[a] = a == 0 ? vmin - cmin[a] : vmax - cmax[a];  // left / top aligned
        }
    }
    return offset;
}

CenterOnChild* ScrollView::centerOnChild() const { return centerOnChild_.get(); }

void ScrollView::SetCenterOnChild(CenterOnChild* c) {
    centerOnChild_ = c != nullptr ? c->handleAs<CenterOnChild>() : Handle<CenterOnChild>();
}

// ---------------------------------------------------------------- DragScrollView

ScrollView* DragScrollView::target() const {
    // An unset or destroyed reference falls back to a search up the parents. A view that is found
    // but inactive gives null, not a further search.
    ScrollView* sv = scrollView.get();
    if (sv == nullptr) sv = object().GetComponentInParent<ScrollView>();
    return sv != nullptr && sv->isActiveAndEnabled() ? sv : nullptr;
}

void DragScrollView::OnPress(bool isPressed) {
    if (ScrollView* sv = target()) sv->Press(isPressed);
}

void DragScrollView::OnDrag(glm::vec2 delta) {
    if (ScrollView* sv = target()) sv->Drag(delta);
}

// ---------------------------------------------------------------- CenterOnChild

ScrollView* CenterOnChild::scrollView() const { return object().GetComponentInParent<ScrollView>(); }

void CenterOnChild::OnEnable() {
    if (ScrollView* sv = scrollView()) {
        sv->SetCenterOnChild(this);
        Recenter();
    }
}

void CenterOnChild::OnDisable() {
    // Another CenterOnChild may have registered since; its registration is left alone.
    if (ScrollView* sv = scrollView(); sv != nullptr && sv->centerOnChild() == this) sv->SetCenterOnChild(nullptr);
}

void CenterOnChild::Recenter(glm::vec2 lead) {
    ScrollView* sv = scrollView();
    if (sv == nullptr) return;
    // The list is about to travel by lead, so the entry that would end up in the centre now sits
    // at the centre minus lead.
    const glm::vec2 center = CanvasPosition(sv->object()) - lead;
    Object* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& ch : object().children()) {
        if (!ch->activeSelf() || ch->destroyPending()) continue;
        const glm::vec2 d = CanvasPosition(*ch) - center;
        float distance = 0.0f;
        // Scrolling cannot correct a distance across the scroll direction, so it does not count. A
        // tie keeps the earlier child.
        switch (sv->movement) {
            case Movement::Horizontal:
                distance = std::abs(d.x);
                break;
            case Movement::Vertical:
                distance = std::abs(d.y);
                break;
            case Movement::Unrestricted:
                distance = glm::length(d);
                break;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = ch.get();
        }
    }
    if (best != nullptr) CenterOn(*best);
}

void CenterOnChild::CenterOn(Object& child) {
    ScrollView* sv = scrollView();
    if (sv == nullptr) return;
    const CanvasTransform view = CanvasTransformOf(sv->object());
    // The child's position includes the current offset and the view's own does not, so the
    // difference is the move still needed: at offset 100 and scale 1, a child 60 left of the
    // centre gives a target of 160.
    const glm::vec2 d = view.position - CanvasPosition(child);
    glm::vec2 local{SafeDiv(d.x, view.scale.x), SafeDiv(d.y, view.scale.y)};
    if (sv->movement == Movement::Horizontal) local.y = 0.0f;
    if (sv->movement == Movement::Vertical) local.x = 0.0f;
    centered_ = child.handle();
    if (onCenter) onCenter(child);
    // The spring can outlast this component, so the callback holds a handle rather than `this`.
    Handle<CenterOnChild> self = handleAs<CenterOnChild>();
    sv->SpringTo(sv->offset() + local, springStrength, [self] {
        CenterOnChild* c = self.get();
        if (c != nullptr && c->onFinished) c->onFinished();
    });
}

}  // namespace engine::ui
