#pragma once
// The UI canvas: a 720 x 1280 virtual screen, origin at the centre, y up. A UI object's place on
// it is its local position (x, y) and scale carried through its parents; a scroll view moves
// everything under it by its offset. Rotation takes no part in canvas placement.
#include <glm/vec2.hpp>

namespace engine {
class Object;
}

namespace engine::ui {

inline constexpr float kCanvasWidth = 720.0f;
inline constexpr float kCanvasHeight = 1280.0f;
// The layer that UI objects are put on (scene builders use it; nothing here requires it).
inline constexpr int kUiLayer = 5;

struct CanvasTransform {
    glm::vec2 position{0.0f};
    glm::vec2 scale{1.0f};
};

// An axis-aligned box on the canvas.
struct CanvasRect {
    glm::vec2 center{0.0f};
    glm::vec2 size{0.0f};

    glm::vec2 min() const { return center - size * 0.5f; }
    glm::vec2 max() const { return center + size * 0.5f; }
    // Edges included.
    bool Contains(glm::vec2 p) const;
};

// A window pixel (origin top left, y down) as a canvas point, with the canvas fitted into the
// window whole and centred (bars on the sides or at the top and bottom).
glm::vec2 WindowToCanvas(glm::vec2 pixel, glm::vec2 windowSize);
// Window pixels per canvas unit for that fit.
float CanvasFitScale(glm::vec2 windowSize);

// Where the object's origin sits on the canvas and how much it is scaled.
CanvasTransform CanvasTransformOf(const Object& object);
inline glm::vec2 CanvasPosition(const Object& object) { return CanvasTransformOf(object).position; }
// A box of `size` centred at `localCenter` in the object's own space, placed on the canvas.
CanvasRect CanvasRectOf(const Object& object, glm::vec2 localCenter, glm::vec2 size);

// The alpha everything on `object` is drawn with, before its own widgets: the alphas of the
// enabled panels on it and on its parents, times those of the widgets on its parents.
float InheritedAlpha(const Object& object);
// InheritedAlpha times the alpha of the first enabled widget on the object itself (if any).
float ObjectAlpha(const Object& object);
// The depth of the nearest enabled panel on the object or its parents (0 when none).
int PanelDepthOf(const Object& object);

}  // namespace engine::ui
