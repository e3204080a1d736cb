#pragma once
// Two list scalers that enlarge the entry nearest the middle of a scrolling list.
//  - UIScaleOnCenter, on a grid inside a scroll view: every frame each entry's scale grows with its
//    closeness to the view's middle, up to scaleIncreaseBy over its starting scale, within
//    childsInvolved cells.
//  - Gridsnap, on a horizontal grid inside a scroll view: after a drag (or while a fling slows
//    down) the list glides to the nearest whole cell, within the list's ends, and the entry there
//    grows to 1.5 times.
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine::ui {
class Grid;
class ScrollView;
}  // namespace engine::ui

namespace game {

class UIScaleOnCenter : public engine::Cloneable<UIScaleOnCenter, engine::Behaviour> {
public:
    glm::vec3 scaleIncreaseBy{0.0f};  // (scene)
    int childsInvolved = 2;
    float maxOffset = 0.0f;
    std::vector<engine::Handle<engine::Object>> items;  // the grid's children
    std::vector<glm::vec3> startingScale;               // one per child
    glm::vec3 Start_Scale{1.0f};
    bool scrollViewIsHorizontal = false;
    engine::Handle<engine::ui::ScrollView> mDrag;

    void Start() override;
    void Update() override;

private:
    // The children as they are now; entries added after the start get the starting scale too.
    void Record();
    engine::Handle<engine::ui::Grid> grid_;
};

class Gridsnap : public engine::Cloneable<Gridsnap, engine::Behaviour> {
public:
    // A speed (canvas units a second) above which the list is still being flung.
    static constexpr float kFlingSpeed = 800.0f;
    static constexpr glm::vec3 kCentredScale{1.5f, 1.5f, 1.0f};

    engine::Handle<engine::ui::Grid> grid;              // cell size; `spacing` between cells
    float spacing = 0.0f;
    float rectWidth = 0.0f;                             // the grid's rectangle: its width
    engine::Handle<engine::ui::ScrollView> scrollRect;  // in the parents; its offset places the rectangle
    glm::vec2 targetPos{0.0f};
    bool done = true;
    float t = 0.0f;

    void Start() override;
    void Update() override;
    // A drag ends: aim at the nearest whole cell, within the list's ends.
    void touchUp();
    // The finger is down: the snap stops.
    void touchDown();
    // Aims one whole cell on (direction +1: the next entry to the right comes to the middle).
    void Page(int direction);
    // The rectangle's position (the scroll view's offset).
    float x() const;
    // Puts the rectangle at `position` at once, the snap at rest there.
    void Place(float position);
    // The child that is at the middle now (the one that grows), or null.
    engine::Object* Centred() const;

private:
    float Step() const;
    float KeepOnEntries(float position) const;
    float lastX_ = 0.0f;
    float speed_ = 0.0f;
};

}  // namespace game
