#pragma once
// What one frame would draw: the cameras, the 3D objects with a live MeshRenderer (in
// hierarchy order; those on the UI layer go with the widgets) and the UI widgets that can be seen, in draw order (panel depth, depth,
// hierarchy order). Object pointers and texts point into the scene and are valid only while
// the renderer consumes the list (the frame's render step).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"

namespace engine::render {

struct CameraItem {
    const Object* object = nullptr;
    const Camera* camera = nullptr;
    glm::mat4 world{1.0f};
};

struct MeshItem {
    const Object* object = nullptr;
    const MeshRenderer* renderer = nullptr;
    glm::mat4 world{1.0f};  // position, rotation and scale through the parents
    int layer = 0;
};

// Model: a 3D object placed on the UI layer (a character shown in a list), drawn in the UI's
// order: its baked model when it has one, else a flat silhouette of its shape and colour.
enum class UiItemKind : std::uint8_t { Sprite, Label, Model };

struct UiItem {
    UiItemKind kind = UiItemKind::Sprite;
    const Object* object = nullptr;
    ui::CanvasRect rect;
    Color color;  // alpha: the widget's final alpha
    int panelDepth = 0;
    int depth = 0;
    std::optional<ui::CanvasRect> clip;  // the scroll view's visible area, when bounded
    const ui::Sprite* sprite = nullptr;  // kind Sprite
    const ui::Label* label = nullptr;    // kind Label
    const MeshRenderer* mesh = nullptr;  // kind Model
    // Kind Model: the unit box -0.5..0.5 to canvas space (x right, y up, z into the screen, in
    // canvas units): the object's place and rotation, its scale and the mesh's size.
    glm::mat4 canvasModel{1.0f};
};

// Models on the UI layer are drawn over the widgets of their panel.
inline constexpr int kUiModelDepth = 50;

struct DrawList {
    std::uint64_t frame = 0;
    std::vector<CameraItem> cameras;
    std::vector<MeshItem> meshes;
    std::vector<UiItem> ui;

    void Clear() {
        cameras.clear();
        meshes.clear();
        ui.clear();
    }
    std::size_t CountUi(UiItemKind kind) const;
};

// Fills `list` (cleared first) from the engine's loaded scenes.
void GatherDrawList(const Engine& engine, DrawList& list);

}  // namespace engine::render
