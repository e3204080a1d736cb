#pragma once
// Baked models: the meshes the model compiler makes from the voxel sources, all in one file
// ("Models/models.bin" in the package) that the renderer uploads as one vertex and one index
// buffer. Positions are in voxel units; every vertex carries the pivot and the motion of the
// part it belongs to, so a vertex shader can swing legs, flap wings and wag tails without a
// draw call per part.
//
// Layout (little-endian): "HHMD", u32 version, u32 model count, u32 vertex count, u32 index
// count; per model: u16 name length, name bytes, 3 x f32 bounds min, 3 x f32 bounds max,
// u32 first index, u32 index count; then the vertices (ModelVertex, 32 bytes each) and the
// indices (u32, triangles counter-clockwise seen from outside).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

namespace engine::render {

// What moves a part. The angle is driven by the instance's clock (see the model shader).
enum class PartMotion : std::uint8_t {
    None = 0,
    LegA = 1,   // swings about x, in step with the other LegA parts
    LegB = 2,   // swings about x, opposite to LegA
    WingL = 3,  // flaps about z
    WingR = 4,  // flaps about z, mirrored
    Tail = 5,   // wags about y
    Head = 6,   // nods about x
    ArmA = 7,   // swings about x, a little, opposite to LegA
    ArmB = 8,
    Count
};
std::optional<PartMotion> PartMotionFromName(std::string_view name);
std::string_view PartMotionName(PartMotion m);

struct ModelVertex {
    float position[3];
    float pivot[3];
    std::uint8_t color[4];  // sRGB, ambient occlusion baked in
    std::int8_t normal[3];  // a unit axis: -1, 0 or 1
    std::uint8_t motion;    // PartMotion
};
static_assert(sizeof(ModelVertex) == 32, "the file stores vertices as 32 bytes");

struct ModelEntry {
    std::string name;
    glm::vec3 boundsMin{0.0f};
    glm::vec3 boundsMax{0.0f};
    std::uint32_t firstIndex = 0;
    std::uint32_t indexCount = 0;
};

struct ModelFile {
    std::vector<ModelEntry> models;
    std::vector<ModelVertex> vertices;
    std::vector<std::uint32_t> indices;

    const ModelEntry* Find(std::string_view name) const;
    std::vector<std::uint8_t> Encode() const;
    // False with the reason when the bytes are not a whole, consistent model file.
    static bool Decode(const std::vector<std::uint8_t>& bytes, ModelFile& out, std::string* error = nullptr);
};

inline constexpr std::uint32_t kModelFileVersion = 1;

}  // namespace engine::render
