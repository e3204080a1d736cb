#pragma once
// A box on the canvas that takes pointer events for its object: size and centre in the object's
// local units (scaled through its parents), events as callbacks. The object's handlers
// (UiEventHandler components) receive the same events after the callbacks.
#include <functional>
#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {

class TouchArea : public Cloneable<TouchArea, Component> {
public:
    glm::vec3 center{0.0f};
    glm::vec3 size{100.0f, 100.0f, 0.0f};  // z is not used
    // Order among touch targets; unset: the depth of the widget on the same object, else 0.
    std::optional<int> depth;

    std::function<void(bool isPressed)> onPress;
    std::function<void(glm::vec2 delta)> onDrag;
    std::function<void()> onClick;

    CanvasRect rect() const;
    bool Contains(glm::vec2 canvasPoint) const { return rect().Contains(canvasPoint); }
};

}  // namespace engine::ui
