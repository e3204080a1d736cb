#pragma once
// Scroll views. A ScrollView moves everything under its object by offset() (in its local
// units); dragging moves the offset along its movement axes. Drags reach it through a touch
// area or handler on its own object, or through DragScrollView handles on the entries. After a
// drag a CenterOnChild under it snaps to the nearest entry (with momentum, the entry nearest to
// where the fling would carry the list); without one, optional momentum carries the movement on
// and optional bounds keep the content in view. Springs, momentum and
// snapping run in real time (they go on while the game is paused).
#include <functional>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/ui/Action.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Events.h"

namespace engine::ui {

class CenterOnChild;

enum class Movement { Horizontal, Vertical, Unrestricted };

class ScrollView : public Cloneable<ScrollView, Behaviour>, public UiEventHandler {
public:
    Movement movement = Movement::Horizontal;
    // The visible area, centred on the object, in its local units (0 x 0: not bounded).
    glm::vec2 viewSize{0.0f};
    // Content kept covering the view (or aligned to its top left when smaller) after drags.
    bool restrictWithinBounds = false;
    // Share of the drag speed carried on after release (0: none) and how fast it dies down.
    float momentumAmount = 0.0f;
    float dampenStrength = 9.0f;

    EventActions onDragStarted;
    EventActions onDragFinished;
    EventActions onStoppedMoving;  // momentum or a spring came to rest

    glm::vec2 offset() const { return offset_; }
    // Sets the offset at once, stopping any motion.
    void SetOffset(glm::vec2 offset);
    // Moves the content by a delta in local units (masked to the movement axes).
    void MoveRelative(glm::vec2 localDelta);
    // Back to the start: offset 0 (or the aligned start when bounded), motion stopped.
    void ResetPosition();
    // Moves the offset to `target` over time (strength <= 0: at once); `done` runs on arrival.
    void SpringTo(glm::vec2 target, float strength, std::function<void()> done = {});
    bool isMoving() const { return springing_ || momentumActive_; }
    bool isDragging() const { return dragging_; }

    // Pointer input, also used by DragScrollView. `canvasDelta` is in canvas units.
    void Press(bool isPressed);
    void Drag(glm::vec2 canvasDelta);

    // The box around every enabled widget under the view, in the view's local units, as if the
    // offset were 0. Empty (size 0) when there is none.
    CanvasRect ContentBounds() const;
    // The offset that keeps the content within bounds, closest to `offset`.
    glm::vec2 RestrictedOffset(glm::vec2 offset) const;

    CenterOnChild* centerOnChild() const;
    void SetCenterOnChild(CenterOnChild* c);

    void OnPress(bool isPressed) override { Press(isPressed); }
    void OnDrag(glm::vec2 delta) override { Drag(delta); }

    void Update() override;

protected:
    void OnDisable() override;

private:
    glm::vec2 Mask(glm::vec2 v) const;
    glm::vec2 ToLocal(glm::vec2 canvasDelta) const;
    void Stop();

    glm::vec2 offset_{0.0f};
    bool pressed_ = false;
    bool dragging_ = false;
    bool springing_ = false;
    glm::vec2 springTarget_{0.0f};
    float springStrength_ = 0.0f;
    std::function<void()> springDone_;
    bool momentumActive_ = false;
    glm::vec2 momentum_{0.0f};
    Handle<CenterOnChild> centerOnChild_;
};

// Forwards press and drag events of its object (an entry of a list) to a scroll view.
class DragScrollView : public Cloneable<DragScrollView, Component>, public UiEventHandler {
public:
    // Empty: the scroll view among the object's parents.
    Handle<ScrollView> scrollView;

    ScrollView* target() const;
    void OnPress(bool isPressed) override;
    void OnDrag(glm::vec2 delta) override;
};

// On an object under a scroll view (the grid of a list): after a drag, and when it becomes
// active, it moves the view so that the nearest of its active children sits at the view's
// centre, calls onCenter with that child at once, and onFinished when the movement has ended.
class CenterOnChild : public Cloneable<CenterOnChild, Behaviour> {
public:
    float springStrength = 8.0f;  // <= 0: snap at once
    std::function<void(Object& centered)> onCenter;
    std::function<void()> onFinished;

    // The child centred last (empty before the first centring).
    Object* centeredObject() const { return centered_.get(); }
    ScrollView* scrollView() const;
    // Centres on the active child nearest to the view's centre, or to the point `lead` (canvas
    // units) ahead of the content's movement; nothing when there is none.
    void Recenter(glm::vec2 lead = glm::vec2(0.0f));
    // Centres on `child` (any object under the scroll view).
    void CenterOn(Object& child);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Handle<Object> centered_;
};

}  // namespace engine::ui
