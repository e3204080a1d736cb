#pragma once
// The desktop's feel: motion that answers the game's events without touching the game. It
// watches the rider (its height, its flags, its coin count) and the tail effect each frame and
// adds to the picture only: the rider squashes on a landing and stretches as it rises, dust
// puffs where it lands, coins sparkle as they are taken, a trail follows the tail effect and a
// rainbow one the rider in fever, the camera follows smoothly and shakes on a crash, the death
// slide throws up dust (or snow, or embers) as it sweeps forward, lava holes spit sparks, and the
// music is lifted a semitone while fever lasts. Nothing here writes to what the game reads (the
// music's pitch is heard, never read), so runs play out exactly as they do headless.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/DrawList.h"
#include "engine/render/gl/GlRenderer.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace desktop {

class Juice {
public:
    // Once a frame, before the frame is drawn: reads the rider and advances the effects.
    void Update(engine::Engine& engine, int theme);
    // The music's pitch during fever; the window calls it after Update (there is no music headless).
    void LiftMusic(engine::Engine& engine);
    // The rider's squash and stretch on its own meshes (called for every mesh the frame draws).
    void AdjustMesh(const engine::render::MeshItem& item, glm::mat4& model) const;
    // The result panel's gold: every step of its count-up pops the number and flashes it gold.
    void AdjustUi(const engine::render::UiItem& item, engine::render::gl::GlRenderer::UiLook& look);
    // Smoothing and shake on the camera's placement.
    void AdjustCamera(glm::mat4& cameraWorld);
    // How far a spring is pressed down (1: at rest) after the rider came down on it.
    float SpringHeight(const engine::Object* spring) const;
    // The theme of the frame being drawn (1..4).
    int theme() const { return theme_; }
    // The puffs, sparkles and trails as shapes.
    // (The renderer tells the tail's model, so that its trail is made of copies of it.)
    void AddShapes(const engine::render::gl::GlRenderer& renderer, std::vector<engine::render::gl::Shape>& out) const;

private:
    struct Particle {
        glm::vec3 position{0.0f}, velocity{0.0f};
        float age = 0.0f, life = 0.5f, size = 0.3f;
        engine::ui::Color color;
        engine::render::gl::MeshId mesh = engine::render::gl::MeshId::Sphere;
        float grow = 1.5f;  // size multiplier at the end of its life
        glm::vec3 stretch{1.0f};  // per-axis scale on top of the size (speed lines are long)
        bool drag = true;         // slowed by the air
    };
    void Burst(glm::vec3 at, int count, float speed, float life, float size, engine::ui::Color color,
               engine::render::gl::MeshId mesh, float rise, float grow);

    const engine::Object* rider_ = nullptr;
    const engine::Object* spring_ = nullptr;  // compared, never followed: it may be gone
    float springT_ = 0.0f;
    glm::vec3 riderPos_{0.0f};
    float riderVy_ = 0.0f;
    bool haveRider_ = false;
    float squash_ = 0.0f;   // 1 right after a landing, falling to 0
    float stretch_ = 0.0f;  // while rising fast
    int coins_ = 0;
    int perfect_ = 0;
    std::string tailName_;
    bool over_ = false;
    bool fever_ = false;
    float shake_ = 0.0f;
    double lastTime_ = -1.0;
    float dt_ = 0.0f;
    std::uint32_t seed_ = 12345u;
    std::vector<Particle> particles_;
    std::deque<glm::vec3> feverTrail_;
    std::deque<glm::vec3> tailTrail_;
    engine::ui::Color tailColor_;
    std::optional<glm::vec3> smoothCamera_;
    std::optional<float> slideZ_;
    float emberClock_ = 0.0f;
    float musicPitch_ = 1.0f;
    std::string countText_;
    float countPop_ = 0.0f;
    int theme_ = 1;
};

}  // namespace desktop
