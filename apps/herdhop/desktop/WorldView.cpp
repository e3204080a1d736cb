#include "apps/herdhop/desktop/WorldView.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "apps/herdhop/desktop/Juice.h"
#include "apps/herdhop/desktop/ShapeModels.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ModelFile.h"
#include "engine/ui/Color.h"
#include "game/world/ShapeLook.h"

namespace desktop {

namespace {

engine::ui::Color ToColor(const glm::vec4& v) { return {v.r, v.g, v.b, v.a}; }

// The shapes with a baked model of their own: the model's motion, or none for props.
struct ModelMotion {
    float speed = 0.0f;      // radians per second of the parts' swing
    float amplitude = 0.0f;  // 0: the parts stay still
    float spin = 0.0f;       // radians per second about y (coins)
};
ModelMotion MotionFor(std::string_view shape, const engine::Object& o) {
    if (shape == "coin") return {0.0f, 0.0f, 3.0f};
    if (shape == "eagle" || shape == "bird") return {7.0f, 1.0f, 0.0f};
    // Animals on the strip run; the bush's lion and the dangerous ones too.
    if (o.parent() != nullptr && (o.parent()->tag() == "NPC" || shape == "lion")) return {10.0f, 1.0f, 0.0f};
    return {};
}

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

void AddWorldLooks(engine::Engine& engine, const engine::render::gl::GlRenderer& renderer, const Juice& juice,
                   std::vector<engine::render::gl::Shape>& out) {
    const float time = static_cast<float>(engine.time().time);
    engine.VisitActive([&](engine::Object& o) {
        const auto* look = o.GetComponent<game::ShapeLook>();
        if (look == nullptr || !look->isActiveAndEnabled()) return true;
        if (o.GetComponent<engine::render::MeshRenderer>() != nullptr) return true;  // it has a look of its own
        const engine::Transform& t = o.transform();
        const float phase = static_cast<float>(reinterpret_cast<std::uintptr_t>(&o) % 997u) * 0.37f;
        const glm::mat4 world = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation()) *
                                glm::scale(glm::mat4(1.0f), t.lossyScale());
        int model = look->model.empty() ? -1 : renderer.FindModel(look->model);
        if (model < 0) model = renderer.FindModel(look->shape);
        if (model >= 0) {
            const ModelMotion m = MotionFor(look->shape, o);
            engine::render::gl::Shape s;
            s.modelId = model;
            glm::mat4 placed = world;
            if (m.spin != 0.0f) placed = placed * glm::rotate(glm::mat4(1.0f), time * m.spin + phase, glm::vec3(0, 1, 0));
            if (look->shape == "spring") {
                // pressed about its base
                const float k = juice.SpringHeight(&o);
                const float h = look->size.y * 0.5f;
                placed = placed * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -h, 0.0f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(1.0f + (1.0f - k) * 0.3f, k, 1.0f + (1.0f - k) * 0.3f)) *
                         glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, h, 0.0f));
            }
            s.model = placed * glm::scale(glm::mat4(1.0f), look->size);
            s.color = engine::ui::Color(1.0f, 1.0f, 1.0f, look->color.a);
            s.motion = glm::vec3(phase, m.speed, m.amplitude);
            out.push_back(s);
            return true;
        }
        if (look->shape == "box" && (o.name() == "Ground" || o.name() == "StartGround")) {
            engine::render::gl::Shape g;
            g.mesh = engine::render::gl::MeshId::Cube;
            g.model = world * glm::scale(glm::mat4(1.0f), look->size);
            g.color = ToColor(look->color);
            g.ground = true;
            out.push_back(g);
            return true;
        }
        LookParams p;
        p.shape = look->shape;
        p.size = look->size;
        p.body = ToColor(look->color);
        p.accent = ToColor(look->accent);
        p.world = world;
        p.time = time;
        p.phase = phase;
        AppendLook(p, out);
        return true;
    });
}

// A build without the models draws primitives.
void LoadModels(engine::render::gl::GlRenderer& renderer, const std::filesystem::path& packageDir, engine::Log& log) {
    const std::filesystem::path path = packageDir / "Models" / "models.bin";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        log.Warning("No models at " + path.string() + ": the world is drawn with primitives");
        return;
    }
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    engine::render::ModelFile file;
    std::string error;
    if (!engine::render::ModelFile::Decode(bytes, file, &error) || !renderer.LoadModels(file, &error)) {
        log.Error("The models cannot be used (" + error + "): the world is drawn with primitives");
        return;
    }
    log.Info("Models: " + std::to_string(file.models.size()) + " names, " + std::to_string(file.indices.size() / 3) +
             " triangles");
}

}  // namespace desktop
