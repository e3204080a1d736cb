#pragma once
// The theme map view's pieces: one MapController per small 3D map in the stack "3DMaps" (a tap
// zooms the map in or out after 1.5 s; a drag turns the zoomed map or scrolls the stack within
// +-5), the touch area that hands the pointer to the map under it (MapTouch), and the camera that
// keeps the zoomed map in view (MapCamera). The zoom state is the lobby manager's Map_Showing.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "engine/core/Sequence.h"
#include "engine/ui/Events.h"

namespace game {

class LobbyManager;

class MapController : public engine::Cloneable<MapController, engine::Behaviour> {
public:
    // The stack's name, and the name of the lobby manager's object.
    static constexpr const char* kStackName = "3DMaps";
    // A pointer movement of fewer units than this on an axis is no drag on it.
    static constexpr float kDragThreshold = 3.0f;
    // Degrees the zoomed map turns per unit of sideways movement.
    static constexpr float kTurnPerUnit = -0.2f;
    // Stack height per unit of upward movement, its limit and where a height past it is put.
    static constexpr float kScrollPerUnit = 1.0f / 100.0f;
    static constexpr float kStackLimit = 5.0f;
    static constexpr float kStackStop = 4.99f;
    static constexpr double kZoomSeconds = 1.5;
    static constexpr glm::vec3 kZoomPosition{0.0f, 50.0f, -350.0f};
    static constexpr glm::vec3 kZoomScale{2.0f, 2.0f, 2.0f};

    engine::Handle<LobbyManager> Lobby_Mgr;  // on "LobbyManager"
    engine::Handle<engine::Object> Map_Obj;  // the map model: the first child
    glm::vec3 Base_Position{0.0f};           // the local position at the start
    glm::vec3 inputed_Pos{0.0f};             // the last drag position
    bool Draged = false;                     // the current press has dragged
    engine::Handle<engine::Object> Parent_Map;  // the stack "3DMaps"
    glm::quat Base_Rot{1.0f, 0.0f, 0.0f, 0.0f};  // Map_Obj's rotation at the start
    engine::Handle<engine::Object> NPC_Group;    // (scene) animals shown only while zoomed in

    void Start() override;
    bool CallMethod(std::string_view name) override;

    // The press is released: a tap zooms in (no map zoomed) or out (one is); a drag ends.
    void OnPointerUp();
    // The pointer moved by `delta` canvas units to `position` while pressed.
    void OnDrag(glm::vec2 delta, glm::vec2 position);
    engine::Sequence Scale_Up();
    engine::Sequence Scale_Down();
    // Back to rest at once, its sequences stopped (the view is closed).
    void Rest();

    // Stops the zoom sequences (the view is closed); Rest() then puts the map back.
    void StopZoom();

private:
    // A zoom sequence glides the map only while it is the one sequence of this map that runs and
    // no later one has started; overlapping taps then change the map only at their ends.
    struct Run {
        int id = 0;
        bool alone = false;
    };
    Run Begin();
    bool Alone(const Run& run) const;
    int running_ = 0;
    int started_runs_ = 0;
    bool started_ = false;
    bool Showing() const;
    void SetShowing(bool on);
    struct Pose {
        glm::vec3 position;
        glm::vec3 scale;
    };
    // The object `k` (0..1) of the way from `from` to `position` and `scale`, eased.
    void Glide(const Pose& from, glm::vec3 position, glm::vec3 scale, double k);
};

// The touch area over the map view: a press picks the map nearest to the pointer on screen (the
// zoomed one while a map is zoomed) and the drag and release go to it.
class MapTouch : public engine::Cloneable<MapTouch, engine::Behaviour>, public engine::ui::UiEventHandler {
public:
    // How far from a map's centre on screen (canvas units) a press still picks it.
    static constexpr float kPickRadius = 300.0f;

    engine::Handle<engine::Object> stack;   // "3DMaps"
    engine::Handle<engine::Object> camera;  // the view's camera

    void OnPress(bool isPressed) override;
    void OnDrag(glm::vec2 delta) override;

    // The map under the canvas point, or null.
    MapController* Pick(glm::vec2 canvasPoint) const;
    // Where a world point shows on the canvas through the view's camera; false behind it.
    bool Project(glm::vec3 world, glm::vec2& canvas) const;

private:
    engine::Handle<MapController> pressed_;
};

// The view's camera: at its home place, raised to follow the zoomed map when one is zoomed.
class MapCamera : public engine::Cloneable<MapCamera, engine::Behaviour> {
public:
    engine::Handle<engine::Object> stack;
    glm::vec3 home{0.0f};
    void LateUpdate() override;
};

// Marks a theme page's button. No behaviour.
class Theme_Btn_Controller : public engine::Cloneable<Theme_Btn_Controller, engine::Component> {};

}  // namespace game
