#pragma once
// Low-poly primitives made in code, each fitting the box -0.5..0.5 on every axis so that a
// MeshRenderer's `size` scales it to its dimensions: cube, sphere, cylinder (along y), capsule
// (along y), plane (x-z, facing +y), quad (x-y, facing -z, seen from both sides), and the
// named shapes "cone", "pyramid", "wedge", "torus", "disc" for PrimitiveKind::Mesh.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/render/MeshRenderer.h"

namespace engine::render::gl {

struct MeshData {
    std::vector<float> vertices;         // x y z nx ny nz, per vertex
    std::vector<std::uint16_t> indices;  // triangles, counter-clockwise seen from outside
    bool doubleSided = false;

    std::size_t vertexCount() const { return vertices.size() / 6; }
    std::size_t triangleCount() const { return indices.size() / 3; }
};

enum class MeshId : std::uint8_t { Cube, Sphere, Cylinder, Capsule, Plane, Quad, Cone, Pyramid, Wedge, Torus, Disc, Count };

// The shape for a renderer's kind and mesh name (an unknown name is a cube).
MeshId MeshFor(PrimitiveKind kind, std::string_view meshName);
MeshData BuildMesh(MeshId id);

}  // namespace engine::render::gl
