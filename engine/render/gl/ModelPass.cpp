/*
 * Turns a frame's list of model instances into instanced OpenGL draws over one shared mesh buffer.
 * Init must succeed first: it compiles the program, indexes the names and fills the static
 * buffers. Draw then fits each model to its box, drops what cannot be seen, sorts the rest into
 * solid, outlined and see-through lists, and packs their records into one array in that order.
 * Upload sends the array once, and Run walks each list, making one call for each stretch of equal
 * models. The lists hold pairs of model and instance index, and the per-instance scratch arrays
 * are addressed by that same instance index.
 */
#include "engine/render/gl/ModelPass.h"

#include "engine/render/gl/Frustum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

namespace engine::render::gl {

namespace {

// Poses the moving parts: each vertex turns about its part's pivot by an angle that the
// instance's clock drives; the kinds are PartMotion's.
const char* kModelVertex = R"(
in vec3 aPos;
in vec3 aPivot;
in vec4 aColor;
in vec3 aNormal;
in float aMotion;
in vec4 iM0;
in vec4 iM1;
in vec4 iM2;
in vec4 iM3;
in vec3 iN0;
in vec3 iN1;
in vec3 iN2;
in vec4 iColor;
in vec4 iParams;
in vec4 iCentre;
uniform mat4 uViewProj;
uniform float uOutline;
uniform float uTime;
out vec3 vNormal;
out vec3 vWorld;
out vec4 vColor;
out float vUnlit;
out float vGround;  // the scene's fragment stage reads it; models are never ground
mat3 turn(int axis, float a) {
    float c = cos(a), s = sin(a);
    if (axis == 0) return mat3(1.0, 0.0, 0.0, 0.0, c, s, 0.0, -s, c);
    if (axis == 1) return mat3(c, 0.0, -s, 0.0, 1.0, 0.0, s, 0.0, c);
    return mat3(c, s, 0.0, -s, c, 0.0, 0.0, 0.0, 1.0);
}
void main() {
    vGround = 0.0;  // models are never the ground
    vec3 p = aPos;
    vec3 n = aNormal;
    int m = int(aMotion + 0.5);
    if (m != 0 && iParams.w > 0.0) {
        float t = uTime * iParams.z + iParams.y;
        float a = 0.0;
        int axis = 0;
        if (m == 1) a = sin(t) * 0.55;
        else if (m == 2) a = -sin(t) * 0.55;
        else if (m == 3) { a = sin(t) * 0.75; axis = 2; }
        else if (m == 4) { a = -sin(t) * 0.75; axis = 2; }
        else if (m == 5) { a = sin(t * 1.4) * 0.45; axis = 1; }
        else if (m == 6) a = sin(t * 2.0) * 0.09;
        else if (m == 7) a = -sin(t) * 0.4;
        else if (m == 8) a = sin(t) * 0.4;
        mat3 r = turn(axis, a * iParams.w);
        p = aPivot + r * (aPos - aPivot);
        n = r * n;
    }
    mat4 model = mat4(iM0, iM1, iM2, iM3);
    vec3 wn = normalize(mat3(iN0, iN1, iN2) * n);
    vec4 w = model * vec4(p, 1.0);
    if (uOutline > 0.0) {
        vec3 out_dir = mat3(model) * (p - iCentre.xyz);
        float len = length(out_dir);
        w.xyz += (len > 1e-5 ? out_dir / len : wn) * uOutline;
    }
    vNormal = wn;
    vWorld = w.xyz;
    vColor = vec4(aColor.rgb * iColor.rgb, iColor.a);
    vUnlit = iParams.x;
    gl_Position = uViewProj * w;
}
)";

}  // namespace

// program_ is set before the vertex array and buffers are made, so zero means there is nothing to
// delete. The deletes need the GL context that Init used to be current.
ModelPass::~ModelPass() {
    if (program_ == 0) return;
    gl_.DeleteVertexArrays(1, &vao_);
    gl_.DeleteBuffers(1, &vbo_);
    gl_.DeleteBuffers(1, &ibo_);
    gl_.DeleteBuffers(1, &instanceVbo_);
    gl_.DeleteProgram(program_);
}

// A failed compile returns before any member changes, so ready() stays false and Draw does
// nothing. The file is needed only during the call: the entries are copied and BufferData copies
// the vertices and indices.
bool ModelPass::Init(const ModelFile& file, const CompileFn& compile, const char* fragmentSource, std::string* error) {
    // The order of these names matters: the setup below and Run use fixed locations, with aPos at
    // 0, iM0 at 5 and iCentre at 14, so compile has to bind each name to its position in the list.
    const GLuint program = compile(kModelVertex, fragmentSource,
                                   {"aPos", "aPivot", "aColor", "aNormal", "aMotion", "iM0", "iM1", "iM2", "iM3", "iN0",
                                    "iN1", "iN2", "iColor", "iParams", "iCentre"},
                                   error);
    if (program == 0) return false;
    program_ = program;
    auto loc = [&](const char* n) { return gl_.GetUniformLocation(program_, n); };
    // Filled by position, so this list must keep the order of the fields in u_. A uniform the
    // linked program does not use gives -1, which GL ignores when it is set.
    u_ = {loc("uViewProj"), loc("uCameraPos"), loc("uOutline"), loc("uLightDir"), loc("uLightColor"),
          loc("uSkyAmbient"), loc("uGroundAmbient"), loc("uFogColor"), loc("uFogRange"), loc("uTime")};
    entries_ = file.models;
    // An alias answers with its model's own index, so that both names share one draw call.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The earliest entry with the same index range stands for all of them. With cow at indices
        // 0 to 299, pig after it and calf again at 0 to 299, calf maps to 0, so cows and calves
        // sort together in Draw. If a name occurs twice, emplace keeps the first.
        std::size_t first = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (entries_[j].firstIndex == entries_[i].firstIndex && entries_[j].indexCount == entries_[i].indexCount) {
                first = j;
                break;
            }
        }
        byName_.emplace(entries_[i].name, static_cast<int>(first));
    }

    gl_.GenVertexArrays(1, &vao_);
    gl_.GenBuffers(1, &vbo_);
    gl_.GenBuffers(1, &ibo_);
    gl_.GenBuffers(1, &instanceVbo_);
    gl_.BindVertexArray(vao_);
    gl_.BindBuffer(GL_ARRAY_BUFFER, vbo_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(file.vertices.size() * sizeof(ModelVertex)),
                   file.vertices.data(), GL_STATIC_DRAW);
    const GLsizei stride = sizeof(ModelVertex);
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, position)));
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, pivot)));
    gl_.EnableVertexAttribArray(2);
    // Normalised, so bytes 0..255 reach the shader as 0..1. The normal and motion below are not:
    // the shader gives the normal unit length itself and rounds the motion to a whole number.
    gl_.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, color)));
    gl_.EnableVertexAttribArray(3);
    gl_.VertexAttribPointer(3, 3, GL_BYTE, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, normal)));
    gl_.EnableVertexAttribArray(4);
    gl_.VertexAttribPointer(4, 1, GL_UNSIGNED_BYTE, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(ModelVertex, motion)));
    // The vertex array records the index buffer binding, so this must come while vao_ is bound,
    // and the buffer must stay bound until vao_ is released.
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(file.indices.size() * sizeof(std::uint32_t)),
                   file.indices.data(), GL_STATIC_DRAW);
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    // Locations 5 to 14 step once per instance instead of once per vertex. Their pointers are left
    // to Run, because they change with each stretch of instances.
    for (GLuint a = 5; a < 15; ++a) {
        gl_.EnableVertexAttribArray(a);
        gl_.VertexAttribDivisor(a, 1);
    }
    gl_.BindVertexArray(0);
    return true;
}

int ModelPass::Find(std::string_view name) const {
    // NameHash and equal_to<> are transparent, so the lookup takes the string_view without
    // building a std::string.
    if (auto it = byName_.find(name); it != byName_.end()) return it->second;
    return -1;
}

glm::vec3 ModelPass::Extent(int model) const {
    if (model < 0 || static_cast<std::size_t>(model) >= entries_.size()) return glm::vec3(0.0f);
    const ModelEntry& e = entries_[static_cast<std::size_t>(model)];
    return e.boundsMax - e.boundsMin;
}

std::vector<std::string> ModelPass::Names() const {
    std::vector<std::string> out;
    std::vector<std::uint32_t> seen;
    for (const ModelEntry& e : entries_) {
        // Aliases share their model's firstIndex, so only the first name for each mesh is kept.
        if (std::find(seen.begin(), seen.end(), e.firstIndex) != seen.end()) continue;
        seen.push_back(e.firstIndex);
        out.push_back(e.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

glm::mat4 ModelPass::Fit(int model, const glm::mat4& unitBox) const {
    // The index is not checked here; the caller must pass a valid one, as Draw does. The lower
    // limits on ext and size keep flat models and flattened boxes from dividing by zero.
    const ModelEntry& e = entries_[static_cast<std::size_t>(model)];
    const glm::vec3 ext = glm::max(e.boundsMax - e.boundsMin, glm::vec3(1e-3f));
    // The lengths of the matrix's first three columns are the box's world size along its own axes,
    // whatever its rotation.
    glm::vec3 size(glm::length(glm::vec3(unitBox[0])), glm::length(glm::vec3(unitBox[1])), glm::length(glm::vec3(unitBox[2])));
    size = glm::max(size, glm::vec3(1e-5f));
    // World units per voxel: the model keeps its proportions and fits the box's height and length.
    const float k = std::min(size.y / ext.y, size.z / ext.z);
    // Dividing by the size cancels the box's own stretch, so that a voxel stays a cube in the
    // world. For bounds of 10 x 20 x 40 voxels in a 1 x 2 x 2 box, k = min(0.1, 0.05) = 0.05 and
    // perAxis is (0.05, 0.025, 0.025): the model is 0.5 wide, 1 high and 2 long. Width has no say
    // in k, so a wide model can reach past the box's sides.
    const glm::vec3 perAxis = glm::vec3(k) / size;  // in the unit box's units
    const glm::vec3 centre = (e.boundsMin + e.boundsMax) * 0.5f;
    const glm::vec3 offset(-centre.x * perAxis.x, -0.5f - e.boundsMin.y * perAxis.y, -centre.z * perAxis.z);
    // Read from the right: voxels are scaled to box units, shifted, then taken to the world. The
    // offset is already in box units, so it must be applied after the scale.
    return unitBox * glm::translate(glm::mat4(1.0f), offset) * glm::scale(glm::mat4(1.0f), perAxis);
}

void ModelPass::Upload(const std::vector<Gpu>& data) {
    // Leaves instanceVbo_ bound, which Run depends on: VertexAttribPointer takes whichever array
    // buffer is bound at the time.
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(Gpu)), data.data(), GL_STREAM_DRAW);
}

// Draws one list whose records start at index base in the uploaded array, and must see them in the
// same order as they were packed. Only neighbours with equal models are joined, so models 2, 2, 5
// make two calls and 2, 5, 2 make three. An empty list makes none.
int ModelPass::Run(const std::vector<std::pair<int, std::size_t>>& order, std::size_t base, std::size_t& triangles) {
    int calls = 0;
    std::size_t start = 0;
    // The loop goes one step past the end so that the last stretch is closed and drawn too.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        if (i < order.size() && order[i].first == order[start].first) continue;
        const ModelEntry& e = entries_[static_cast<std::size_t>(order[start].first)];
        // The draw call has no argument for a first instance, so the attribute pointers are moved
        // to the stretch's first record instead.
        const std::size_t at = (base + start) * sizeof(Gpu);
        auto ptr = [&](GLuint loc, GLint n, std::size_t offset) {
            gl_.VertexAttribPointer(loc, n, GL_FLOAT, GL_FALSE, sizeof(Gpu), reinterpret_cast<const void*>(at + offset));
        };
        // A matrix attribute takes one location per column: four of 16 bytes for the model matrix,
        // then three of 12 for the normals.
        for (GLuint a = 0; a < 4; ++a) ptr(5 + a, 4, offsetof(Gpu, model) + a * 4 * sizeof(float));
        for (GLuint a = 0; a < 3; ++a) ptr(9 + a, 3, offsetof(Gpu, normal) + a * 3 * sizeof(float));
        ptr(12, 4, offsetof(Gpu, color));
        ptr(13, 4, offsetof(Gpu, params));
        ptr(14, 4, offsetof(Gpu, centre));
        const auto count = static_cast<GLsizei>(i - start);
        // The offset is in bytes, so firstIndex 300 becomes 1200. No base vertex is added, so the
        // indices must count from the start of the shared vertex buffer.
        gl_.DrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(e.indexCount), GL_UNSIGNED_INT,
                                  reinterpret_cast<const void*>(static_cast<std::size_t>(e.firstIndex) * sizeof(std::uint32_t)),
                                  count);
        ++calls;
        triangles += static_cast<std::size_t>(e.indexCount / 3) * static_cast<std::size_t>(count);
        start = i;
    }
    return calls;
}

int ModelPass::Draw(std::vector<ModelInstance>& instances, const SceneUniforms& u, std::size_t& triangles) {
    if (program_ == 0 || instances.empty()) return 0;
    auto& solid = solid_;
    auto& clear = clear_;
    auto& outlined = outlined_;
    auto& distance = distance_;
    auto& each = each_;
    solid.clear();
    clear.clear();
    outlined.clear();
    // Both arrays have a slot for every instance, skipped ones included. A skipped slot in each
    // may hold an old frame's record, which is harmless because no list refers to it.
    distance.assign(instances.size(), 0.0f);
    each.resize(instances.size());
    gpu_.clear();
    // An instance is either solid or see-through and may be outlined as well, so it adds at most
    // two records.
    gpu_.reserve(instances.size() * 2);
    const Frustum frustum(u.viewProj, u.cameraPos, u.cullBeyond);
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const ModelInstance& mi = instances[i];
        // Written as a negated comparison so that a NaN alpha is skipped along with zero and
        // negative ones.
        if (mi.model < 0 || static_cast<std::size_t>(mi.model) >= entries_.size() || !(mi.tint.a > 0.0f)) continue;
        glm::mat4 m = Fit(mi.model, mi.unitBox);
        for (int a = 0; a < 3; ++a) {
            if (glm::length(glm::vec3(m[a])) < 1e-7f) m[a] = glm::vec4(glm::vec3(1e-7f), 0.0f);
        }
        Gpu g{};
        std::memcpy(g.model, glm::value_ptr(m), sizeof g.model);
        // The inverse transpose keeps normals perpendicular to their faces even if the box's axes
        // are skewed; the shader restores their length.
        const glm::mat3 n = glm::transpose(glm::inverse(glm::mat3(m)));
        std::memcpy(g.normal, glm::value_ptr(n), sizeof g.normal);
        g.color[0] = mi.tint.r;
        g.color[1] = mi.tint.g;
        g.color[2] = mi.tint.b;
        g.color[3] = std::clamp(mi.tint.a, 0.0f, 1.0f);
        g.params[0] = mi.unlit ? 1.0f : 0.0f;
        g.params[1] = mi.motion.x;
        g.params[2] = mi.motion.y;
        g.params[3] = mi.motion.z;
        const ModelEntry& e = entries_[static_cast<std::size_t>(mi.model)];
        const glm::vec3 c = (e.boundsMin + e.boundsMax) * 0.5f;
        if (u.cullBeyond > 0.0f) {
            // The bounds' sphere, a little larger for the parts that swing out of them.
            const glm::vec3 ext = (e.boundsMax - e.boundsMin) *
                                  glm::vec3(glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2])));
            // Half the diagonal would just enclose the bounds, and 0.6 adds a fifth: a world size
            // of 3 x 4 x 12 has diagonal 13 and is tested with radius 7.8 instead of 6.5. Skipping
            // here also drops the outline, since no list has been filled yet.
            if (!frustum.Sees(glm::vec3(m * glm::vec4(c, 1.0f)), 0.6f * glm::length(ext))) continue;
        }
        g.centre[0] = c.x;
        g.centre[1] = c.y;
        g.centre[2] = c.z;
        each[i] = g;
        distance[i] = glm::distance(glm::vec3(m[3]), u.cameraPos);
        (g.color[3] < 0.999f ? clear : solid).push_back({mi.model, i});
        if (mi.outline != nullptr) outlined.push_back({mi.model, i});
    }
    if (solid.empty() && clear.empty()) return 0;
    // Grouping by model gives Run its long stretches. See-through instances are ordered by
    // distance instead, because blending needs the far ones first, even at the price of more
    // calls.
    std::stable_sort(solid.begin(), solid.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(outlined.begin(), outlined.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(clear.begin(), clear.end(), [&](const auto& a, const auto& b) { return distance[a.second] > distance[b.second]; });
    for (const auto& s : solid) gpu_.push_back(each[s.second]);
    // The starts of the later sections are noted as they are packed: 5 solid, 2 outlined and 3
    // see-through give outlineAt 5 and clearAt 7.
    const std::size_t outlineAt = gpu_.size();
    for (const auto& s : outlined) {
        Gpu g = each[s.second];
        // The colour is read through the instance's pointer here, so it must stay alive until Draw
        // has packed it.
        const ui::Color& oc = *instances[s.second].outline;
        g.color[0] = oc.r;
        g.color[1] = oc.g;
        g.color[2] = oc.b;
        g.color[3] = 1.0f;
        g.params[0] = 1.0f;
        gpu_.push_back(g);
    }
    const std::size_t clearAt = gpu_.size();
    for (const auto& s : clear) gpu_.push_back(each[s.second]);

    gl_.UseProgram(program_);
    gl_.UniformMatrix4fv(u_.viewProj, 1, GL_FALSE, glm::value_ptr(u.viewProj));
    gl_.Uniform3f(u_.cameraPos, u.cameraPos.x, u.cameraPos.y, u.cameraPos.z);
    gl_.Uniform3f(u_.lightDir, u.lightDir.x, u.lightDir.y, u.lightDir.z);
    gl_.Uniform3f(u_.lightColor, u.lightColor.r, u.lightColor.g, u.lightColor.b);
    gl_.Uniform3f(u_.skyAmbient, u.skyAmbient.r, u.skyAmbient.g, u.skyAmbient.b);
    gl_.Uniform3f(u_.groundAmbient, u.groundAmbient.r, u.groundAmbient.g, u.groundAmbient.b);
    gl_.Uniform3f(u_.fogColor, u.fog.r, u.fog.g, u.fog.b);
    gl_.Uniform2f(u_.fogRange, u.fogStart, u.fogEnd);
    gl_.Uniform1f(u_.time, u.time);
    gl_.Uniform1f(u_.outline, 0.0f);
    gl_.BindVertexArray(vao_);
    Upload(gpu_);
    gl_.Enable(GL_DEPTH_TEST);
    gl_.Enable(GL_CULL_FACE);
    gl_.CullFace(GL_BACK);
    int calls = Run(solid, 0, triangles);
    if (!outlined.empty()) {
        // Vertices move 0.05 world units outwards and front faces are dropped, leaving the inside
        // of a slightly larger shell. The depth of the solid models hides it except around their
        // edges, so they have to be drawn first.
        gl_.Uniform1f(u_.outline, 0.05f);
        gl_.CullFace(GL_FRONT);
        calls += Run(outlined, outlineAt, triangles);
        gl_.CullFace(GL_BACK);
        gl_.Uniform1f(u_.outline, 0.0f);
    }
    if (!clear.empty()) {
        gl_.Enable(GL_BLEND);
        // Alpha has its own factors so that an opaque target stays opaque: drawing 0.5 over 1
        // gives 0.5 + 0.5 = 1, where the colour factors would give 0.75.
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // See-through models are still hidden by solid ones but write no depth, so they cannot
        // block each other.
        gl_.DepthMask(GL_FALSE);
        // Far to near: each instance its own run unless neighbours share the model.
        calls += Run(clear, clearAt, triangles);
        // Must be switched back on, since the mask also stops later depth writes and depth clears.
        gl_.DepthMask(GL_TRUE);
        gl_.Disable(GL_BLEND);
    }
    gl_.BindVertexArray(0);
    return calls;
}

}  // namespace engine::render::gl
