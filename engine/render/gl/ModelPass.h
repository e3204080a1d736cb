#pragma once
// The baked voxel models in the 3D pass: every model of the file lives in one vertex buffer and
// one index buffer; the instances of a frame are sorted by model and each model is one
// instanced draw call. Moving parts (legs, wings, tails, heads) are posed in the vertex shader
// from each vertex's pivot and motion and each instance's clock, so a herd of animals costs one
// call per kind.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/ModelFile.h"
#include "engine/render/gl/GlApi.h"
#include "engine/ui/Color.h"

namespace engine::render::gl {

// One model to draw this frame.
struct ModelInstance {
    int model = -1;
    glm::mat4 unitBox{1.0f};  // the box -0.5..0.5 to world (the object's size included)
    ui::Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    bool unlit = false;
    // x: phase (radians), y: speed (radians per second), z: amplitude (0: still)
    glm::vec3 motion{0.0f};
    const ui::Color* outline = nullptr;  // an outline of this colour around it
};

struct SceneUniforms {
    glm::mat4 viewProj{1.0f};
    glm::vec3 cameraPos{0.0f}, lightDir{0.0f, -1.0f, 0.0f};
    ui::Color lightColor, skyAmbient, groundAmbient, fog;
    float fogStart = 40.0f, fogEnd = 140.0f;
    float time = 0.0f;
    // > 0: models wholly outside the view, or farther than this from the camera, are not drawn.
    float cullBeyond = 0.0f;
};

class ModelPass {
public:
    using CompileFn = std::function<GLuint(const char* vertex, const char* fragment,
                                           const std::vector<const char*>& attributes, std::string* error)>;

    explicit ModelPass(const GlApi& api) : gl_(api) {}
    ~ModelPass();
    ModelPass(const ModelPass&) = delete;
    ModelPass& operator=(const ModelPass&) = delete;

    // Uploads the models and compiles the shader (the fragment stage is the scene's own).
    bool Init(const ModelFile& file, const CompileFn& compile, const char* fragmentSource, std::string* error);
    bool ready() const { return program_ != 0; }
    std::size_t modelCount() const { return entries_.size(); }

    // The model's index by name, or -1.
    int Find(std::string_view name) const;
    // The model's size in voxels (its bounds), or zero for an unknown index.
    glm::vec3 Extent(int model) const;
    // One name per mesh: the first entry of each index range (the model's own name), sorted.
    std::vector<std::string> Names() const;
    // Where a model's voxels go so that it stands in the unit box: one scale for every axis (the
    // one that fits its height and length), feet on the box's floor, centred across and along.
    glm::mat4 Fit(int model, const glm::mat4& unitBox) const;

    // Draws the instances: solid ones, their outlines, then see-through ones far to near.
    // Returns the draw calls made and adds the triangles drawn to `triangles`.
    int Draw(std::vector<ModelInstance>& instances, const SceneUniforms& u, std::size_t& triangles);

private:
    struct Gpu {
        float model[16];
        float normal[9];
        float color[4];
        float params[4];  // x unlit, y phase, z speed, w amplitude
        float centre[4];  // the model's centre in voxel units, for the outline
    };
    void Upload(const std::vector<Gpu>& data);
    int Run(const std::vector<std::pair<int, std::size_t>>& order, std::size_t base, std::size_t& triangles);

    GlApi gl_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, instanceVbo_ = 0;
    struct {
        GLint viewProj, cameraPos, outline, lightDir, lightColor, skyAmbient, groundAmbient, fogColor, fogRange, time;
    } u_{};
    std::vector<ModelEntry> entries_;
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> byName_;
    // Kept between frames so that a frame allocates nothing.
    std::vector<Gpu> gpu_, each_;
    std::vector<float> distance_;
    std::vector<std::pair<int, std::size_t>> solid_, clear_, outlined_;
};

}  // namespace engine::render::gl
