#pragma once
// The OpenGL backend: draws each frame's DrawList into the game's 9:16 area of the window.
//  - 3D: every MeshRenderer as a primitive made in code (see Meshes.h), lit by one directional
//    light with sky/ground ambient and distance fog (the Environment), seen from the scene's
//    main camera (or a fallback camera the front end places when the scene has none). Objects
//    are drawn instanced, one draw call per shape; see-through ones (alpha < 1) after the
//    solid ones, far to near; a material named "...Outline..." with an "_OutlineColor" of alpha > 0 adds an
//    outline. A MeshRenderer whose mesh name is a baked model's draws that model (ModelPass.h).
//  - UI: sprites as shapes and colours by sprite name (SpriteStyle.h), filled sprites (linear
//    and radial fills), labels with TrueType fonts (TextLayout.h); in the list's order, batched
//    into one draw call per scroll-view clip. Models on the UI layer (a character in a list) are
//    drawn in that order too, by the same model pass as the scene's, seen straight on.
// The GL context must be current on the calling thread for every call after construction.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/render/Renderer.h"
#include "engine/render/gl/Font.h"
#include "engine/render/gl/GlApi.h"
#include "engine/render/gl/Meshes.h"
#include "engine/render/gl/ModelPass.h"
#include "engine/render/gl/Skin.h"
#include "engine/render/gl/TextLayout.h"

namespace engine {
class Log;
}

namespace engine::render::gl {

// The light and air of a scene.
struct Environment {
    glm::vec3 lightDirection{-0.35f, -0.85f, 0.4f};  // the way the light travels
    Color lightColor{1.0f, 0.96f, 0.88f};
    Color skyAmbient{0.55f, 0.6f, 0.7f};
    Color groundAmbient{0.32f, 0.3f, 0.27f};
    Color sky{0.62f, 0.8f, 0.95f};  // the background and the colour of the fog
    float fogStart = 40.0f;         // distance from the camera
    float fogEnd = 140.0f;
};

// Where the picture goes in the window's drawable, in pixels (origin at the bottom left).
struct Viewport {
    int x = 0, y = 0, width = 720, height = 1280;
};

struct CameraView {
    glm::mat4 world{1.0f};  // the camera's object: looks along its +z, y up
    float fieldOfView = 60.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
};

// One primitive to draw: a front end may add these to every frame's scene (see SetShapeSource),
// for things whose looks it builds itself.
// What a primitive's faces are made of: a pattern worked out from the world position in the
// fragment stage, so that a box of any size shows the same scale of detail without a texture.
enum class Surface : std::uint8_t {
    Plain = 0,
    Ground = 1,     // tiles that make the strip's motion read
    Sandstone = 2,  // layered rock
    MossyStone = 3, // blocks with moss
    Ice = 4,
    Basalt = 5,     // columns with glowing cracks
    Planks = 6,     // boards across the strip
    Lava = 7,       // moving, gives its own light
    Slide = 8,      // a churning landslide that rolls forward
    Bar = 9,        // warning stripes
    Pit = 10,
    Water = 11,     // moving ripples
};

struct Shape {
    MeshId mesh = MeshId::Cube;
    glm::mat4 model{1.0f};  // the unit shape to world (size included)
    Color color;
    bool unlit = false;
    bool ground = false;  // a walkable surface: shaded in tiles by world position, so motion reads
    Surface surface = Surface::Plain;  // (`ground` is Surface::Ground)
    std::optional<Color> outline;
    // A baked model (ModelPass::Find) drawn in the box instead of the primitive; -1: none.
    int modelId = -1;
    glm::vec3 motion{0.0f};  // its parts' clock: phase, speed (radians per second), amplitude
};

struct RenderStats {
    std::uint64_t frame = 0;
    int drawCalls = 0;
    std::size_t triangles = 0;
    std::size_t meshes = 0;      // mesh items drawn
    std::size_t sprites = 0;
    std::size_t labels = 0;
    std::size_t glyphs = 0;
    double gatherMs = 0.0;       // building the draw list (between BeginFrame and Draw)
    double sceneMs = 0.0;        // CPU time to submit the 3D pass (the driver's share included)
    double scenePrepareMs = 0.0; // of which: sorting the items and building the instance data
    double uiMs = 0.0;           // CPU time to lay out and submit the UI pass
};

class GlRenderer : public Renderer {
public:
    GlRenderer(const GlApi& api, Log* log = nullptr);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders, makes the meshes and opens the fonts (text is skipped, with a log
    // line, when no font is found). False with the reason when the GL side cannot be set up.
    bool Init(std::string* error = nullptr);

    void SetTarget(int drawableWidth, int drawableHeight, const Viewport& viewport);
    const Viewport& viewport() const { return viewport_; }
    void SetEnvironment(const Environment& env) { env_ = env; }
    const Environment& environment() const { return env_; }
    // Used when the draw list has no camera.
    void SetFallbackCamera(std::optional<CameraView> camera) { fallback_ = camera; }
    FontSet& fonts() { return fonts_; }
    // Uploads the baked models; a MeshRenderer whose mesh name is a model's name is drawn as that
    // model from then on. False with the reason when the GL side cannot take them.
    bool LoadModels(const ModelFile& file, std::string* error = nullptr);
    // Uploads the UI skin (mipmapped); from then on a sprite whose name is in it is drawn as its
    // picture (nine-sliced when it has margins), the others as shapes by name as before.
    bool LoadSkin(Skin skin, std::string* error = nullptr);
    const Skin& skin() const { return skin_; }
    // The model's index for Shape::model, or -1 (also before LoadModels).
    int FindModel(std::string_view name) const { return models_ ? models_->Find(name) : -1; }
    glm::vec3 ModelExtent(int model) const { return models_ ? models_->Extent(model) : glm::vec3(0.0f); }
    // The models' names, one per mesh (aliases left out), in name order.
    std::vector<std::string> ModelNames() const { return models_ ? models_->Names() : std::vector<std::string>{}; }
    // Called in every frame's 3D pass to add shapes to the scene's mesh renderers.
    using ShapeSource = std::function<void(std::vector<Shape>&)>;
    void SetShapeSource(ShapeSource source) { shapeSource_ = std::move(source); }
    // Called for every mesh item with its world matrix, which it may change (a front end's
    // squash and stretch); and with the camera's world matrix (its smoothing and shake).
    using MeshAdjust = std::function<void(const MeshItem&, glm::mat4&)>;
    void SetMeshAdjust(MeshAdjust adjust) { meshAdjust_ = std::move(adjust); }
    using CameraAdjust = std::function<void(glm::mat4&)>;
    void SetCameraAdjust(CameraAdjust adjust) { cameraAdjust_ = std::move(adjust); }
    // Called for every UI item drawn: a front end may grow it about its centre and tint it (a
    // number that pops as it counts up).
    struct UiLook {
        float scale = 1.0f;
        Color tint{1.0f, 1.0f, 1.0f, 1.0f};
    };
    using UiAdjust = std::function<void(const UiItem&, UiLook&)>;
    void SetUiAdjust(UiAdjust adjust) { uiAdjust_ = std::move(adjust); }

    void BeginFrame(const FrameInfo& frame) override;
    void Draw(const DrawList& list) override;
    void EndFrame() override;

    const RenderStats& lastStats() const { return stats_; }
    // The picture of the viewport as RGB, top row first (read back from the frame just drawn,
    // before the buffers are swapped).
    bool ReadPixels(std::vector<std::uint8_t>& rgb, int& width, int& height);

private:
    struct MeshGpu {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        bool doubleSided = false;
        std::size_t triangles = 0;
    };
    struct Instance {
        float model[16];
        float color[4];
        float params[4];  // x: unlit
        float normal[9];  // the normal matrix (inverse transpose of the model's 3x3)
    };
    struct UiVertex {
        float x, y;    // canvas units
        float lx, ly;  // position inside the shape, from its centre
        float hx, hy;  // half the shape's size
        float u, v;
        float r, g, b, a;
        float shape, radius, border, mode;
        float fillMode, fillAmount, invert, phase;
    };
    struct TextCacheEntry {
        std::string text;
        TextStyle style;
        float ppu = 0.0f;
        std::uint64_t generation = 0;
        std::uint64_t lastUsed = 0;
        TextBlock block;
    };

    GLuint Compile(const char* vertex, const char* fragment, const std::vector<const char*>& attributes,
                   std::string* error);
    void DrawScene(const DrawList& list);
    void DrawInstances(MeshId mesh, std::size_t first, std::size_t count);
    void DrawUi(const DrawList& list);
    // A model on the UI layer: its baked model's index, or -1 (then drawn as a silhouette).
    int UiModelId(const MeshRenderer& mesh) const;
    void AddModel(const UiItem& item, float ppu);
    void AddUiModel(const UiItem& item, int model);
    void DrawUiModels(std::size_t first, std::size_t count, const std::optional<ui::CanvasRect>& clip);
    void AddSprite(const UiItem& item, float ppu);
    void AddLabel(const UiItem& item, float ppu);
    void FlushUi();
    void Quad(const UiVertex& proto, glm::vec2 min, glm::vec2 max, glm::vec2 uv0, glm::vec2 uv1, glm::vec2 centre);
    const TextBlock& LayoutFor(const ui::Label& label, const TextStyle& style, float ppu);
    void UploadAtlas();
    void ApplyScissor(const std::optional<ui::CanvasRect>& clip);

    GlApi gl_;
    Log* log_;
    bool ready_ = false;
    int drawableW_ = 720, drawableH_ = 1280;
    Viewport viewport_;
    Environment env_;
    std::optional<CameraView> fallback_;

    GLuint sceneProgram_ = 0, uiProgram_ = 0;
    struct SceneLocations {
        GLint viewProj, cameraPos, outline, lightDir, lightColor, skyAmbient, groundAmbient, fogColor, fogRange, time;
    };
    SceneLocations su_{};
    // One program per Surface (the plain one, sceneProgram_, also draws the ground's tiles).
    static constexpr std::size_t kSurfaceCount = static_cast<std::size_t>(Surface::Water) + 1;
    std::array<GLuint, kSurfaceCount> surfacePrograms_{};
    std::array<SceneLocations, kSurfaceCount> surfaceLocations_{};
    struct {
        GLint canvasScale, pixelsPerUnit, atlas, skin;
    } uu_{};
    std::array<MeshGpu, static_cast<std::size_t>(MeshId::Count)> meshes_{};
    GLuint instanceVbo_ = 0;
    GLuint uiVao_ = 0, uiVbo_ = 0;
    GLuint atlasTex_ = 0;
    std::uint64_t atlasGeneration_ = ~0ull;

    FontSet fonts_;
    bool fontWarned_ = false;
    std::unordered_map<const ui::Label*, TextCacheEntry> textCache_;
    std::vector<Instance> instances_;
    std::vector<Shape> shapes_;
    std::unique_ptr<ModelPass> models_;
    Skin skin_;
    GLuint skinTex_ = 0;
    bool AddSkinned(const UiItem& item, const SkinSprite& pic);
    std::vector<ModelInstance> modelInstances_;
    std::vector<ModelInstance> uiModels_, uiModelBatch_;
    float time_ = 0.0f;
    ShapeSource shapeSource_;
    MeshAdjust meshAdjust_;
    CameraAdjust cameraAdjust_;
    UiAdjust uiAdjust_;
    std::vector<UiVertex> uiVertices_;
    std::optional<ui::CanvasRect> currentClip_;

    std::uint64_t frame_ = 0;
    std::chrono::steady_clock::time_point beginAt_;
    RenderStats stats_;
    RenderStats building_;
};

}  // namespace engine::render::gl
