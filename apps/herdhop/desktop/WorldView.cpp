#include "apps/herdhop/desktop/WorldView.h"

#include <algorithm>
#include <cmath>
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
#include "game/rider/CharacterController.h"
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

using engine::render::gl::MeshId;
using engine::render::gl::Shape;
using engine::render::gl::Surface;

// The material of a plain box of the world: walls, holes, bars, bridges, the slide and the lava
// floor, each theme in its own stone; Plain for the rest.
Surface SurfaceFor(const game::ShapeLook& look, const engine::Object& o, int theme) {
    if (look.shape == "slide") return theme == 4 ? Surface::Lava : Surface::Slide;
    if (look.shape == "bridge") return Surface::Planks;
    if (look.shape != "box") return Surface::Plain;
    const std::string& tag = o.tag();
    if (o.name() == "Lava") return Surface::Lava;
    if (tag == "S_Hole") return theme == 4 ? Surface::Lava : theme == 3 ? Surface::Water : Surface::Pit;
    if (tag == "Wall_Player") return Surface::Bar;
    if (tag == "Wall" || tag == "S_Wall" || tag == "M_Wall") {
        switch (theme) {
            case 2: return Surface::MossyStone;
            case 3: return Surface::Ice;
            case 4: return Surface::Basalt;
            default: return Surface::Sandstone;
        }
    }
    return Surface::Plain;
}

engine::ui::Color Scaled(const engine::ui::Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// The box in its material, and what a bridge and a slide carry besides: rails and posts on a
// bridge; boulders, logs, snowballs or molten rocks tumbling along a slide's crest.
void AppendSurfaced(const game::ShapeLook& look, const engine::Object& o, const glm::mat4& world, Surface surface,
                    int theme, float time, std::vector<Shape>& out) {
    const engine::ui::Color body = ToColor(look.color);
    Shape box;
    box.mesh = MeshId::Cube;
    box.model = world * glm::scale(glm::mat4(1.0f), look.size);
    box.color = body;
    box.surface = surface;
    box.unlit = surface == Surface::Lava;
    out.push_back(box);
    const glm::vec3 s = look.size;
    if (look.shape == "bridge") {
        const engine::ui::Color wood = Scaled(body, 0.8f);
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * (s.x * 0.5f - 0.15f);
            Shape rail;
            rail.mesh = MeshId::Cube;
            rail.model = world * glm::translate(glm::mat4(1.0f), glm::vec3(x, 1.0f, 0.0f)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(0.18f, 0.16f, s.z));
            rail.color = wood;
            rail.surface = Surface::Planks;
            out.push_back(rail);
            const int posts = std::max(2, static_cast<int>(s.z / 3.0f) + 1);
            for (int i = 0; i < posts; ++i) {
                const float z = -s.z * 0.5f + s.z * static_cast<float>(i) / static_cast<float>(posts - 1);
                Shape post;
                post.mesh = MeshId::Cylinder;
                post.model = world * glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.5f, z)) *
                             glm::scale(glm::mat4(1.0f), glm::vec3(0.26f, 1.1f, 0.26f));
                post.color = Scaled(body, 0.65f);
                out.push_back(post);
            }
        }
        return;
    }
    if (look.shape == "slide" && o.name() == "SlideCrest") {
        // One lump every 3 units, rolling forward and bobbing out of step with its neighbours.
        engine::ui::Color lump = theme == 3 ? engine::ui::Color(0.96f, 0.98f, 1.0f)
                                 : theme == 2 ? engine::ui::Color(0.42f, 0.3f, 0.18f)
                                              : Scaled(body, 0.85f);
        const int count = std::max(3, static_cast<int>(s.x / 3.0f));
        for (int i = 0; i < count; ++i) {
            const float k = static_cast<float>(i);
            const float x = -s.x * 0.5f + (k + 0.5f) * s.x / static_cast<float>(count);
            const float bob = std::abs(std::sin(time * 3.0f + k * 1.7f)) * 0.7f;
            const float r = 1.3f + 0.5f * std::sin(k * 2.3f);
            Shape ball;
            ball.mesh = MeshId::Sphere;
            ball.model = world * glm::translate(glm::mat4(1.0f), glm::vec3(x, s.y * 0.5f + r * 0.35f + bob, 1.0f)) *
                         glm::rotate(glm::mat4(1.0f), time * 4.0f + k, glm::vec3(1, 0, 0)) *
                         glm::scale(glm::mat4(1.0f), glm::vec3(r * 1.1f, r, r));
            ball.color = lump;
            ball.surface = theme == 4 ? Surface::Lava : theme == 3 ? Surface::Ice : Surface::Plain;
            ball.unlit = theme == 4;
            out.push_back(ball);
        }
    }
}

// The eagle's swoop, drawn only: it comes in high and far ahead, dives to its real height as it
// nears the rider (where it can strike, so what is seen there is where it is), and climbs away
// once it has passed. Returns the lift above its true place and its pitch (nose down < 0).
struct Swoop {
    float lift = 0.0f;
    float pitch = 0.0f;
};
Swoop EagleSwoop(float eagleZ, float riderZ) {
    const float ahead = eagleZ - riderZ;
    Swoop s;
    if (ahead > 10.0f) {
        const float k = std::min((ahead - 10.0f) / 25.0f, 1.0f);
        s.lift = 7.0f * k * k;
        s.pitch = -0.55f * std::sin(k * 3.14159265f * 0.5f + 0.3f);
    } else if (ahead < -3.0f) {
        const float k = std::min((-3.0f - ahead) / 20.0f, 1.0f);
        s.lift = 6.0f * k * k;
        s.pitch = 0.5f * std::sqrt(k);
    }
    return s;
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
    const engine::Object* group = engine.Find(game::CharacterController::kObjectName);
    const auto* controller = group != nullptr ? group->GetComponent<game::CharacterController>() : nullptr;
    const engine::Transform* rider = controller != nullptr ? controller->charTrans() : nullptr;
    const engine::Object* eagle = engine.Find("eagle");
    Swoop swoop;
    if (rider != nullptr && eagle != nullptr && eagle->activeInHierarchy()) {
        swoop = EagleSwoop(eagle->transform().position().z, rider->position().z);
    }
    engine.VisitActive([&](engine::Object& o) {
        const auto* look = o.GetComponent<game::ShapeLook>();
        if (look == nullptr || !look->isActiveAndEnabled()) return true;
        if (o.GetComponent<engine::render::MeshRenderer>() != nullptr) return true;  // it has a look of its own
        const engine::Transform& t = o.transform();
        const float phase = static_cast<float>(reinterpret_cast<std::uintptr_t>(&o) % 997u) * 0.37f;
        glm::quat turn = t.rotation();
        if (look->spinDegrees != 0.0f) turn = turn * engine::Transform::FromEuler(glm::vec3(0.0f, look->spinDegrees, 0.0f));
        glm::mat4 world = glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(turn) *
                          glm::scale(glm::mat4(1.0f), t.lossyScale());
        if (swoop.lift > 0.0f && (&o == eagle || o.parent() == eagle)) {
            // The bird and what it carries move together, the bird tipped into its dive.
            const glm::vec3 centre = eagle->transform().position();
            world = glm::translate(glm::mat4(1.0f), centre + glm::vec3(0.0f, swoop.lift, 0.0f)) *
                    glm::rotate(glm::mat4(1.0f), swoop.pitch, glm::vec3(1, 0, 0)) * glm::translate(glm::mat4(1.0f), -centre) *
                    world;
        }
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
        if (const Surface surface = SurfaceFor(*look, o, juice.theme()); surface != Surface::Plain) {
            AppendSurfaced(*look, o, world, surface, juice.theme(), time, out);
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
