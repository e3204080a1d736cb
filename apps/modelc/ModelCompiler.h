#pragma once
// The model compiler: reads the voxel model sources (content/models/README.md describes the
// format), checks them with file:line errors, and bakes each into a mesh: greedy-meshed faces,
// flat normals, ambient occlusion per vertex, and the pivot and motion of every part.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/render/ModelFile.h"

namespace modelc {

struct Voxel {
    int x = 0, y = 0, z = 0;
    bool operator<(const Voxel& o) const {
        if (x != o.x) return x < o.x;
        if (y != o.y) return y < o.y;
        return z < o.z;
    }
};

struct Part {
    std::string name;
    glm::vec3 pivot{0.0f};
    engine::render::PartMotion motion = engine::render::PartMotion::None;
    std::map<Voxel, std::uint32_t> voxels;  // colour as 0xRRGGBB
};

struct Model {
    std::string name;
    std::vector<std::string> aliases;  // more names the same mesh answers to ("npc_101")
    std::string file;
    std::vector<Part> parts;
    std::size_t voxelCount() const;
};

struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
    std::string Text() const { return file + ":" + std::to_string(line) + ": error: " + message; }
};

// Parses one source text; `file` names it in the diagnostics. False when any line is wrong
// (every wrong line is reported, not just the first).
bool ParseModel(const std::string& text, const std::string& file, Model& out, std::vector<Diagnostic>& errors);

// Appends the model's mesh to `into` (its vertices, indices and table entry).
void BakeModel(const Model& model, engine::render::ModelFile& into);

}  // namespace modelc
