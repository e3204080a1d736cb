#pragma once
// World-space volumes (oriented boxes and spheres) and the exact tests between them. Every test
// treats the volumes as closed sets: volumes that only touch overlap.
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cstdint>

namespace engine {

// An axis-aligned box in world space.
struct Bounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    glm::vec3 center() const { return (min + max) * 0.5f; }
    glm::vec3 size() const { return max - min; }
    bool Intersects(const Bounds& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
               min.z <= o.max.z && o.min.z <= max.z;
    }
    bool Contains(const glm::vec3& p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
};

// One volume in world space: an oriented box (centre, unit axes, half extents) or a sphere
// (centre, radius).
struct WorldShape {
    enum class Kind : std::uint8_t { Box, Sphere };

    Kind kind = Kind::Sphere;
    glm::vec3 center{0.0f};
    glm::mat3 axes{1.0f};          // box: its local x, y, z as unit columns
    glm::vec3 halfExtents{0.0f};   // box
    float radius = 0.0f;           // sphere
    bool aligned = false;          // a box along the world axes (its bounds are the box)

    static WorldShape Box(const glm::vec3& center, const glm::quat& rotation, const glm::vec3& halfExtents);
    static WorldShape Sphere(const glm::vec3& center, float radius);

    Bounds bounds() const;
    // Half the size of the bounds along each world axis (the bounds are the centre less and plus it).
    glm::vec3 extent() const;
    // All coordinates and sizes are finite numbers.
    bool finite() const;
};

bool Overlaps(const WorldShape& a, const WorldShape& b);

// Where a ray (unit `direction`) first meets the shape, within [0, maxDistance]. A ray that starts
// inside the shape meets it at distance 0.
bool RayHits(const WorldShape& shape, const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
             float& distance);

}  // namespace engine
