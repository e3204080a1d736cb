#pragma once
// Pointer events. A component that derives from UiEventHandler (besides Component or Behaviour)
// receives the events of the object it is on, when that object is hit:
//   class CharacterMove : public engine::Cloneable<CharacterMove, engine::Behaviour>,
//                         public engine::ui::UiEventHandler { void OnPress(bool) override; ... };
// An object is hit when it has a touch area under the point, or an enabled widget under the
// point and at least one handler (see UiInput).
#include <glm/vec2.hpp>

namespace engine::ui {

class UiEventHandler {
public:
    virtual ~UiEventHandler() = default;
    // true when the pointer goes down on the object, false when it is released.
    virtual void OnPress(bool /*isPressed*/) {}
    // Pointer movement since the last event, in canvas units, while pressed on the object.
    virtual void OnDrag(glm::vec2 /*delta*/) {}
    // Released on the object it was pressed on without dragging away.
    virtual void OnClick() {}
};

}  // namespace engine::ui
