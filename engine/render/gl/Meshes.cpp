/*
 * Chooses a primitive's mesh id and computes its vertices and triangles from formulas. Everything
 * goes through Builder, which gathers interleaved floats and 16-bit indices in one MeshData:
 * flat-sided shapes call Face, round ones call Lathe with a profile function, and the torus lays
 * out its own grid with Vertex and Tri. MeshFor maps a kind and name to an id, and BuildMesh turns
 * an id into data; both end in the cube when nothing matches. Corner order decides which way a
 * triangle faces and, in Face, where the normal points.
 */
#include "engine/render/gl/Meshes.h"

#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace engine::render::gl {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class Builder {
public:
    // Returns the index of the vertex just added, ready for Tri. The normal may have any length; a
    // zero one, as from collinear corners, becomes straight up instead of being divided by zero.
    // Indices are 16 bits wide, so a mesh must stay within 65536 vertices.
    std::uint16_t Vertex(glm::vec3 p, glm::vec3 n) {
        n = glm::length(n) > 0.0f ? glm::normalize(n) : glm::vec3(0, 1, 0);
        m.vertices.insert(m.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
        return static_cast<std::uint16_t>(m.vertexCount() - 1);
    }
    void Tri(std::uint16_t a, std::uint16_t b, std::uint16_t c) { m.indices.insert(m.indices.end(), {a, b, c}); }
    // A flat face from corners given counter-clockwise seen from outside.
    void Face(std::initializer_list<glm::vec3> corners) {
        // Needs at least three corners, planar and convex: the first three give the normal and a
        // fan from the first fills the face, so four corners make triangles 0 1 2 and 0 2 3. Faces
        // share no vertices, which keeps edges hard; the cube has 24 vertices and 36 indices.
        const glm::vec3* c = corners.begin();
        const glm::vec3 n = glm::cross(c[1] - c[0], c[2] - c[0]);
        const std::uint16_t first = Vertex(c[0], n);
        for (std::size_t i = 1; i < corners.size(); ++i) Vertex(c[i], n);
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
            Tri(first, static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>(first + i + 1));
        }
    }
    MeshData m;
};

MeshData Cube() {
    Builder b;
    const float h = 0.5f;
    b.Face({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}});      // +z
    b.Face({{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}});  // -z
    b.Face({{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}});      // +x
    b.Face({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}});  // -x
    b.Face({{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}});      // +y
    b.Face({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}});  // -y
    return b.m;
}

// A surface of revolution around y: `profile(t)` gives (radius, y) for t in 0..1 from bottom
// to top; smooth normals from the profile's slope.
MeshData Lathe(int segments, int rings, auto profile, bool capBottom, bool capTop) {
    // Both counts are divisors, so they must be at least 1. Each ring holds segments + 1 vertices,
    // the last repeating the first one's place so that s + 1 needs no wrapping: the sphere's 16 by
    // 10 gives 11 rows of 17.
    Builder b;
    std::vector<std::uint16_t> prev;
    for (int r = 0; r <= rings; ++r) {
        const float t = static_cast<float>(r) / static_cast<float>(rings);
        const auto [radius, y] = profile(t);
        const float dt = 1e-3f;
        // The slope comes from two nearby samples, clamped so that the profile is not asked for t
        // outside 0..1; at t = 0 they are 0 and 0.001.
        const auto [r0, y0] = profile(std::max(0.0f, t - dt));
        const auto [r1, y1] = profile(std::min(1.0f, t + dt));
        // normal in the (radius, y) plane, perpendicular to the profile's tangent
        glm::vec2 tangent(r1 - r0, y1 - y0);
        // Turning (dr, dy) into (dy, -dr) points away from the axis while the profile runs
        // upwards: the cone's (-, +) becomes (+, +), outwards and up.
        glm::vec2 normal2 = glm::length(tangent) > 0.0f ? glm::vec2(tangent.y, -tangent.x) : glm::vec2(1, 0);
        std::vector<std::uint16_t> row;
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            const glm::vec3 dir(std::sin(a), 0.0f, std::cos(a));
            row.push_back(b.Vertex({dir.x * radius, y, dir.z * radius}, dir * normal2.x + glm::vec3(0, normal2.y, 0)));
        }
        if (!prev.empty()) {
            for (int s = 0; s < segments; ++s) {
                // Angles run from +z towards +x, so seen from outside s + 1 lies to the right and
                // both triangles are counter-clockwise.
                b.Tri(prev[s], prev[s + 1], row[s + 1]);
                b.Tri(prev[s], row[s + 1], row[s]);
            }
        }
        prev = std::move(row);
    }
    // A cap has its own ring rather than the side's last one, because the same rim needs vertical
    // normals here and sloping or sideways ones there.
    auto cap = [&](float t, bool up) {
        const auto [radius, y] = profile(t);
        if (radius <= 1e-4f) return;
        const glm::vec3 n(0, up ? 1.0f : -1.0f, 0);
        const std::uint16_t centre = b.Vertex({0, y, 0}, n);
        std::vector<std::uint16_t> ring;
        for (int s = 0; s <= segments; ++s) {
            const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
            ring.push_back(b.Vertex({std::sin(a) * radius, y, std::cos(a) * radius}, n));
        }
        for (int s = 0; s < segments; ++s) {
            // The ring runs counter-clockwise seen from above, so the bottom cap swaps two corners
            // to face down.
            if (up) {
                b.Tri(centre, ring[s], ring[s + 1]);
            } else {
                b.Tri(centre, ring[s + 1], ring[s]);
            }
        }
    };
    if (capBottom) cap(0.0f, false);
    if (capTop) cap(1.0f, true);
    return b.m;
}

struct RY {
    float r, y;
};

}  // namespace

MeshId MeshFor(PrimitiveKind kind, std::string_view name) {
    switch (kind) {
        case PrimitiveKind::Cube: return MeshId::Cube;
        case PrimitiveKind::Sphere: return MeshId::Sphere;
        case PrimitiveKind::Cylinder: return MeshId::Cylinder;
        case PrimitiveKind::Capsule: return MeshId::Capsule;
        case PrimitiveKind::Plane: return MeshId::Plane;
        case PrimitiveKind::Quad: return MeshId::Quad;
        case PrimitiveKind::Mesh: break;
    }
    // Names count only once the kind has not settled the shape, and they must match exactly, case
    // included.
    if (name == "cone") return MeshId::Cone;
    if (name == "pyramid") return MeshId::Pyramid;
    if (name == "wedge") return MeshId::Wedge;
    if (name == "torus") return MeshId::Torus;
    if (name == "disc") return MeshId::Disc;
    return MeshId::Cube;
}

MeshData BuildMesh(MeshId id) {
    switch (id) {
        case MeshId::Cube:
        case MeshId::Count:
            return Cube();
        case MeshId::Sphere:
            return Lathe(16, 10, [](float t) {
                // The angle sweeps from -90 to 90 degrees, so both ends close to a point and need
                // no caps.
                const float a = kPi * (t - 0.5f);
                return RY{0.5f * std::cos(a), 0.5f * std::sin(a)};
            }, false, false);
        case MeshId::Cylinder:
            return Lathe(16, 1, [](float t) { return RY{0.5f, t - 0.5f}; }, true, true);
        case MeshId::Capsule:
            return Lathe(16, 12, [](float t) {
                // hemispheres of radius 0.25 (a quarter of the height) joined by a tube
                const float rad = 0.5f;
                // The ends have radius 0.5 but height 0.25, so they become true half spheres when
                // y is scaled to twice x and z. Twelve rings put one exactly at t = 0.25 and one
                // at 0.75, where the curves meet the tube.
                const float cap = 0.25f;
                if (t < 0.25f) {
                    const float a = kPi * 0.5f * (t / 0.25f - 1.0f);
                    return RY{rad * std::cos(a), -0.5f + cap + cap * std::sin(a)};
                }
                if (t > 0.75f) {
                    const float a = kPi * 0.5f * ((t - 0.75f) / 0.25f);
                    return RY{rad * std::cos(a), 0.5f - cap + cap * std::sin(a)};
                }
                return RY{rad, -0.5f + cap + (t - 0.25f) / 0.5f * (1.0f - 2.0f * cap)};
            }, false, false);
        case MeshId::Cone:
            return Lathe(16, 1, [](float t) { return RY{0.5f * (1.0f - t), t - 0.5f}; }, true, false);
        case MeshId::Disc:
            return Lathe(20, 1, [](float t) { return RY{0.5f, 0.05f * (t - 0.5f) * 2.0f}; }, true, true);
        case MeshId::Torus: {
            Builder b;
            const int seg = 20, side = 8;
            const float major = 0.375f, minor = 0.125f;
            for (int i = 0; i <= seg; ++i) {
                const float u = 2.0f * kPi * static_cast<float>(i) / seg;
                for (int j = 0; j <= side; ++j) {
                    const float v = 2.0f * kPi * static_cast<float>(j) / side;
                    const glm::vec3 centre(std::sin(u) * major, 0.0f, std::cos(u) * major);
                    const glm::vec3 n(std::sin(u) * std::cos(v), std::sin(v), std::cos(u) * std::cos(v));
                    b.Vertex(centre + n * minor, n);
                }
            }
            for (int i = 0; i < seg; ++i) {
                for (int j = 0; j < side; ++j) {
                    // Each ring round the tube has side + 1 = 9 vertices, so vertex (i, j) is
                    // number i * 9 + j and c is the same spot on the next ring: 11 and 20 for i =
                    // 1, j = 2. This relies on the loops above filling an empty Builder in that
                    // order.
                    const auto a = static_cast<std::uint16_t>(i * (side + 1) + j);
                    const auto c = static_cast<std::uint16_t>((i + 1) * (side + 1) + j);
                    b.Tri(a, static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(a + 1));
                    b.Tri(a, c, static_cast<std::uint16_t>(c + 1));
                }
            }
            return b.m;
        }
        case MeshId::Pyramid: {
            Builder b;
            const float h = 0.5f;
            const glm::vec3 top(0, h, 0);
            b.Face({{-h, -h, h}, {h, -h, h}, top});
            b.Face({{h, -h, h}, {h, -h, -h}, top});
            b.Face({{h, -h, -h}, {-h, -h, -h}, top});
            b.Face({{-h, -h, -h}, {-h, -h, h}, top});
            b.Face({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}});
            return b.m;
        }
        case MeshId::Wedge: {
            // a ramp rising towards +z
            Builder b;
            const float h = 0.5f;
            b.Face({{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}});  // bottom
            b.Face({{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}});      // back wall (+z)
            b.Face({{h, -h, -h}, {-h, -h, -h}, {-h, h, h}, {h, h, h}});    // slope
            b.Face({{h, -h, h}, {h, -h, -h}, {h, h, h}});                  // +x side
            b.Face({{-h, -h, -h}, {-h, -h, h}, {-h, h, h}});               // -x side
            return b.m;
        }
        case MeshId::Plane: {
            Builder b;
            const float h = 0.5f;
            b.Face({{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}});
            return b.m;
        }
        case MeshId::Quad: {
            Builder b;
            const float h = 0.5f;
            b.Face({{h, -h, 0}, {-h, -h, 0}, {-h, h, 0}, {h, h, 0}});  // faces -z
            b.m.doubleSided = true;
            return b.m;
        }
    }
    // Every enumerator returns inside the switch, so only a value outside the enumeration gets
    // here.
    return Cube();
}

}  // namespace engine::render::gl
