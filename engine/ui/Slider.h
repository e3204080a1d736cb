#pragma once
// A slider: a value in 0..1 set by pressing or dragging along its bar (the touch area on its
// object, else its widget). Optional foreground sprite filled to the value and thumb placed
// along the bar. onChange runs whenever the value changes, from the pointer or from code.
#include "engine/core/Component.h"
#include "engine/ui/Action.h"
#include "engine/ui/Events.h"

namespace engine::ui {

class Sprite;

enum class SliderDirection { Horizontal, Vertical };

class Slider : public Cloneable<Slider, Component>, public UiEventHandler {
public:
    SliderDirection direction = SliderDirection::Horizontal;
    // More than 1: the value snaps to that many evenly spaced steps (0 and 1 included).
    int numberOfSteps = 0;
    Handle<Sprite> foreground;  // its fillAmount follows the value
    Handle<Object> thumb;       // a child of the slider, moved to (value - 0.5) x the bar's length
    EventActions onChange;

    float value() const { return value_; }
    // Clamped to 0..1 (NaN reads as 0) and snapped to the steps.
    void value(float v);

    void OnPress(bool isPressed) override;
    void OnDrag(glm::vec2 delta) override;

private:
    void SetFromPointer();
    void UpdateVisuals();

    float value_ = 1.0f;
};

}  // namespace engine::ui
