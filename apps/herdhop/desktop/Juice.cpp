/*
 * Adds short-lived visual and musical effects on top of the game by watching its objects from
 * outside. Update runs first in a frame: it derives dt_, compares the rider's state with the last
 * frame's, and starts particles, trails and the timers that count from 1 down to 0. The Adjust
 * methods, SpringHeight and AddShapes then turn that state into changed matrices, label looks and
 * extra shapes. LiftMusic and AdjustCamera ease with the same dt_, so they expect one call per
 * Update.
 */
#include "apps/herdhop/desktop/Juice.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/render/MeshRenderer.h"
#include "game/rider/CharacterController.h"
#include "game/world/ShapeLook.h"

namespace desktop {

namespace {

using engine::render::gl::MeshId;
using engine::ui::Color;

// Checks `o` itself and up to five parents above it. The limit bounds the cost per mesh; anything
// nested deeper counts as not under the ancestor.
bool Under(const engine::Object* o, const engine::Object* ancestor) {
    for (int depth = 0; o != nullptr && depth < 6; ++depth, o = o->parent()) {
        if (o == ancestor) return true;
    }
    return false;
}

// What a landing kicks up in each theme: sand, leaves, snow, ash.
Color DustOf(int theme) {
    switch (theme) {
        case 2: return {0.45f, 0.7f, 0.3f, 0.8f};
        case 3: return {0.95f, 0.97f, 1.0f, 0.85f};
        case 4: return {0.35f, 0.3f, 0.3f, 0.8f};
        default: return {0.93f, 0.8f, 0.55f, 0.8f};
    }
}

}  // namespace

// Spreads `count` particles in a ring around `at`. Ten of them stand 0.63 radians apart, each
// turned by up to 0.99 more so that the ring looks uneven, and the upward speed varies from 0.6 to
// about 1.39 times `rise`. `grow` is the size at the end of life relative to the start.
void Juice::Burst(glm::vec3 at, int count, float speed, float life, float size, Color color, MeshId mesh, float rise,
                  float grow) {
    for (int i = 0; i < count; ++i) {
        // A small generator of its own: the game's random numbers are never drawn from here.
        seed_ = seed_ * 1664525u + 1013904223u;
        const float a = static_cast<float>(i) / static_cast<float>(count) * 6.2831853f + static_cast<float>(seed_ % 100u) * 0.01f;
        Particle p;
        p.position = at;
        p.velocity = glm::vec3(std::cos(a) * speed, rise * (0.6f + static_cast<float>((seed_ >> 8) % 100u) * 0.008f), std::sin(a) * speed);
        p.life = life;
        p.size = size;
        p.color = color;
        p.mesh = mesh;
        p.grow = grow;
        particles_.push_back(p);
    }
}

void Juice::Update(engine::Engine& engine, int theme) {
    theme_ = theme;
    const double now = engine.time().time;
    // The first call has no earlier time and gives 0. Later steps are capped at 0.1 s, so a long
    // stall cannot throw particles far or finish every timer at once. A step of 0 also occurs
    // while game time stands still, hence the dt_ checks before the divisions below.
    dt_ = lastTime_ < 0.0 ? 0.0f : static_cast<float>(std::clamp(now - lastTime_, 0.0, 0.1));
    lastTime_ = now;

    engine::Object* group = engine.Find("CharacterGroup");
    const auto* rider = group != nullptr ? group->GetComponent<game::CharacterController>() : nullptr;
    rider_ = group;
    if (group != nullptr && dt_ > 0.0f) {
        // The rider's own object moves; the group it sits in may stay where it is.
        const engine::Transform* body = rider != nullptr ? rider->charTrans() : nullptr;
        const glm::vec3 pos = body != nullptr ? body->position() : group->transform().position();
        // Vertical speed comes from the change in position, so the first frame with a rider counts
        // as 0.
        const float vy = haveRider_ ? (pos.y - riderPos_.y) / dt_ : 0.0f;
        // A landing: the fall turns into the next jump.
        if (haveRider_ && riderVy_ < -2.0f && vy > riderVy_ + 4.0f && rider != nullptr && rider->isRun) {
            squash_ = 1.0f;
            // Came down on a spring? It bounces.
            float best = 2.5f;
            // Finds the nearest spring within 2.5 units, ignoring height. `best` shrinks with each
            // hit, so the last one stored is the closest. SpringHeight only compares the stored
            // pointer and does not follow it.
            engine.VisitActive([&](engine::Object& o) {
                if (const auto* look = o.GetComponent<game::ShapeLook>(); look != nullptr && look->shape == "spring") {
                    const glm::vec3 d = o.transform().position() - pos;
                    const float dist = std::sqrt(d.x * d.x + d.z * d.z);
                    if (dist < best) {
                        best = dist;
                        spring_ = &o;
                        springT_ = 1.0f;
                    }
                }
                return true;
            });
            Burst(pos + glm::vec3(0.0f, 0.1f, 0.0f), 10, 2.6f, 0.5f, 0.28f, DustOf(theme), MeshId::Sphere, 0.8f, 2.2f);
        }
        // Rising at 7 units per second gives 0.5, 14 or more gives 1, and falling gives 0.
        stretch_ = std::clamp(vy / 14.0f, 0.0f, 1.0f);
        riderVy_ = vy;
        riderPos_ = pos;
        haveRider_ = true;
    } else if (group == nullptr) {
        // Forgetting the rider stops a later one from being measured against the old position,
        // which could look like a huge speed.
        haveRider_ = false;
    }
    // The rates set how long each effect lasts from a start of 1: about 0.18 s for the squash,
    // 0.14 s for the count pop and 0.4 s for the spring.
    squash_ = std::max(0.0f, squash_ - dt_ * 5.5f);
    countPop_ = std::max(0.0f, countPop_ - dt_ * 7.0f);
    springT_ = std::max(0.0f, springT_ - dt_ * 2.5f);

    if (rider != nullptr) {
        const int coins = rider->GetCoinCount();
        if (coins > coins_ && rider->isRun) {
            Burst(riderPos_ + glm::vec3(0.0f, 1.4f, 0.0f), 6, 1.8f, 0.45f, 0.16f, Color(1.0f, 0.9f, 0.3f, 1.0f), MeshId::Pyramid,
                  2.5f, 0.2f);
        }
        // Stored even when the count drops, so a counter that restarts at 0 becomes the new
        // baseline and its next coin bursts again.
        coins_ = coins;
        // A perfect landing: a golden ring spreads from the rider's feet.
        if (rider->perfectJumpCount > perfect_ && rider->isRun) {
            Particle ring;
            ring.position = riderPos_ + glm::vec3(0.0f, 0.15f, 0.0f);
            ring.life = 0.4f;
            ring.size = 1.2f;
            ring.grow = 3.0f;
            ring.color = Color(1.0f, 0.85f, 0.3f, 0.9f);
            ring.mesh = MeshId::Torus;
            particles_.push_back(ring);
        }
        perfect_ = rider->perfectJumpCount;
        const bool over = rider->isOver || rider->isGameOver;
        // Only the change from not over to over starts the shake; without over_ it would be
        // renewed on each update after the end.
        if (over && !over_ && rider->isRun) shake_ = 1.0f;
        over_ = over;
        fever_ = rider->isFeverOn;
    }
    shake_ = std::max(0.0f, shake_ - dt_ * 3.0f);

    // The death slide on its sweep: a spray along its front foot.
    if (const engine::Object* slide = engine.Find("SlideFront"); slide != nullptr && dt_ > 0.0f) {
        const glm::vec3 at = slide->transform().position();
        // With no earlier position the speed is 0, so a slide that has just appeared sprays
        // nothing. The else branch clears the position when the slide is gone or no time has
        // passed.
        const float speed = slideZ_ ? (at.z - *slideZ_) / dt_ : 0.0f;
        slideZ_ = at.z;
        if (over_ && speed > 2.0f && std::abs(at.z - riderPos_.z) < 60.0f) {
            const Color spray = theme == 4 ? Color(1.0f, 0.55f, 0.1f, 0.95f) : DustOf(theme);
            // Chunky voxel puffs: a dozen triangles each, two a frame.
            for (int i = 0; i < 2; ++i) {
                seed_ = seed_ * 1664525u + 1013904223u;
                // Maps the random number to a place between -19 and 19 across the strip.
                const float x = (static_cast<float>(seed_ % 1000u) / 1000.0f - 0.5f) * 38.0f;
                Burst(glm::vec3(x, 0.4f, at.z + 2.5f), 1, 2.0f, 0.7f, 0.8f, spray, MeshId::Cube, 3.5f, 2.2f);
            }
        }
    } else {
        slideZ_.reset();
    }

    // Lava holes near the rider spit a spark now and then.
    emberClock_ += dt_;
    // At most one round of sparks each 0.12 s, with one spark for each matching hole from 8 units
    // behind the rider to 45 ahead.
    if (theme == 4 && emberClock_ > 0.12f && haveRider_) {
        emberClock_ = 0.0f;
        engine.VisitActive([&](engine::Object& o) {
            if (!o.CompareTag("S_Hole")) return true;
            const glm::vec3 at = o.transform().position();
            if (at.z < riderPos_.z - 8.0f || at.z > riderPos_.z + 45.0f) return true;
            const auto* look = o.GetComponent<game::ShapeLook>();
            if (look == nullptr) return true;
            seed_ = seed_ * 1664525u + 1013904223u;
            const float fx = static_cast<float>(seed_ % 1000u) / 1000.0f - 0.5f;
            // The second coordinate uses higher bits of the same seed, so one step of the
            // generator serves both.
            const float fz = static_cast<float>((seed_ >> 10) % 1000u) / 1000.0f - 0.5f;
            Particle p;
            p.position = at + glm::vec3(fx * look->size.x * 0.8f, 0.3f, fz * look->size.z * 0.8f);
            p.velocity = glm::vec3(0.0f, 4.5f, 0.0f);
            p.life = 0.8f;
            p.size = 0.22f;
            p.grow = 0.3f;
            p.color = Color(1.0f, 0.7f, 0.2f, 1.0f);
            p.mesh = MeshId::Cube;
            particles_.push_back(p);
            return true;
        });
    }

    // Fever's speed lines: thin streaks rushing past the rider and the camera.
    if (fever_ && !over_ && haveRider_ && dt_ > 0.0f) {
        for (int i = 0; i < 2; ++i) {
            seed_ = seed_ * 1664525u + 1013904223u;
            const float fx = static_cast<float>(seed_ % 1000u) / 1000.0f * 2.0f - 1.0f;
            const float fy = static_cast<float>((seed_ >> 10) % 1000u) / 1000.0f;
            Particle p;
            // The extra 1.5 keeps a gap around the rider's line: fx of -0.2 lands at -3.3, and no
            // streak starts closer than 1.5 to the side. At 70 units per second for 0.5 s a streak
            // travels from 22 units ahead to about 13 behind.
            p.position = riderPos_ + glm::vec3(fx * 9.0f + (fx < 0.0f ? -1.5f : 1.5f), 0.6f + fy * 5.0f, 22.0f);
            p.velocity = glm::vec3(0.0f, 0.0f, -70.0f);
            p.life = 0.5f;
            p.size = 1.0f;
            p.grow = 1.0f;
            p.stretch = glm::vec3(0.07f, 0.07f, 3.5f);
            p.drag = false;
            p.color = Color(1.0f, 1.0f, 1.0f, 0.7f);
            p.mesh = MeshId::Cube;
            particles_.push_back(p);
        }
    }

    for (Particle& p : particles_) {
        p.age += dt_;
        p.position += p.velocity * dt_;
        // With dt_ capped at 0.1 the factor stays at 0.7 or above, so drag slows a particle but
        // does not reverse it.
        if (p.drag) p.velocity *= std::max(0.0f, 1.0f - dt_ * 3.0f);
    }
    // Removing expired particles after ageing them keeps age / life below 1 in AddShapes, so the
    // fade does not turn negative.
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());

    if (fever_ && haveRider_) {
        // The newest point goes in front and the list holds 18. Once fever ends one point leaves
        // per update, so the trail shortens from its old end instead of vanishing.
        feverTrail_.push_front(riderPos_ + glm::vec3(0.0f, 0.7f, 0.0f));
        if (feverTrail_.size() > 18) feverTrail_.pop_back();
    } else if (!feverTrail_.empty()) {
        feverTrail_.pop_back();
    }

    // The tail effect: the rider's mesh named "tail_...", trailed by fading copies.
    bool tailSeen = false;
    if (group != nullptr) {
        engine.VisitActive([&](engine::Object& o) {
            if (tailSeen || !Under(&o, group)) return !tailSeen;
            if (const auto* m = o.GetComponent<engine::render::MeshRenderer>();
                m != nullptr && m->isActiveAndEnabled() && m->meshName.rfind("tail_", 0) == 0) {
                tailSeen = true;
                // Colour and name are kept after the tail is gone, so the remaining trail drains
                // in the same look.
                tailColor_ = m->color;
                tailName_ = m->meshName;
                tailTrail_.push_front(o.transform().position());
                if (tailTrail_.size() > 14) tailTrail_.pop_back();
            }
            return !tailSeen;
        });
    }
    if (!tailSeen && !tailTrail_.empty()) tailTrail_.pop_back();
}

// Detects a new coin result from the label's text, since the counter itself is not read here. Each
// change sets countPop_ to 1 and Update lets it fade. At 1 the label is 1.3 times its size with
// blue at 0.45; at 0.5 it is 1.15 times.
void Juice::AdjustUi(const engine::render::UiItem& item, engine::render::gl::GlRenderer::UiLook& look) {
    if (item.kind != engine::render::UiItemKind::Label || item.label == nullptr || item.object == nullptr ||
        item.object->name() != "resultCoinLbl") {
        return;
    }
    const std::string& text = item.label->text();
    if (text != countText_) {
        // A new number (not the panel's first "0" or its clearing): pop.
        if (!text.empty() && text != "0") countPop_ = 1.0f;
        countText_ = text;
    }
    if (countPop_ <= 0.0f) return;
    look.scale = 1.0f + 0.3f * countPop_;
    look.tint = Color(1.0f, 1.0f, 1.0f - 0.55f * countPop_, 1.0f);
}

void Juice::LiftMusic(engine::Engine& engine) {
    // A semitone up while fever runs, eased in and out over about a third of a second.
    const float target = fever_ && !over_ ? 1.0595f : 1.0f;
    // The exponential step makes the easing nearly independent of the frame rate: at 60 frames per
    // second it closes about an eighth of the gap each frame.
    musicPitch_ += (target - musicPitch_) * (1.0f - std::exp(-dt_ * 8.0f));
    // Easing alone only creeps towards the target, so the last bit is snapped. The check before
    // SetPitch then spares calls once the source has settled.
    if (std::abs(target - musicPitch_) < 0.002f) musicPitch_ = target;
    engine::Object* music = engine.Find("audio_BGM");
    auto* source = music != nullptr ? music->GetComponent<engine::AudioSource>() : nullptr;
    if (source != nullptr && std::abs(source->pitch() - musicPitch_) > 0.0005f) source->SetPitch(musicPitch_);
}

// Gives the height factor for one spring, 1 for any but the last one hit. Over 0.4 s t runs from 0
// to 1: the factor starts at 0.5, overshoots to about 1.21 near t = 0.17 and ends within 0.01 of
// 1.
float Juice::SpringHeight(const engine::Object* spring) const {
    if (spring != spring_ || springT_ <= 0.0f) return 1.0f;
    // Pressed to half at once, then a damped wobble back to rest.
    const float t = 1.0f - springT_;
    return 1.0f - 0.5f * std::exp(-t * 5.0f) * std::cos(t * 18.0f);
}

void Juice::AdjustMesh(const engine::render::MeshItem& item, glm::mat4& model) const {
    if (rider_ == nullptr || !haveRider_ || !Under(item.object, rider_)) return;
    if (item.renderer != nullptr && item.renderer->meshName.rfind("tail_", 0) == 0) return;
    // Squash: wide and low right after a landing, springing back; stretch: tall and thin rising.
    const float s = std::sin(squash_ * 3.14159265f) * 0.35f * squash_ + 0.0f;
    const float y = 1.0f - s + stretch_ * 0.14f;
    // Width follows 1 / sqrt(height) to keep the volume: a height of 0.8 gives about 1.12. The
    // floor of 0.3 guards the root and the division.
    const float xz = 1.0f / std::sqrt(std::max(y, 0.3f));
    const glm::vec3 feet = riderPos_;
    // Scaling about the feet keeps them on the ground. The scale is multiplied on the left, so it
    // acts on world axes whatever the mesh's own rotation.
    model = glm::translate(glm::mat4(1.0f), feet) * glm::scale(glm::mat4(1.0f), glm::vec3(xz, y, xz)) *
            glm::translate(glm::mat4(1.0f), -feet) * model;
}

// Expects the camera's unadjusted position on each call; feeding the result back in would smooth
// it twice.
void Juice::AdjustCamera(glm::mat4& cameraWorld) {
    glm::vec3 pos(cameraWorld[3]);
    // Follow with a short lag: the camera eases after the rider instead of jerking with it.
    if (!smoothCamera_ || glm::distance(*smoothCamera_, pos) > 30.0f) smoothCamera_ = pos;
    const float k = 1.0f - std::exp(-dt_ * 9.0f);
    *smoothCamera_ += (pos - *smoothCamera_) * k;
    // Along the strip the camera keeps up exactly, so the rider never drifts on screen at speed.
    smoothCamera_->z = pos.z;
    glm::vec3 placed = *smoothCamera_;
    if (shake_ > 0.0f) {
        const float t = static_cast<float>(lastTime_);
        // Squaring makes the shake die quickly: 0.35 units at the start, under 0.09 at half time.
        // It goes into a copy, so the smoothed position does not pick it up.
        const float a = 0.35f * shake_ * shake_;
        placed += glm::vec3(std::sin(t * 71.0f) * a, std::sin(t * 53.0f + 1.3f) * a, 0.0f);
    }
    cameraWorld[3] = glm::vec4(placed, 1.0f);
}

void Juice::AddShapes(const engine::render::gl::GlRenderer& renderer, std::vector<engine::render::gl::Shape>& out) const {
    for (const Particle& p : particles_) {
        const float t = p.age / p.life;
        engine::render::gl::Shape s;
        s.mesh = p.mesh;
        // Moves linearly from `size` to `size * grow`: 0.28 growing by 2.2 is about 0.45 at half
        // life.
        const float size = p.size * (1.0f + (p.grow - 1.0f) * t);
        const glm::vec3 scale = (p.mesh == MeshId::Torus ? glm::vec3(size, size * 0.15f, size) : glm::vec3(size)) * p.stretch;
        const float spin = p.drag ? p.age * 9.0f : 0.0f;  // speed lines keep their heading
        s.model = glm::translate(glm::mat4(1.0f), p.position) * glm::rotate(glm::mat4(1.0f), spin, glm::vec3(0, 1, 0)) *
                  glm::scale(glm::mat4(1.0f), scale);
        s.color = p.color;
        s.color.a = p.color.a * (1.0f - t);
        s.unlit = true;
        out.push_back(s);
    }
    // Starts at 1 because point 0 is the rider's current place. Older points get a higher t, so
    // they are smaller and fainter.
    for (std::size_t i = 1; i < feverTrail_.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(feverTrail_.size());
        const float hue = std::fmod(static_cast<float>(i) * 0.07f + static_cast<float>(lastTime_) * 0.6f, 1.0f);
        // Three cosines a third of a turn apart make a rainbow; lastTime_ shifts the hue so that
        // the colours run along the trail.
        const Color c(0.5f + 0.5f * std::cos(6.283f * hue), 0.5f + 0.5f * std::cos(6.283f * (hue - 0.33f)),
                      0.5f + 0.5f * std::cos(6.283f * (hue - 0.67f)), 0.55f * (1.0f - t));
        engine::render::gl::Shape s;
        s.mesh = MeshId::Sphere;
        s.model = glm::translate(glm::mat4(1.0f), feverTrail_[i]) * glm::scale(glm::mat4(1.0f), glm::vec3(0.6f * (1.0f - t * 0.6f)));
        s.color = c;
        s.unlit = true;
        out.push_back(s);
    }
    // -1 stands for no model; the trail then draws plain spheres in the tail's colour.
    const int tailModel = tailName_.empty() ? -1 : renderer.FindModel(tailName_);
    for (std::size_t i = 1; i < tailTrail_.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(tailTrail_.size());
        engine::render::gl::Shape s;
        s.mesh = MeshId::Sphere;
        s.modelId = tailModel;
        s.model = glm::translate(glm::mat4(1.0f), tailTrail_[i]) * glm::scale(glm::mat4(1.0f), glm::vec3(0.28f * (1.0f - t * 0.7f)));
        s.color = tailModel >= 0 ? Color(1.0f, 1.0f, 1.0f) : tailColor_;  // a model has its own colours
        s.color.a = 0.7f * (1.0f - t);
        s.unlit = true;
        out.push_back(s);
    }
}

}  // namespace desktop
