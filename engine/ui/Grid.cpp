/*
 * Places the object's eligible children in cells by their list position; LateUpdate turns repeated
 * repositionNow requests within a frame into one layout.
 */
#include "engine/ui/Grid.h"

#include <algorithm>

#include "engine/core/Object.h"

namespace engine::ui {

std::vector<Object*> Grid::GetChildList() const {
    std::vector<Object*> out;
    for (const auto& ch : object().children()) {
        // A child awaiting destruction is still in the list and would otherwise hold a cell.
        if (ch->destroyPending()) continue;
        if (hideInactive && !ch->activeSelf()) continue;
        out.push_back(ch.get());
    }
    if (sorting == GridSorting::Alphabetic) {
        // Stable, so children of the same name keep their sibling order.
        std::stable_sort(out.begin(), out.end(), [](const Object* a, const Object* b) { return a->name() < b->name(); });
    }
    return out;
}

void Grid::Reposition() {
    repositionNow = false;
    const std::vector<Object*> children = GetChildList();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const int index = static_cast<int>(i);
        // With maxPerLine 3, index 4 gives along 1 and across 1: x 200, y -200 in a horizontal
        // grid of 200-unit cells.
        const int along = maxPerLine > 0 ? index % maxPerLine : index;
        const int across = maxPerLine > 0 ? index / maxPerLine : 0;
        glm::vec3 p = children[i]->transform().localPosition();
        if (arrangement == Arrangement::Horizontal) {
            p.x = cellWidth * static_cast<float>(along);
            p.y = -cellHeight * static_cast<float>(across);
        } else {
            p.x = cellWidth * static_cast<float>(across);
            p.y = -cellHeight * static_cast<float>(along);
        }
        children[i]->transform().SetLocalPosition(p);
    }
}

void Grid::LateUpdate() {
    if (repositionNow) Reposition();
}

}  // namespace engine::ui
