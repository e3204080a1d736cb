/*
 * Runs the theme map view, from the pointer to the zoom and the camera. MapTouch picks a map at
 * the press and sends that map the drags and the release; MapController turns a release without a
 * drag into a timed zoom sequence, and a drag into a turn of the model or a scroll of the stack.
 * All maps share the lobby's Map_Showing flag, which changes at the tap and not when the zoom
 * ends. MapCamera does not read the flag: it follows the first active map whose scale is above 1.
 */
#include "game/lobby/MapController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiInput.h"
#include "game/lobby/LobbyManager.h"

namespace game {

// ---- MapController ----------------------------------------------------------------------------------

void MapController::Start() {
    engine::Engine& e = engine();
    if (engine::Object* lobby = e.Find(LobbyManager::kObjectName)) {
        if (auto* l = lobby->GetComponent<LobbyManager>()) Lobby_Mgr = l->handleAs<LobbyManager>();
    }
    engine::Transform& t = transform();
    started_ = true;
    // The rest pose Scale_Down and Rest return to. It must be taken before a zoom moves the map,
    // and started_ tells Rest that it is known.
    Base_Position = t.localPosition();
    if (engine::Object* parent = object().parent()) Parent_Map = parent->handle();
    if (t.childCount() > 0) {
        engine::Object& model = t.GetChild(0)->object();
        Map_Obj = model.handle();
        Base_Rot = model.transform().localRotation();
    }
}

bool MapController::CallMethod(std::string_view name) {
    static const engine::MethodTable<MapController> table{
        {"Scale_Up", &MapController::Scale_Up},
        {"Scale_Down", &MapController::Scale_Down},
    };
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

// Without a lobby manager this is false and SetShowing does nothing, so each tap then counts as a
// zoom in.
bool MapController::Showing() const {
    const LobbyManager* lobby = Lobby_Mgr.get();
    return lobby != nullptr && lobby->Map_Showing;
}

void MapController::SetShowing(bool on) {
    if (LobbyManager* lobby = Lobby_Mgr.get()) lobby->Map_Showing = on;
}

void MapController::OnPointerUp() {
    // The release that ends a drag only clears the flag; otherwise letting go after turning a map
    // would also zoom it out.
    if (Draged) {
        Draged = false;
        return;
    }
    // The flag flips at the tap, so a second tap within the 1.5 s already starts the opposite
    // sequence and both run side by side.
    if (!Showing()) {
        SetShowing(true);
        StartSequence("Scale_Up", Scale_Up());
    } else {
        StartSequence("Scale_Down", Scale_Down());
        SetShowing(false);
    }
}

void MapController::OnDrag(glm::vec2 delta, glm::vec2 position) {
    inputed_Pos = glm::vec3(position, 0.0f);
    // The threshold is tested against this call's movement alone; nothing is summed up. A delta of
    // 10 turns the model by -2 degrees about its own upright axis.
    if (std::abs(delta.x) >= kDragThreshold && Showing()) {
        Draged = true;
        if (engine::Object* model = Map_Obj.get()) {
            engine::Transform& m = model->transform();
            m.SetLocalRotation(m.localRotation() * glm::angleAxis(glm::radians(kTurnPerUnit * delta.x), glm::vec3(0, 1, 0)));
        }
    }
    if (std::abs(delta.y) >= kDragThreshold && !Showing()) {
        Draged = true;
        if (engine::Object* stack = Parent_Map.get()) {
            glm::vec3 p = stack->transform().localPosition();
            float& y = p.y;
            // At 4.9 a delta of 20 adds 0.2, and the resulting 5.1 is put back to 4.99. The stop
            // lies inside the limit, so this test still lets the next drag move the stack.
            if (std::abs(y) <= kStackLimit) y += delta.y * kScrollPerUnit;
            if (y < -kStackLimit) y = -kStackStop;
            if (y > kStackLimit) y = kStackStop;
            stack->transform().SetLocalPosition(p);
        }
    }
}

// Smoothstep easing, slow at both ends: k 0.25 gives 0.156 and k 0.5 gives 0.5. The callers' loops
// keep k below 1, so they set the final pose themselves.
void MapController::Glide(const Pose& from, glm::vec3 position, glm::vec3 scale, double k) {
    const float s = static_cast<float>(k * k * (3.0 - 2.0 * k));
    transform().SetLocalPosition(glm::mix(from.position, position, s));
    transform().SetLocalScale(glm::mix(from.scale, scale, s));
}

// Counts the run in and notes whether it is the only one. With taps at 0 s and 0.5 s, the first
// run is no longer the latest and the second did not start alone, so neither glides; the map jumps
// at 1.5 s and again at 2.0 s.
MapController::Run MapController::Begin() {
    ++running_;
    return Run{++started_runs_, running_ == 1};
}

bool MapController::Alone(const Run& run) const { return run.alone && run.id == started_runs_; }

// The wait shows as a glide from where the map is to where it goes; the step itself is taken
// when the wait is over, at the first frame 1.5 s after the tap.
engine::Sequence MapController::Scale_Up() {
    const Pose from{transform().localPosition(), transform().localScale()};
    const double start = engine().time().time;
    const Run run = Begin();
    // The epsilon lets a frame that falls short of 1.5 s by a rounding error count as the end
    // instead of waiting one frame more.
    while (engine().time().time - start + engine::kTimeEpsilon < kZoomSeconds) {
        if (Alone(run)) Glide(from, kZoomPosition, kZoomScale, (engine().time().time - start) / kZoomSeconds);
        co_await engine::NextFrame();
    }
    // Each run that reaches its end takes itself off the count; a leftover count would keep later
    // zooms from gliding.
    --running_;
    transform().SetLocalPosition(kZoomPosition);
    transform().SetLocalScale(kZoomScale);
    if (engine::Object* stack = Parent_Map.get()) {
        for (const auto& child : stack->children()) {
            // The map must skip itself here, or it would vanish together with its neighbours.
            if (child.get() != &object()) child->SetActive(false);
        }
    }
    if (engine::Object* npc = NPC_Group.get()) npc->SetActive(true);
}

engine::Sequence MapController::Scale_Down() {
    const Pose from{transform().localPosition(), transform().localScale()};
    const double start = engine().time().time;
    const Run run = Begin();
    while (engine().time().time - start + engine::kTimeEpsilon < kZoomSeconds) {
        if (Alone(run)) Glide(from, Base_Position, glm::vec3(1.0f), (engine().time().time - start) / kZoomSeconds);
        co_await engine::NextFrame();
    }
    --running_;
    Rest();
}

// Also the last step of Scale_Down. It neither stops a running zoom nor changes Map_Showing, so a
// caller closing the view uses StopZoom first, or the sequence would move the map again.
void MapController::Rest() {
    Draged = false;
    if (running_ < 0) running_ = 0;
    // Not started yet: the map is where the scene put it, and its rest is not known yet.
    if (!started_) return;
    transform().SetLocalPosition(Base_Position);
    transform().SetLocalScale(glm::vec3(1.0f));
    if (engine::Object* model = Map_Obj.get()) model->transform().SetLocalRotation(Base_Rot);
    if (engine::Object* stack = Parent_Map.get()) {
        for (const auto& child : stack->children()) child->SetActive(true);
    }
    if (engine::Object* npc = NPC_Group.get()) npc->SetActive(false);
    Draged = false;
}

// Stopped sequences never reach their own decrement, so the count is set to zero here.
void MapController::StopZoom() {
    StopAllSequences();
    running_ = 0;
}

// ---- MapTouch ---------------------------------------------------------------------------------------

bool MapTouch::Project(glm::vec3 world, glm::vec2& canvas) const {
    const engine::Object* cam = camera.get();
    if (cam == nullptr) return false;
    const auto* lens = cam->GetComponent<engine::render::Camera>();
    const float fov = lens != nullptr ? lens->fieldOfView : 60.0f;
    // Undoing the camera's position and rotation leaves z as the distance in front of it.
    const glm::vec3 local = glm::inverse(cam->transform().rotation()) * (world - cam->transform().position());
    if (local.z <= 0.01f) return false;
    const float h = std::tan(glm::radians(fov) * 0.5f);
    const float aspect = engine::ui::kCanvasWidth / engine::ui::kCanvasHeight;
    // Dividing by the half extent of the view at that depth gives -1 to 1 across the screen, then
    // canvas units from the centre. With a 60 degree field of view, a point 10 ahead and 5.77 up
    // lands on the top edge.
    canvas.x = local.x / (local.z * h * aspect) * engine::ui::kCanvasWidth * 0.5f;
    canvas.y = local.y / (local.z * h) * engine::ui::kCanvasHeight * 0.5f;
    return true;
}

MapController* MapTouch::Pick(glm::vec2 canvasPoint) const {
    const engine::Object* maps = stack.get();
    if (maps == nullptr) return nullptr;
    MapController* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (const auto& child : maps->children()) {
        if (!child->activeSelf()) continue;
        auto* map = child->GetComponent<MapController>();
        if (map == nullptr) continue;
        const LobbyManager* lobby = map->Lobby_Mgr.get();
        // A zoomed map fills the view: any press is on it.
        if (lobby != nullptr && lobby->Map_Showing && child->transform().localScale().x > 1.5f) return map;
        glm::vec2 at;
        if (!Project(child->transform().position(), at)) continue;
        const float d = glm::distance(at, canvasPoint);
        // Strictly nearer, so of two maps at the same distance the earlier child wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = map;
        }
    }
    return bestDistance <= kPickRadius ? best : nullptr;
}

void MapTouch::OnPress(bool isPressed) {
    if (isPressed) {
        const engine::ui::UiInput* ui = engine::ui::FindUi(engine());
        MapController* map = ui != nullptr ? Pick(ui->pointerPosition()) : nullptr;
        pressed_ = map != nullptr ? map->handleAs<MapController>() : engine::Handle<MapController>();
        return;
    }
    MapController* map = pressed_.get();
    // Cleared before the call, so the press is over whatever the map does with it. The release
    // goes to the map picked at the press, even if the pointer has since left it.
    pressed_ = {};
    if (map != nullptr) map->OnPointerUp();
}

void MapTouch::OnDrag(glm::vec2 delta) {
    MapController* map = pressed_.get();
    if (map == nullptr) return;
    const engine::ui::UiInput* ui = engine::ui::FindUi(engine());
    map->OnDrag(delta, ui != nullptr ? ui->pointerPosition() : glm::vec2(0.0f));
}

// ---- MapCamera --------------------------------------------------------------------------------------

void MapCamera::LateUpdate() {
    glm::vec3 target = home;
    if (const engine::Object* maps = stack.get()) {
        for (const auto& child : maps->children()) {
            // Any scale above 1 counts, so the camera sets off as soon as the map starts to grow
            // and turns home once Rest puts the scale back to 1.
            if (!child->activeSelf() || child->transform().localScale().x <= 1.0f) continue;
            // Moved with the zoomed (or zooming) map, so it stays in the middle of the picture at
            // the distance the maps are seen from: the zoom shows as the map growing.
            const glm::vec3 inParent = maps->transform().localPosition() +
                                       child->transform().localPosition() * maps->transform().localScale();
            target.y = home.y + inParent.y;
            target.z = home.z + inParent.z;
            break;
        }
    }
    engine::Transform& t = transform();
    // Covers about a tenth of the remaining way per frame at 60 frames per second, in unscaled
    // time.
    const float k = 1.0f - std::exp(-6.0f * static_cast<float>(engine().time().unscaledDeltaTime));
    t.SetLocalPosition(t.localPosition() + (target - t.localPosition()) * k);
}

}  // namespace game
