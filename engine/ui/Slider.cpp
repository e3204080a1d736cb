/*
 * Turns pointer positions into a slider value and mirrors that value on screen. Press and drag
 * both measure the pointer along the bar and pass the raw fraction to the setter, which normalises
 * and stores it, refreshes the visuals and then runs the change actions.
 */
#include "engine/ui/Slider.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/UiInput.h"

namespace engine::ui {

void Slider::value(float v) {
    v = Clamp01(v);
    if (numberOfSteps > 1) {
        // Five steps make four intervals: 0.6 * 4 = 2.4 rounds to 2, giving 0.5.
        const float steps = static_cast<float>(numberOfSteps - 1);
        v = std::round(v * steps) / steps;
    }
    // Compared after snapping, so dragging within one step runs no actions.
    const bool changed = v != value_;
    value_ = v;
    UpdateVisuals();
    if (changed) RunActions(onChange, engine().log(), "Slider '" + object().name() + "'");
}

void Slider::OnPress(bool isPressed) {
    if (isPressed) SetFromPointer();
}

void Slider::OnDrag(glm::vec2 /*delta*/) { SetFromPointer(); }

void Slider::SetFromPointer() {
    const UiInput* input = engine().TryService<UiInput>();
    if (input == nullptr) return;
    CanvasRect bar;
    if (const TouchArea* area = GetComponent<TouchArea>()) {
        bar = area->rect();
    } else if (const Widget* w = GetComponent<Widget>()) {
        bar = w->rect();
    } else {
        return;
    }
    const glm::vec2 p = input->pointerPosition();
    const int axis = direction == SliderDirection::Horizontal ? 0 : 1;
    const float length = bar.size[axis];
    // Written as a negation so that a NaN length is rejected too.
    if (!(length > 0.0f)) return;
    value((p[axis] - bar.min()[axis]) / length);
}

void Slider::UpdateVisuals() {
    if (Sprite* fg = foreground.get()) fg->fillAmount(value_);
    if (Object* t = thumb.get()) {
        float length = 0.0f;
        const int axis = direction == SliderDirection::Horizontal ? 0 : 1;
        // Local size here, not the canvas rect, because the thumb is placed in local units.
        if (const TouchArea* area = GetComponent<TouchArea>()) {
            length = area->size[axis];
        } else if (const Widget* w = GetComponent<Widget>()) {
            length = axis == 0 ? w->width : w->height;
        }
        glm::vec3 p = t->transform().localPosition();
        p[axis] = (value_ - 0.5f) * length;
        t->transform().SetLocalPosition(p);
    }
}

}  // namespace engine::ui
