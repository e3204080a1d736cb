#include "engine/physics/Shapes.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Added to the absolute axis products of the box test so that nearly parallel edges, whose
// cross product is close to zero, cannot make it report a false separation.
constexpr float kParallelEpsilon = 1e-6f;

bool FiniteVec(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool SphereSphere(const WorldShape& a, const WorldShape& b) {
    const glm::vec3 d = b.center - a.center;
    const float r = a.radius + b.radius;
    return glm::dot(d, d) <= r * r;
}

bool SphereBox(const WorldShape& s, const WorldShape& box) {
    const glm::vec3 d = s.center - box.center;
    float dist2 = 0.0f;
    // A box along the world axes: the offset in its frame is the world offset itself, to the bit
    // (the products skipped are exact ones and zeros), as long as the offset is finite.
    if (box.aligned && FiniteVec(d)) {
        for (int i = 0; i < 3; ++i) {
            const float local = d[i];
            const float e = box.halfExtents[i];
            const float outside = local > e ? local - e : (local < -e ? local + e : 0.0f);
            dist2 += outside * outside;
        }
        return dist2 <= s.radius * s.radius;
    }
    for (int i = 0; i < 3; ++i) {
        const float local = glm::dot(d, box.axes[i]);
        const float e = box.halfExtents[i];
        const float outside = local > e ? local - e : (local < -e ? local + e : 0.0f);
        dist2 += outside * outside;
    }
    return dist2 <= s.radius * s.radius;
}

// Separating-axis test of two oriented boxes: the three face axes of each, then the nine
// cross products of their edges. Expressed in the frame of `a`.
// With both boxes along the world axes the rotation between them is the identity and the centre
// offset is already in a's frame: the same test without the twelve dot products, and with the
// same result to the last bit (the products skipped are exact ones and zeros).
template <bool kAligned>
bool BoxBox(const WorldShape& a, const WorldShape& b) {
    float R[3][3];
    float absR[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if constexpr (kAligned) {
                R[i][j] = i == j ? 1.0f : 0.0f;
            } else {
                R[i][j] = glm::dot(a.axes[i], b.axes[j]);
            }
            absR[i][j] = std::abs(R[i][j]) + kParallelEpsilon;
        }
    }
    const glm::vec3 d = b.center - a.center;
    float t[3];
    if constexpr (kAligned) {
        t[0] = d.x;
        t[1] = d.y;
        t[2] = d.z;
    } else {
        t[0] = glm::dot(d, a.axes[0]);
        t[1] = glm::dot(d, a.axes[1]);
        t[2] = glm::dot(d, a.axes[2]);
    }
    const glm::vec3& ea = a.halfExtents;
    const glm::vec3& eb = b.halfExtents;

    for (int i = 0; i < 3; ++i) {
        const float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
        if (std::abs(t[i]) > ea[i] + rb) return false;
    }
    for (int j = 0; j < 3; ++j) {
        const float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
        const float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::abs(tj) > ra + eb[j]) return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
            const float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
            const float tv = t[i2] * R[i1][j] - t[i1] * R[i2][j];
            if (std::abs(tv) > ra + rb) return false;
        }
    }
    return true;
}

}  // namespace

WorldShape WorldShape::Box(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents) {
    WorldShape s;
    s.kind = Kind::Box;
    s.center = center;
    const float len2 = glm::dot(rotation, rotation);
    const glm::quat q = len2 > 1e-12f && std::isfinite(len2) ? rotation / std::sqrt(len2) : glm::quat(1, 0, 0, 0);
    s.axes = glm::mat3_cast(q);
    s.halfExtents = glm::abs(halfExtents);
    s.aligned = s.axes == glm::mat3(1.0f) && FiniteVec(center) && FiniteVec(s.halfExtents);
    return s;
}

WorldShape WorldShape::Sphere(const glm::vec3& center, float radius) {
    WorldShape s;
    s.kind = Kind::Sphere;
    s.center = center;
    s.radius = std::abs(radius);
    return s;
}

glm::vec3 WorldShape::extent() const {
    if (kind == Kind::Sphere) return glm::vec3(radius);
    glm::vec3 e;
    for (int i = 0; i < 3; ++i) {
        e[i] = std::abs(axes[0][i]) * halfExtents[0] + std::abs(axes[1][i]) * halfExtents[1] +
               std::abs(axes[2][i]) * halfExtents[2];
    }
    return e;
}

Bounds WorldShape::bounds() const {
    const glm::vec3 e = extent();
    return {center - e, center + e};
}

bool WorldShape::finite() const {
    if (!FiniteVec(center)) return false;
    if (kind == Kind::Sphere) return std::isfinite(radius);
    return FiniteVec(halfExtents) && FiniteVec(axes[0]) && FiniteVec(axes[1]) && FiniteVec(axes[2]);
}

bool Overlaps(const WorldShape& a, const WorldShape& b) {
    using K = WorldShape::Kind;
    if (a.kind == K::Sphere) return b.kind == K::Sphere ? SphereSphere(a, b) : SphereBox(a, b);
    if (b.kind == K::Sphere) return SphereBox(b, a);
    return a.aligned && b.aligned ? BoxBox<true>(a, b) : BoxBox<false>(a, b);
}

bool RayHits(const WorldShape& shape, const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             float& distance) {
    if (shape.kind == WorldShape::Kind::Sphere) {
        const glm::vec3 m = origin - shape.center;
        const float c = glm::dot(m, m) - shape.radius * shape.radius;
        if (c <= 0.0f) {
            distance = 0.0f;
            return true;
        }
        const float b = glm::dot(m, direction);
        if (b > 0.0f) return false;
        const float disc = b * b - c;
        if (disc < 0.0f) return false;
        const float t = std::max(0.0f, -b - std::sqrt(disc));
        if (t > maxDistance) return false;
        distance = t;
        return true;
    }
    // Slabs in the box's own frame.
    const glm::vec3 rel = origin - shape.center;
    float tmin = 0.0f;
    float tmax = maxDistance;
    for (int i = 0; i < 3; ++i) {
        const float o = glm::dot(rel, shape.axes[i]);
        const float dir = glm::dot(direction, shape.axes[i]);
        const float e = shape.halfExtents[i];
        if (std::abs(dir) < 1e-9f) {
            if (o < -e || o > e) return false;
            continue;
        }
        float t1 = (-e - o) / dir;
        float t2 = (e - o) / dir;
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax) return false;
    }
    distance = tmin;
    return true;
}

}  // namespace engine
