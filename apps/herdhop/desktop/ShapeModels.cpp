/*
 * Builds each named shape out of primitive meshes and appends them to the caller's list.
 * AppendLook chooses a branch by the shape's name; animals start from the shared bodies of
 * Quadruped or Biped and then get their own horns, plates or trunk. Every piece goes through
 * Parts, which turns fractions of the look's size into a world matrix. Motion is computed afresh
 * from the look's time and phase, so nothing is remembered between calls.
 */
#include "apps/herdhop/desktop/ShapeModels.h"

#include <cmath>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

namespace desktop {

namespace {

using engine::render::gl::MeshId;
using engine::render::gl::Shape;
using engine::ui::Color;

// A factor above 1 brightens and nothing here clamps the result; alpha is left as it is.
Color Shade(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Holds references to the look and the output list, so both must outlive it.
class Parts {
public:
    Parts(const LookParams& l, std::vector<Shape>& out) : l_(l), out_(out) {}

    // A part centred at `at` with extents `ext`, both as fractions of the look's size.
    void Add(MeshId mesh, glm::vec3 at, glm::vec3 ext, const Color& c, const glm::mat4& pose = glm::mat4(1.0f)) {
        Shape s;
        s.mesh = mesh;
        // Applied right to left: the mesh is scaled, posed about its own centre, moved to its
        // place, then put in the world. The extents therefore belong to the axes before the pose:
        // a part with y extent 0.9 laid along z is 0.9 of size.y long, not of size.z.
        s.model = l_.world * glm::translate(glm::mat4(1.0f), at * l_.size) * pose * glm::scale(glm::mat4(1.0f), ext * l_.size);
        s.color = c;
        out_.push_back(s);
        ++count_;
    }
    // A limb hanging from `hip`, swinging about x by `angle` radians.
    void Leg(glm::vec3 hip, glm::vec3 ext, float angle, const Color& c) {
        // The cylinder is first lowered by half its length so that its top sits at the hip, and
        // only then rotated; the other order would spin it about its middle. With ext.y 0.4 and
        // size.y 2 the limb is 0.8 long and drops by 0.4. A positive angle carries the foot
        // towards -z, backwards.
        const glm::mat4 pose = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(1, 0, 0)) *
                               glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -ext.y * 0.5f * l_.size.y, 0.0f));
        Shape s;
        s.mesh = MeshId::Cylinder;
        s.model = l_.world * glm::translate(glm::mat4(1.0f), hip * l_.size) * pose * glm::scale(glm::mat4(1.0f), ext * l_.size);
        s.color = c;
        out_.push_back(s);
        ++count_;
    }
    // Marks only the part appended last, so it must directly follow the Add it is meant for, and a
    // model of several glowing parts calls it after each.
    void Unlit() { out_.back().unlit = true; }
    std::size_t count() const { return count_; }

private:
    const LookParams& l_;
    std::vector<Shape>& out_;
    std::size_t count_ = 0;
};

bool Is(std::string_view s, std::initializer_list<std::string_view> names) {
    for (auto n : names) {
        if (s == n) return true;
    }
    return false;
}

void Quadruped(const LookParams& l, Parts& p, float legLength, float neck, bool bigHead) {
    const float swing = std::sin(l.time * 10.0f + l.phase) * 0.5f;
    // The absolute value makes the body rise twice per leg cycle, and only upwards, by at most
    // 0.03 of the height.
    const float bob = std::abs(std::sin(l.time * 10.0f + l.phase)) * 0.03f;
    const float bodyBottom = -0.5f + legLength;
    const float bodyH = 0.55f * (1.0f - legLength) + 0.2f;
    const float bodyY = bodyBottom + bodyH * 0.5f + bob;
    p.Add(MeshId::Cube, {0.0f, bodyY, -0.05f}, {0.9f, bodyH, 0.75f}, l.body);
    const float headSize = bigHead ? 0.42f : 0.3f;
    p.Add(MeshId::Cube, {0.0f, bodyY + bodyH * 0.3f + neck, 0.38f}, {headSize * 1.1f, headSize, headSize * 1.2f}, l.body);
    p.Add(MeshId::Cube, {0.0f, bodyY + bodyH * 0.3f + neck - headSize * 0.2f, 0.38f + headSize * 0.6f},
          {headSize * 0.6f, headSize * 0.45f, headSize * 0.3f}, l.accent);
    // Short necks are skipped because the head already meets the body: the cats' 0.02 adds no
    // part, the horse's 0.18 does.
    if (neck > 0.05f) p.Add(MeshId::Cube, {0.0f, bodyY + bodyH * 0.25f + neck * 0.5f, 0.3f}, {0.22f, neck + 0.1f, 0.2f}, l.body);
    const Color legs = Shade(l.body, 0.8f);
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0) ? -0.3f : 0.3f;
        const float z = (i < 2) ? 0.25f : -0.32f;
        // Legs 0 and 3, a front and a rear one on opposite sides, swing together against the other
        // two, as in a trot.
        const float a = ((i == 0 || i == 3) ? swing : -swing);
        // The hip starts 0.02 inside the body so that no gap opens as the leg swings. With the
        // extra 0.04 of length the foot hangs at -0.52 plus the bob.
        p.Leg({x, bodyBottom + 0.02f + bob, z}, {0.16f, legLength + 0.04f, 0.12f}, a, legs);
    }
    p.Add(MeshId::Cube, {0.0f, bodyY + bodyH * 0.2f, -0.46f}, {0.06f, 0.08f, 0.12f}, l.accent);  // tail
}

void Biped(const LookParams& l, Parts& p, bool longTail) {
    const float swing = std::sin(l.time * 9.0f + l.phase) * 0.6f;
    p.Add(MeshId::Capsule, {0.0f, 0.08f, 0.0f}, {0.55f, 0.45f, 0.6f}, l.body);
    p.Add(MeshId::Cube, {0.0f, 0.34f, 0.36f}, {0.34f, 0.3f, 0.4f}, l.body);
    p.Add(MeshId::Cube, {0.0f, 0.24f, 0.5f}, {0.26f, 0.1f, 0.14f}, l.accent);
    // Tips the cone's y axis back by about 83 degrees, so the tail points behind the animal and
    // slightly up.
    if (longTail) p.Add(MeshId::Cone, {0.0f, 0.05f, -0.35f}, {0.18f, 0.3f, 0.4f}, l.body, glm::rotate(glm::mat4(1.0f), -1.45f, glm::vec3(1, 0, 0)));
    // Hip at -0.12 and length 0.38 bring the foot to -0.5, the bottom of the box; a change to one
    // needs the other.
    p.Leg({-0.18f, -0.12f, 0.0f}, {0.16f, 0.38f, 0.16f}, swing, Shade(l.body, 0.8f));
    p.Leg({0.18f, -0.12f, 0.0f}, {0.16f, 0.38f, 0.16f}, -swing, Shade(l.body, 0.8f));
}

}  // namespace

std::size_t AppendLook(const LookParams& l, std::vector<Shape>& out) {
    Parts p(l, out);
    const std::string_view s = l.shape;
    const float t = l.time;
    if (Is(s, {"horse", "antelope", "deer"})) {
        Quadruped(l, p, 0.45f, 0.18f, false);
        if (s == "deer") {
            p.Add(MeshId::Cone, {-0.1f, 0.5f, 0.34f}, {0.05f, 0.16f, 0.05f}, l.accent);
            p.Add(MeshId::Cone, {0.1f, 0.5f, 0.34f}, {0.05f, 0.16f, 0.05f}, l.accent);
        }
    } else if (Is(s, {"bovine", "pig", "rodent", "fox", "anteater", "bear", "ankylosaur"})) {
        Quadruped(l, p, s == "bear" ? 0.32f : 0.28f, 0.0f, s == "bear");
        if (s == "bovine") {
            p.Add(MeshId::Cone, {-0.2f, 0.32f, 0.4f}, {0.06f, 0.14f, 0.06f}, l.accent);
            p.Add(MeshId::Cone, {0.2f, 0.32f, 0.4f}, {0.06f, 0.14f, 0.06f}, l.accent);
        }
        if (s == "ankylosaur") p.Add(MeshId::Sphere, {0.0f, 0.0f, -0.5f}, {0.22f, 0.22f, 0.2f}, l.accent);  // club tail
    } else if (Is(s, {"cat", "lion"})) {
        Quadruped(l, p, 0.38f, 0.02f, true);
        p.Add(MeshId::Sphere, {0.0f, 0.22f, 0.36f}, {0.55f, 0.5f, 0.3f}, l.accent);  // mane
    } else if (s == "elephant" || s == "sauropod" || s == "stegosaur" || s == "ceratopsian") {
        // Only the sauropod gets a neck, and with it the small head; the other three carry a big
        // head directly on the body.
        Quadruped(l, p, 0.4f, s == "sauropod" ? 0.3f : 0.0f, s != "sauropod");
        if (s == "elephant") {
            p.Add(MeshId::Cylinder, {0.0f, 0.05f, 0.55f}, {0.1f, 0.4f, 0.1f}, l.body);  // trunk
            p.Add(MeshId::Cube, {-0.28f, 0.32f, 0.32f}, {0.06f, 0.3f, 0.26f}, Shade(l.body, 0.9f));
            p.Add(MeshId::Cube, {0.28f, 0.32f, 0.32f}, {0.06f, 0.3f, 0.26f}, Shade(l.body, 0.9f));
        } else if (s == "stegosaur") {
            for (int i = 0; i < 4; ++i) {
                // Four plates along the back, from z 0.25 to -0.29 in steps of 0.18.
                p.Add(MeshId::Pyramid, {0.0f, 0.28f, 0.25f - 0.18f * static_cast<float>(i)}, {0.05f, 0.2f, 0.14f}, l.accent);
            }
        } else if (s == "ceratopsian") {
            p.Add(MeshId::Disc, {0.0f, 0.3f, 0.3f}, {0.6f, 0.5f, 0.5f}, l.accent,
                  glm::rotate(glm::mat4(1.0f), 1.3f, glm::vec3(1, 0, 0)));
            p.Add(MeshId::Cone, {0.0f, 0.3f, 0.56f}, {0.06f, 0.14f, 0.06f}, l.accent,
                  glm::rotate(glm::mat4(1.0f), 1.2f, glm::vec3(1, 0, 0)));
        }
    } else if (Is(s, {"theropod", "hadrosaur", "pachycephalosaur"})) {
        Biped(l, p, true);
        if (s == "pachycephalosaur") p.Add(MeshId::Sphere, {0.0f, 0.5f, 0.36f}, {0.3f, 0.16f, 0.3f}, l.accent);
        if (s == "hadrosaur") p.Add(MeshId::Cone, {0.0f, 0.5f, 0.3f}, {0.08f, 0.2f, 0.14f}, l.accent);
    } else if (s == "ape") {
        Biped(l, p, false);
        // The arms are limbs too, hung from the shoulders. They repeat the rate of 9 from Biped's
        // legs, so changing one alone would put arms and legs out of step.
        p.Leg({-0.34f, 0.3f, 0.05f}, {0.14f, 0.5f, 0.14f}, std::sin(t * 9.0f + l.phase) * 0.5f, l.body);
        p.Leg({0.34f, 0.3f, 0.05f}, {0.14f, 0.5f, 0.14f}, -std::sin(t * 9.0f + l.phase) * 0.5f, l.body);
    } else if (s == "seal") {
        p.Add(MeshId::Capsule, {0.0f, -0.15f + std::abs(std::sin(t * 6.0f + l.phase)) * 0.05f, 0.0f}, {0.7f, 0.55f, 1.0f},
              l.body, glm::rotate(glm::mat4(1.0f), 1.5708f, glm::vec3(1, 0, 0)));
        p.Add(MeshId::Sphere, {0.0f, 0.15f, 0.38f}, {0.4f, 0.4f, 0.3f}, l.body);
        p.Add(MeshId::Cube, {0.0f, -0.4f, -0.4f}, {0.6f, 0.08f, 0.15f}, l.accent);
    } else if (Is(s, {"bird", "eagle"})) {
        const float flap = std::sin(t * 7.0f + l.phase) * 0.6f;
        p.Add(MeshId::Capsule, {0.0f, 0.0f, 0.0f}, {0.25f, 0.9f, 0.5f}, l.body, glm::rotate(glm::mat4(1.0f), 1.5708f, glm::vec3(1, 0, 0)));
        p.Add(MeshId::Sphere, {0.0f, 0.25f, 0.35f}, {0.18f, 0.5f, 0.2f}, Color(0.95f, 0.95f, 0.9f));
        p.Add(MeshId::Cone, {0.0f, 0.2f, 0.5f}, {0.06f, 0.3f, 0.08f}, Color(1.0f, 0.8f, 0.2f),
              glm::rotate(glm::mat4(1.0f), 1.5708f, glm::vec3(1, 0, 0)));
        // The wings turn by opposite angles, which moves both outer ends down or up together. Each
        // turns about its own centre, not about the shoulder.
        p.Add(MeshId::Cube, {-0.3f, 0.1f, 0.0f}, {0.5f, 0.12f, 0.45f}, Shade(l.body, 0.85f),
              glm::rotate(glm::mat4(1.0f), flap, glm::vec3(0, 0, 1)));
        p.Add(MeshId::Cube, {0.3f, 0.1f, 0.0f}, {0.5f, 0.12f, 0.45f}, Shade(l.body, 0.85f),
              glm::rotate(glm::mat4(1.0f), -flap, glm::vec3(0, 0, 1)));
    } else if (s == "tree" || s == "acacia" || s == "fern") {
        const Color trunk(0.45f, 0.32f, 0.18f);
        if (s == "acacia") {
            p.Add(MeshId::Cylinder, {0.0f, -0.15f, 0.0f}, {0.12f, 0.7f, 0.12f}, trunk);
            p.Add(MeshId::Sphere, {0.0f, 0.32f, 0.0f}, {1.0f, 0.3f, 1.0f}, l.body);
        } else if (s == "tree") {
            p.Add(MeshId::Cylinder, {0.0f, -0.3f, 0.0f}, {0.15f, 0.4f, 0.15f}, trunk);
            p.Add(MeshId::Cone, {0.0f, 0.15f, 0.0f}, {1.0f, 0.7f, 1.0f}, l.body);
        } else {
            for (int i = 0; i < 3; ++i) {
                // 2.1 radians is close to a third of a turn, so the three cones stand evenly
                // around the middle.
                const float a = static_cast<float>(i) * 2.1f;
                p.Add(MeshId::Cone, {std::sin(a) * 0.2f, 0.0f, std::cos(a) * 0.2f}, {0.5f, 1.0f, 0.5f}, Shade(l.body, 0.9f + 0.05f * static_cast<float>(i)));
            }
        }
    } else if (Is(s, {"rock", "basalt", "snowmound"})) {
        p.Add(MeshId::Sphere, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body);
    } else if (s == "emberrock") {
        p.Add(MeshId::Sphere, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body);
        // The green channel moves between 0.35 and 0.55, which makes the glow waver; only this
        // upper sphere is unlit, the rock keeps its shading.
        p.Add(MeshId::Sphere, {0.0f, 0.3f, 0.0f}, {0.5f, 0.4f, 0.5f}, Color(1.0f, 0.45f + 0.1f * std::sin(t * 4.0f), 0.1f));
        p.Unlit();
    } else if (s == "iceblock") {
        Color c = l.body;
        c.a = 0.85f;
        p.Add(MeshId::Cube, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, c);
    } else if (s == "post") {
        p.Add(MeshId::Cylinder, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body);
    } else if (s == "coin") {
        // The disc is first stood on its edge, then spun about the vertical. Swapping the two
        // rotations would leave it turning in its own plane.
        p.Add(MeshId::Disc, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body,
              glm::rotate(glm::mat4(1.0f), t * 3.0f + l.phase, glm::vec3(0, 1, 0)) *
                  glm::rotate(glm::mat4(1.0f), 1.5708f, glm::vec3(1, 0, 0)));
    } else if (s == "spring") {
        // Runs from 0.7 to 1. The base stays put while the rings and the top plate close up
        // towards it: the plate moves between 0.085 and 0.25, and stays above the highest ring.
        const float squash = 0.85f + 0.15f * std::sin(t * 5.0f + l.phase);
        p.Add(MeshId::Cylinder, {0.0f, -0.45f, 0.0f}, {1.0f, 0.1f, 1.0f}, Shade(l.body, 0.7f));
        for (int i = 0; i < 3; ++i) {
            p.Add(MeshId::Torus, {0.0f, -0.3f + 0.25f * static_cast<float>(i) * squash, 0.0f}, {0.8f, 0.5f, 0.8f}, l.body);
        }
        p.Add(MeshId::Cylinder, {0.0f, -0.3f + 0.55f * squash, 0.0f}, {1.0f, 0.1f, 1.0f}, Shade(l.body, 1.1f));
    } else if (s == "burst") {
        // an effect around the rider (fever): sparks circling and rising, each fading as it climbs
        for (int i = 0; i < 12; ++i) {
            const float k = static_cast<float>(i) / 12.0f;
            const float a = k * 6.2831853f + t * 3.5f;
            // Each spark starts at its own height and wraps to the bottom on passing 1. At time 0
            // spark 3 has k 0.25 and rise 0.1925, so it sits at y -0.267, radius 0.397, with 81
            // percent of the body's alpha.
            const float rise = std::fmod(t * 1.3f + k * 0.77f, 1.0f);
            const float r = 0.42f - rise * 0.12f;
            Color c = l.body;
            c.a = l.body.a * (1.0f - rise);
            // Every third spark is pale yellow. It reuses c.a, so the fade has to be worked out
            // before this line.
            if (i % 3 == 0) c = Color(1.0f, 0.95f, 0.6f, c.a);
            const float e = 0.15f * (1.0f - rise * 0.5f);
            p.Add(MeshId::Cube, {std::cos(a) * r, -0.45f + rise * 0.95f, std::sin(a) * r}, {e, e, e}, c,
                  glm::rotate(glm::mat4(1.0f), a * 2.0f, glm::vec3(0.3f, 1.0f, 0.2f)));
            p.Unlit();
        }
    } else if (s == "star") {
        // a five-pointed star turning in its plane: five rays and a hub, unlit so it shines
        const float spin = t * 2.0f;
        for (int i = 0; i < 5; ++i) {
            const float a = spin + static_cast<float>(i) * 1.2566371f;
            // A square turned 45 degrees to show a corner, pushed outwards, then swung to its
            // fifth of the circle. Add does not scale a pose's own translation, hence the explicit
            // size.y. The corner reaches about 0.45 from the centre when width and height are
            // equal.
            const glm::mat4 ray = glm::rotate(glm::mat4(1.0f), a, glm::vec3(0, 0, 1)) *
                                  glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.25f * l.size.y, 0.0f)) *
                                  glm::rotate(glm::mat4(1.0f), 0.7853982f, glm::vec3(0, 0, 1));
            p.Add(MeshId::Cube, {0.0f, 0.0f, 0.0f}, {0.28f, 0.28f, 1.0f}, l.body, ray);
            p.Unlit();
        }
        // Laid along z, so the y extent of 1.2 becomes the hub's depth.
        p.Add(MeshId::Cylinder, {0.0f, 0.0f, 0.0f}, {0.42f, 0.42f, 1.2f}, Color(1.0f, 0.98f, 0.8f, l.body.a),
              glm::rotate(glm::mat4(1.0f), 1.5707963f, glm::vec3(1, 0, 0)));
        p.Unlit();
    } else if (s == "shadow") {
        p.Add(MeshId::Disc, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body);
    } else if (s == "marker") {
        // where the jump comes down: a ring with a dot, drawn without shading so it reads on any ground
        p.Add(MeshId::Torus, {0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 1.0f}, l.body);
        p.Unlit();
        p.Add(MeshId::Disc, {0.0f, 0.0f, 0.0f}, {0.3f, 1.0f, 0.3f}, l.body);
        p.Unlit();
    } else if (s == "ring") {
        p.Add(MeshId::Torus, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body);
    } else if (s == "bush") {
        p.Add(MeshId::Sphere, {0.0f, -0.1f, 0.0f}, {1.0f, 0.8f, 1.0f}, l.body);
        p.Add(MeshId::Sphere, {-0.25f, 0.15f, 0.1f}, {0.55f, 0.6f, 0.55f}, Shade(l.body, 1.1f));
        p.Add(MeshId::Sphere, {0.25f, 0.1f, -0.1f}, {0.55f, 0.6f, 0.55f}, Shade(l.body, 0.9f));
    } else {
        // box, banner, bridge, slide, walls and anything unnamed: the look's box
        p.Add(MeshId::Cube, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, l.body);
    }
    // Counts the parts of this call only, not what the list already held.
    return p.count();
}

}  // namespace desktop
