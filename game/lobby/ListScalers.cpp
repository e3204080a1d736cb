/*
 * Scales the entries of a scrolling list by how near they are to the middle of the view. Both
 * classes look up the scroll view and grid in Start, then work each frame in Update from the
 * view's offset plus the positions of the list and its entries. UIScaleOnCenter only reads the
 * offset, while Gridsnap also writes it. In Gridsnap, touchUp and Page choose targetPos and clear
 * done, Update glides there and sets done again, and touchDown and Place end a glide early.
 */
#include "game/lobby/ListScalers.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/core/Engine.h"
#include "engine/ui/Grid.h"
#include "engine/ui/ScrollView.h"

namespace game {

// ---- UIScaleOnCenter ------------------------------------------------------------------------------------

void UIScaleOnCenter::Start() {
    // A scroll view set beforehand is kept; otherwise the parents are searched. Without a view or
    // a grid the component destroys itself and returns at once, leaving the entries unscaled.
    engine::Engine& e = engine();
    if (!mDrag) {
        if (auto* sv = object().GetComponentInParent<engine::ui::ScrollView>()) mDrag = sv->handleAs<engine::ui::ScrollView>();
    }
    if (!mDrag) {
        e.log().Warning("UIScaleOnCenter requires ScrollView on a parent object in order to work");
        e.Destroy(this);
        return;
    }
    auto* g = object().GetComponent<engine::ui::Grid>();
    if (g == nullptr) {
        e.log().Warning("UIScaleOnCenter requires Grid object in order to work");
        e.Destroy(this);
        return;
    }
    grid_ = g->handleAs<engine::ui::Grid>();
    scrollViewIsHorizontal = mDrag->movement == engine::ui::Movement::Horizontal;
    // The distance at which the enlargement fades to nothing: cells of 200 with childsInvolved 2
    // give 400.
    maxOffset = (g->arrangement == engine::ui::Arrangement::Horizontal ? g->cellWidth : g->cellHeight) *
                static_cast<float>(childsInvolved);
    Record();
}

void UIScaleOnCenter::Record() {
    const auto& children = object().children();
    // With an unchanged child count the handles and the current scales are left alone, so calling
    // this every frame does not reset the entries.
    if (children.size() == items.size()) return;
    items.clear();
    startingScale.clear();
    for (const auto& child : children) {
        items.push_back(child->handle());
        startingScale.push_back(Start_Scale);
        child->transform().SetLocalScale(Start_Scale);
    }
}

void UIScaleOnCenter::Update() {
    const engine::ui::ScrollView* view = mDrag.get();
    // Also keeps the division by maxOffset below from meeting zero.
    if (view == nullptr || !(maxOffset > 0.0f)) return;
    Record();
    const int axis = scrollViewIsHorizontal ? 0 : 1;
    // The list's place in the view (the grid may sit off the view's middle), then each entry's.
    const float offset = view->offset()[axis] + transform().localPosition()[axis];
    for (std::size_t i = 0; i < items.size(); ++i) {
        engine::Object* item = items[i].get();
        if (item == nullptr) continue;
        const float d = offset + item->transform().localPosition()[axis];
        // Falls from 1 at the middle to 0 at maxOffset: with 400, an entry 100 away gets 0.75 of
        // scaleIncreaseBy. Beyond that it is negative and the starting scale is used.
        const float e = 1.0f - std::abs(d) / maxOffset;
        item->transform().SetLocalScale(e > 0.0f ? startingScale[i] + e * scaleIncreaseBy : startingScale[i]);
    }
}

// ---- Gridsnap -----------------------------------------------------------------------------------------

void Gridsnap::Start() {
    if (!grid) {
        if (auto* g = object().GetComponent<engine::ui::Grid>()) grid = g->handleAs<engine::ui::Grid>();
    }
    if (!scrollRect) {
        if (auto* sv = object().GetComponentInParent<engine::ui::ScrollView>()) {
            scrollRect = sv->handleAs<engine::ui::ScrollView>();
        }
    }
    const float children = static_cast<float>(object().transform().childCount());
    const float cell = grid ? grid->cellWidth : 0.0f;
    // Counts one empty cell at each end: 5 entries of 200 with spacing 10 give 7 * 200 + 4 * 10 =
    // 1440.
    rectWidth = (children + 2.0f) * cell + (children - 1.0f) * spacing;
    lastX_ = x();
}

// Can be 0 without a grid, so callers that divide by it check it first.
float Gridsnap::Step() const { return (grid ? grid->cellWidth : 0.0f) + spacing; }

float Gridsnap::x() const {
    const engine::ui::ScrollView* sv = scrollRect.get();
    return sv != nullptr ? sv->offset().x : 0.0f;
}

void Gridsnap::Place(float position) {
    if (engine::ui::ScrollView* sv = scrollRect.get()) sv->SetOffset({position, sv->offset().y});
    targetPos = {position, 0.0f};
    done = true;
    // Without this the next Update would take the jump for movement and work out a speed from it.
    lastX_ = position;
}

void Gridsnap::touchUp() {
    const float step = Step();
    if (!(step > 0.0f)) return;
    // With a step of 210 and x at -320, the ratio -1.52 rounds to -2 and gives -420. In a
    // rectangle of 1440 and a view of 600 the bound is 420, so that target stands.
    const float k = std::round(x() / step) * step;
    const engine::ui::ScrollView* sv = scrollRect.get();
    const float viewWidth = sv != nullptr ? sv->viewSize.x : 0.0f;
    const float bound = (rectWidth - viewWidth) * 0.5f;
    const float sign = k > 0.0f ? 1.0f : (k < 0.0f ? -1.0f : 0.0f);
    targetPos = {KeepOnEntries(sign * std::min(std::abs(k), bound)), 0.0f};
    done = false;
}

float Gridsnap::KeepOnEntries(float position) const {
    // The rectangle's ends are one cell beyond the entries on either side, and an uneven count of
    // entries about the middle would let the list stop on an empty cell: it stops at the last entry.
    const auto& children = object().children();
    if (children.empty()) return position;
    float lo = 0.0f, hi = 0.0f;
    bool any = false;
    for (const auto& child : children) {
        const float at = transform().localPosition().x + child->transform().localPosition().x;
        lo = any ? std::min(lo, at) : at;
        hi = any ? std::max(hi, at) : at;
        any = true;
    }
    // An entry at p is in the middle when the offset is -p, hence the swapped signs: entries from
    // -210 to 420 allow offsets from -420 to 210.
    return std::clamp(position, -hi, -lo);
}

void Gridsnap::touchDown() { done = true; }

void Gridsnap::Page(int direction) {
    const float step = Step();
    if (!(step > 0.0f)) return;
    const engine::ui::ScrollView* sv = scrollRect.get();
    const float viewWidth = sv != nullptr ? sv->viewSize.x : 0.0f;
    const float bound = (rectWidth - viewWidth) * 0.5f;
    // From the cell it is at or aiming at, so quick clicks go on cell by cell.
    const float from = done ? std::round(x() / step) * step : targetPos.x;
    // A step to the right moves the list left, so direction is subtracted. With a step of 210, two
    // quick clicks from 0 aim at -210 and then at -420, even if the first glide is unfinished.
    targetPos = {KeepOnEntries(std::clamp(from - static_cast<float>(direction) * step, -bound, bound)), 0.0f};
    done = false;
}

engine::Object* Gridsnap::Centred() const {
    const float step = Step();
    if (!(step > 0.0f)) return nullptr;
    // Halves go to the even cell.
    const float k = std::nearbyint(x() / step);
    for (const auto& child : object().children()) {
        const float at = transform().localPosition().x + child->transform().localPosition().x;
        // Offset and entry position cancel out at the middle; half a unit of slack absorbs
        // rounding. If no entry sits on that cell the result is null and Update enlarges none.
        if (std::abs(at + k * step) < 0.5f) return child.get();
    }
    return nullptr;
}

void Gridsnap::Update() {
    engine::ui::ScrollView* sv = scrollRect.get();
    if (sv == nullptr) return;
    const float dt = static_cast<float>(engine().time().unscaledDeltaTime);
    // The speed the scroll view gave the list: what moved it since this snap last placed it.
    speed_ = dt > 0.0f ? std::abs(x() - lastX_) / dt : 0.0f;
    // The share of the remaining way covered this frame: 0.25 at 60 frames a second. The cap at 1
    // keeps a long frame from overshooting the target.
    t = std::min(dt * 15.0f, 1.0f);
    // 1.
    if (speed_ > kFlingSpeed && !done) touchUp();
    // 2.
    if (!done && speed_ < kFlingSpeed) {
        const float now = x();
        float next = now + (targetPos.x - now) * t;
        // Easing alone only creeps closer, so the last thousandth is closed in one go and the
        // glide ends.
        if (std::abs(targetPos.x - next) < 0.001f) {
            next = targetPos.x;
            done = true;
        }
        sv->SetOffset({next, sv->offset().y});
    }
    // Read after the glide step, so the snap's own movement does not count as speed in the next
    // frame.
    lastX_ = x();
    // 3.
    const engine::Object* centred = Centred();
    for (const auto& child : object().children()) {
        // Entries that have left the middle ease back to 1 at the same rate as the centred one
        // grows.
        const glm::vec3 goal = child.get() == centred ? kCentredScale : glm::vec3(1.0f);
        child->transform().SetLocalScale(glm::mix(child->transform().localScale(), goal, t));
    }
}

}  // namespace game
