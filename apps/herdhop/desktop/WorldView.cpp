#include "apps/herdhop/desktop/WorldView.h"

#include <cstdint>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "apps/herdhop/desktop/ShapeModels.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Color.h"
#include "game/world/ShapeLook.h"

namespace desktop {

namespace {

engine::ui::Color ToColor(const glm::vec4& v) { return {v.r, v.g, v.b, v.a}; }

}  // namespace

engine::render::gl::CameraView FollowCamera(engine::Engine& engine) {
    // Without a target (a scene still being put together) the camera looks at the strip's start.
    engine::Object* target = engine.Find("CameraTarget");
    const glm::vec3 at = target != nullptr ? target->transform().position() : glm::vec3(0.0f);
    const glm::vec3 eye = at + glm::vec3(0.0f, 7.0f, -9.0f);
    const glm::vec3 look = at + glm::vec3(0.0f, 0.0f, 6.0f);
    const glm::vec3 forward = glm::normalize(look - eye);
    const glm::vec3 right = glm::normalize(glm::cross(glm::vec3(0, 1, 0), forward));
    const glm::vec3 up = glm::cross(forward, right);
    engine::render::gl::CameraView view;
    view.world = glm::mat4(glm::vec4(right, 0), glm::vec4(up, 0), glm::vec4(forward, 0), glm::vec4(eye, 1));
    view.fieldOfView = 60.0f;
    view.farClip = 400.0f;
    return view;
}

void AddWorldLooks(engine::Engine& engine, std::vector<engine::render::gl::Shape>& out) {
    const float time = static_cast<float>(engine.time().time);
    engine.VisitActive([&](engine::Object& o) {
        const auto* look = o.GetComponent<game::ShapeLook>();
        if (look == nullptr || !look->isActiveAndEnabled()) return true;
        if (o.GetComponent<engine::render::MeshRenderer>() != nullptr) return true;  // it has a look of its own
        const engine::Transform& t = o.transform();
        LookParams p;
        p.shape = look->shape;
        p.size = look->size;
        p.body = ToColor(look->color);
        p.accent = ToColor(look->accent);
        p.world = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation()) *
                  glm::scale(glm::mat4(1.0f), t.lossyScale());
        p.time = time;
        p.phase = static_cast<float>(reinterpret_cast<std::uintptr_t>(&o) % 997u) * 0.37f;
        AppendLook(p, out);
        return true;
    });
}

}  // namespace desktop
