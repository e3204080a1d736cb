#pragma once
// Lays out the children of its object in cells: the first at (0, 0), then along x (to the right)
// for a horizontal arrangement or along -y (downwards) for a vertical one, wrapping after
// maxPerLine cells (0: one line). Only local x and y are set. It lays out when it becomes
// active, on Reposition(), and at the LateUpdate after repositionNow was set.
#include <vector>

#include "engine/core/Component.h"

namespace engine::ui {

enum class Arrangement { Horizontal, Vertical };
enum class GridSorting { None, Alphabetic };

class Grid : public Cloneable<Grid, Behaviour> {
public:
    Arrangement arrangement = Arrangement::Horizontal;
    float cellWidth = 200.0f;
    float cellHeight = 200.0f;
    int maxPerLine = 0;
    bool hideInactive = true;  // children whose own active flag is off take no cell
    GridSorting sorting = GridSorting::None;
    bool repositionNow = false;

    void Reposition();
    // The children that take cells, in layout order.
    std::vector<Object*> GetChildList() const;

    void OnEnable() override { Reposition(); }
    void LateUpdate() override;
};

}  // namespace engine::ui
