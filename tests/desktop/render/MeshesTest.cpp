/*
 * Builds the meshes one by one from MeshId 0 up to Count and checks their raw vertex and index
 * arrays: unit normals, a box within half a unit of the origin, and triangles wound to match their
 * normals. A second test pins which mesh a primitive kind and name select, and which of two flat
 * shapes is double-sided.
 */
#include "engine/render/gl/Meshes.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace engine::render::gl {
namespace {

// A vertex is six consecutive floats, position then normal, so vertex 2 has its position at 12 to
// 14 and its normal at 15 to 17. Both helpers depend on this stride.
glm::vec3 Pos(const MeshData& m, std::size_t v) { return {m.vertices[6 * v], m.vertices[6 * v + 1], m.vertices[6 * v + 2]}; }
glm::vec3 Nrm(const MeshData& m, std::size_t v) { return {m.vertices[6 * v + 3], m.vertices[6 * v + 4], m.vertices[6 * v + 5]}; }

TEST(Meshes, EveryShapeFitsTheUnitBoxAndFacesOutward) {
    for (int i = 0; i < static_cast<int>(MeshId::Count); ++i) {
        const MeshData m = BuildMesh(static_cast<MeshId>(i));
        ASSERT_GT(m.triangleCount(), 0u) << i;
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // The bounds start inverted, so the first vertex replaces both.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (std::size_t v = 0; v < m.vertexCount(); ++v) {
            lo = glm::min(lo, Pos(m, v));
            hi = glm::max(hi, Pos(m, v));
            EXPECT_NEAR(glm::length(Nrm(m, v)), 1.0f, 1e-3f) << i;
        }
        EXPECT_GE(lo.x, -0.5001f) << i;
        EXPECT_LE(hi.x, 0.5001f) << i;
        EXPECT_GE(lo.y, -0.5001f) << i;
        EXPECT_LE(hi.y, 0.5001f) << i;
        EXPECT_GE(lo.z, -0.5001f) << i;
        EXPECT_LE(hi.z, 0.5001f) << i;
        // Only x is measured for span, so a mesh that is flat in another axis still passes.
        EXPECT_NEAR(hi.x - lo.x, 1.0f, 0.02f) << i;  // the shape spans its box's width
        // Counter-clockwise seen from outside: the winding's normal agrees with the vertex normals.
        int agree = 0, total = 0;
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const glm::vec3 a = Pos(m, m.indices[t]), b = Pos(m, m.indices[t + 1]), c = Pos(m, m.indices[t + 2]);
            const glm::vec3 n = glm::cross(b - a, c - a);
            if (glm::length(n) < 1e-7f) continue;  // degenerate triangles at poles
            // The sum is left unnormalised because just the sign of the dot product is used.
            const glm::vec3 vn = Nrm(m, m.indices[t]) + Nrm(m, m.indices[t + 1]) + Nrm(m, m.indices[t + 2]);
            ++total;
            if (glm::dot(n, vn) > 0.0f) ++agree;
        }
        EXPECT_EQ(agree, total) << "mesh " << i;
    }
}

TEST(Meshes, KindsAndNamesPickShapes) {
    EXPECT_EQ(MeshFor(PrimitiveKind::Sphere, ""), MeshId::Sphere);
    EXPECT_EQ(MeshFor(PrimitiveKind::Quad, "cone"), MeshId::Quad);  // the name only matters for Mesh
    EXPECT_EQ(MeshFor(PrimitiveKind::Mesh, "cone"), MeshId::Cone);
    EXPECT_EQ(MeshFor(PrimitiveKind::Mesh, "torus"), MeshId::Torus);
    // A name that matches no shape falls back to the cube.
    EXPECT_EQ(MeshFor(PrimitiveKind::Mesh, "NPC_101"), MeshId::Cube);
    EXPECT_TRUE(BuildMesh(MeshId::Quad).doubleSided);
    EXPECT_FALSE(BuildMesh(MeshId::Plane).doubleSided);
}

}  // namespace
}  // namespace engine::render::gl
