// Pixel tests of the GL renderer: a real OpenGL context (Mesa's software renderer under a
// virtual X display in CI) renders small scenes, and the read-back picture is checked.
#include "engine/render/gl/GlRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ModelFile.h"
#include "engine/ui/Ui.h"

namespace engine::render::gl {
namespace {

// One window and context for the whole run: GL 3.3 core, else OpenGL ES 3.0; only ES 3.0 when
// HERDHOP_TEST_GLES is set (the suite runs that way too, since ES links its shaders more strictly
// and is what the browser's WebGL 2 gives).
class GlContext : public ::testing::Environment {
public:
    // Tries desktop core first, then ES, and keeps the first context that can be created. Only a
    // failed window or context counts towards moving on or stopping here: once a context exists, a
    // failure to load the GL functions is fatal and ES is not tried instead.
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        const bool onlyEs = std::getenv("HERDHOP_TEST_GLES") != nullptr;
        for (bool es : {false, true}) {
            if (onlyEs && !es) continue;
            // SDL keeps GL attributes between windows, so the ES pass has to start from a clean
            // set. They also have to be in place before SDL_CreateWindow, which reads them when it
            // picks the window's pixel format.
            SDL_GL_ResetAttributes();
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            // A quarter of the 720 x 1280 canvas each way, so one pixel covers 4 canvas units.
            window = SDL_CreateWindow("gl test", 0, 0, 180, 320, SDL_WINDOW_OPENGL);
            ASSERT_NE(window, nullptr) << SDL_GetError();
            context = SDL_GL_CreateContext(window);
            if (context != nullptr) {
                std::string error;
                ASSERT_TRUE(api.Load(reinterpret_cast<GlApi::Loader>(&SDL_GL_GetProcAddress), es, &error)) << error;
                return;
            }
            // The window was made for the attributes that just failed, so the next pass needs a
            // new one.
            SDL_DestroyWindow(window);
        }
        FAIL() << "no OpenGL 3.3 core or ES 3.0 context: " << SDL_GetError();
    }
    // The context goes before the window it was made for, and SDL itself last.
    void TearDown() override {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
    // Static, because gtest owns the environment object and the fixtures reach these by class
    // name. A null context tells them that setup failed.
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static inline GlApi api;
};

struct Rgb {
    int r, g, b;
};

class GlRender : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test's body, so no test runs GL calls
        // without a context.
        ASSERT_NE(GlContext::context, nullptr);
        // The raw pointer is taken before ownership moves into InstallRenderer below. The tests
        // use it to change settings and to read the statistics.
        auto owned = std::make_unique<GlRenderer>(GlContext::api, &engine.log());
        renderer = owned.get();
        std::string error;
        ASSERT_TRUE(renderer->Init(&error)) << error;
        renderer->SetTarget(180, 320, {0, 0, 180, 320});
        Environment env;
        env.sky = Color(0.0f, 0.0f, 1.0f);
        env.lightDirection = {0.0f, 0.0f, 1.0f};  // from behind the camera
        env.lightColor = Color(1.0f, 1.0f, 1.0f);
        // With no ambient light, brightness comes from the directional light alone. A test that
        // looks at a surface this light doesn't reach has to raise the ambient itself.
        env.skyAmbient = env.groundAmbient = Color(0.0f, 0.0f, 0.0f);
        // Far beyond what the scenes here contain, so fog doesn't tint the colours unless a test
        // moves it closer.
        env.fogStart = 1000.0f;
        env.fogEnd = 2000.0f;
        renderer->SetEnvironment(env);
        InstallRenderer(engine, std::move(owned));
        ui::InstallUi(engine);
    }
    // A camera at `pos` looking along +z, or turned by `euler` degrees.
    Object* AddCamera(glm::vec3 pos, glm::vec3 euler = glm::vec3(0.0f)) {
        // Returned so that a test can move or turn the camera between two frames.
        Object* o = engine.CreateObject("Main Camera");
        o->transform().SetLocalPosition(pos);
        o->transform().SetEulerAngles(euler);
        o->AddComponent<Camera>();
        return o;
    }
    MeshRenderer* AddMesh(PrimitiveKind kind, glm::vec3 pos, glm::vec3 size, Color c) {
        Object* o = engine.CreateObject("mesh");
        o->transform().SetLocalPosition(pos);
        auto* m = o->AddComponent<MeshRenderer>();
        m->kind = kind;
        m->size = size;
        m->color = c;
        return m;
    }
    // The name serves both as the object's name and as the sprite name, which decides the shape
    // drawn. A higher depth is drawn later, over the lower ones.
    ui::Sprite* AddSprite(const std::string& name, glm::vec2 pos, glm::vec2 size, Color c, int depth = 0) {
        Object* o = engine.CreateObject(name);
        o->transform().SetLocalPosition({pos.x, pos.y, 0.0f});
        auto* s = o->AddComponent<ui::Sprite>();
        s->spriteName(name);
        s->width = size.x;
        s->height = size.y;
        s->color(c);
        s->depth = depth;
        return s;
    }
    // Runs one engine frame and reads its picture into `pixels`, which At and CountBright then
    // use, so call it again after each change to the scene. A failed ASSERT in here leaves only
    // this helper; the calling test goes on.
    void Render() {
        engine.Frame(1.0 / 60.0);
        ASSERT_TRUE(renderer->ReadPixels(pixels, width, height));
        ASSERT_EQ(width, 180);
        ASSERT_EQ(height, 320);
    }
    // The pixel under a canvas point (720 x 1280, origin at the centre, y up).
    Rgb At(float cx, float cy) const {
        // Canvas x -340 gives 20 / 720 * 180 = pixel 5. The right edge, 360, would give 180, one
        // past the last column, so it is clamped to 179.
        const int x = std::clamp(static_cast<int>((cx + 360.0f) / 720.0f * static_cast<float>(width)), 0, width - 1);
        // Canvas y points up while rows count down from the top of the picture, hence 640 - cy:
        // canvas y 620 gives 20 / 1280 * 320 = row 5.
        const int y = std::clamp(static_cast<int>((640.0f - cy) / 1280.0f * static_cast<float>(height)), 0, height - 1);
        // Rows are tightly packed, three bytes to a pixel. The centre, x 90 and y 160, starts at
        // byte (160 * 180 + 90) * 3 = 86670.
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    // Samples the box in steps of 4 canvas units, the width of one pixel, with the upper ends left
    // out. All three channels must pass 128, so white and light grey count but pure red, green or
    // blue does not.
    int CountBright(float x0, float y0, float x1, float y1) const {
        int n = 0;
        for (float y = y0; y < y1; y += 4.0f) {
            for (float x = x0; x < x1; x += 4.0f) {
                const Rgb p = At(x, y);
                if (p.r > 128 && p.g > 128 && p.b > 128) ++n;
            }
        }
        return n;
    }

    Engine engine;
    GlRenderer* renderer = nullptr;
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
};

// The scene has no camera, so the picture is the backdrop and not the blue sky set in SetUp. Zero
// draw calls means that filling it isn't counted as a draw.
TEST_F(GlRender, AUiOnlyFrameShowsTheBackdrop) {
    Render();
    const Rgb p = At(0, 0);
    EXPECT_NEAR(p.r, 20, 2);  // 0.08
    EXPECT_NEAR(p.g, 26, 2);
    EXPECT_NEAR(p.b, 36, 2);
    EXPECT_EQ(renderer->lastStats().drawCalls, 0);
}

// The cube spans -1 to 1, so its near face is 4 units from the camera and square to the light. The
// corner probe lies 20 canvas units in from the picture's edges, where only sky is seen.
TEST_F(GlRender, ACubeInFrontOfTheCameraIsLitAndTheSkyAroundIt) {
    AddCamera({0.0f, 0.0f, -5.0f});
    AddMesh(PrimitiveKind::Cube, {0, 0, 0}, {2, 2, 2}, Color(1.0f, 0.0f, 0.0f));
    Render();
    const Rgb centre = At(0, 0);
    EXPECT_GT(centre.r, 200);  // the face towards the camera takes the full light
    EXPECT_LT(centre.g, 20);
    EXPECT_LT(centre.b, 20);
    const Rgb corner = At(-340, 620);
    EXPECT_EQ(corner.r, 0);
    EXPECT_EQ(corner.b, 255);
    EXPECT_EQ(renderer->lastStats().meshes, 1u);
    EXPECT_EQ(renderer->lastStats().drawCalls, 1);
}

// The counts are 10 cubes + 5 spheres + 1 see-through cube = 16 meshes, in 3 calls. Differing
// positions don't split a batch, but the half-transparent cube can't join the opaque ones although
// it has the same shape.
TEST_F(GlRender, ShapesAreInstancedOneDrawCallEach) {
    AddCamera({0.0f, 0.0f, -30.0f});
    for (int i = 0; i < 10; ++i) AddMesh(PrimitiveKind::Cube, {i - 5.0f, 0, 0}, glm::vec3(0.5f), Color(1, 1, 0));
    for (int i = 0; i < 5; ++i) AddMesh(PrimitiveKind::Sphere, {i - 2.0f, 3, 0}, glm::vec3(0.5f), Color(0, 1, 0));
    AddMesh(PrimitiveKind::Cube, {0, -3, 0}, glm::vec3(0.5f), Color(1, 1, 1, 0.5f));  // see-through: its own pass
    Render();
    EXPECT_EQ(renderer->lastStats().meshes, 16u);
    EXPECT_EQ(renderer->lastStats().drawCalls, 3);
}

TEST_F(GlRender, TheOutlineFollowsTheMaterial) {
    AddCamera({0.0f, 0.0f, -6.0f});
    MeshRenderer* m = AddMesh(PrimitiveKind::Cube, {0, 0, 0}, {1, 1, 1}, Color(1.0f, 0.0f, 0.0f));
    // Stays set for both frames, so the material name is the only thing that changes between them.
    m->SetColor("_OutlineColor", Color(1.0f, 1.0f, 1.0f, 1.0f));
    m->material = "Cha_Default";  // an effect left the colour behind: no outline
    Render();
    // Neither the red cube nor the blue sky is bright in all three channels, so even one counted
    // pixel would be an outline.
    EXPECT_EQ(CountBright(-200, -200, 200, 200), 0);
    m->material = "Cha_WhiteOutline";
    Render();
    EXPECT_GT(CountBright(-200, -200, 200, 200), 4);  // a white rim around the red cube
}

// A 2 x 2 x 2 voxel cube of one colour, by hand: six quads; under two names.
ModelFile GreenCubeFile() {
    ModelFile file;
    // One row per face, in the same order as `normals`: +x, -x, +y, -y, +z, -z. The two tables are
    // read with the same index, so reorder them together.
    const float faces[6][4][3] = {
        {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
        {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}};
    const std::int8_t normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        // Each face adds four vertices of its own, because its corners need that face's normal.
        // Its indices count from this base: 0, 4, 8 and so on.
        const auto base = static_cast<std::uint32_t>(file.vertices.size());
        for (int k = 0; k < 4; ++k) {
            ModelVertex v{};
            for (int a = 0; a < 3; ++a) {
                v.position[a] = faces[f][k][a];
                v.normal[a] = normals[f][a];
            }
            v.color[1] = 255;  // green
            v.color[3] = 255;
            file.vertices.push_back(v);
        }
        // both windings: whichever way the corners run, one of the pair faces out
        for (std::uint32_t i : {0u, 2u, 1u, 0u, 3u, 2u, 0u, 1u, 2u, 0u, 2u, 3u}) file.indices.push_back(base + i);
    }
    // The range is 6 faces * 12 indices = 72, since each quad has two triangles in two windings.
    // Both names point at the same range, so they share one piece of geometry. Changing the index
    // list above means changing both 72s.
    file.models.push_back({"cube", glm::vec3(-1.0f), glm::vec3(1.0f), 0, 72});
    file.models.push_back({"alias_of_cube", glm::vec3(-1.0f), glm::vec3(1.0f), 0, 72});
    return file;
}

TEST_F(GlRender, BakedModelsDrawOneCallPerModel) {
    ModelFile file = GreenCubeFile();
    std::string error;
    ASSERT_TRUE(renderer->LoadModels(file, &error)) << error;
    // Names with the same geometry resolve to the same model number, which is what lets them share
    // a draw call below. An unknown name gives -1.
    EXPECT_EQ(renderer->FindModel("alias_of_cube"), renderer->FindModel("cube"));
    EXPECT_EQ(renderer->FindModel("nothing"), -1);
    AddCamera({0.0f, 0.0f, -12.0f});
    for (int i = 0; i < 6; ++i) {
        // The mesh name takes precedence over the kind. If it were ignored, white capsules would
        // appear and the green count below would fail. The centres run from -3.75 to 3.75, 1.5
        // apart.
        MeshRenderer* m = AddMesh(PrimitiveKind::Capsule, {i * 1.5f - 3.75f, 0, 0}, glm::vec3(1.0f), Color(1, 1, 1));
        m->meshName = i % 2 == 0 ? "cube" : "alias_of_cube";
    }
    Render();
    int green = 0;
    // Takes 85 samples across the middle row. Only some need to be green, as the sky may show
    // between the cubes.
    for (float x = -340; x < 340; x += 8) {
        const Rgb q = At(x, 0);
        if (q.g > 150 && q.r < 60 && q.b < 60) ++green;
    }
    EXPECT_GT(green, 20) << "the cubes are drawn in their palette's green";
    EXPECT_EQ(renderer->lastStats().drawCalls, 1);  // six instances of one model under two names
    EXPECT_EQ(renderer->lastStats().meshes, 6u);
}

TEST_F(GlRender, ModelsOnTheUiLayerAreTheBakedModelsInTheWidgetsOrder) {
    std::string error;
    ASSERT_TRUE(renderer->LoadModels(GreenCubeFile(), &error)) << error;
    // Blue back, green models and red badge: each layer has its own channel, so a probe shows
    // which one is on top.
    AddSprite("WhiteFilter", {0, 0}, {720, 1280}, Color(0, 0, 1));
    auto entry = [&](const char* material, float x) {
        Object* o = engine.CreateObject("entry");
        o->SetLayer(ui::kUiLayer);
        o->transform().SetLocalPosition({x, 0.0f, 0.0f});
        // On the UI layer lengths are canvas units, where a scale of 1 would be only a quarter of
        // a pixel wide.
        o->transform().SetLocalScale(glm::vec3(200.0f));
        auto* m = o->AddComponent<MeshRenderer>();
        m->meshName = "cube";
        m->material = material;
        m->color = Color(1, 1, 1);
        return m;
    };
    MeshRenderer* ownedEntry = entry("Lobby_Color", -180.0f);
    // Same mesh and colour as the other entry, so the darkness checked below can only come from
    // the material.
    MeshRenderer* darkEntry = entry("Lobby_Mono", 180.0f);
    // A badge over the owned one's top, drawn after the models.
    AddSprite("WhiteFilter", {-180, 70}, {60, 60}, Color(1, 0, 0), engine::render::kUiModelDepth + 1);
    Render();
    // The badge covers y 40 to 100, so the probe at y -40 sees the owned model itself, and the one
    // at y 70 sees the badge.
    const Rgb owned = At(-180, -40), dark = At(180, -40), badge = At(-180, 70), back = At(0, 0);
    EXPECT_GT(owned.g, 150) << "the owned model shows its palette's green, lit";
    EXPECT_LT(owned.r, 60);
    EXPECT_LT(owned.b, 60) << "not the blue behind it";
    EXPECT_LT(dark.g, 80) << "the not-owned model is dark";
    EXPECT_LT(dark.b, 60) << "it is drawn, not the blue behind it";
    EXPECT_EQ(badge.r, 255) << "the widget after the models is drawn over them";
    EXPECT_EQ(back.b, 255);
    // The back, the models (one instanced call for the one model), the badge.
    EXPECT_EQ(renderer->lastStats().drawCalls, 3);
    EXPECT_EQ(renderer->lastStats().meshes, 2u);

    // Without a baked model of its name the entry is the flat silhouette, in the same batch.
    ownedEntry->meshName = darkEntry->meshName = "no_such_model";
    Render();
    // The back, both silhouettes and the badge now fit in a single UI batch, and silhouettes don't
    // count as meshes.
    EXPECT_EQ(renderer->lastStats().drawCalls, 1);
    EXPECT_EQ(renderer->lastStats().meshes, 0u);
}

TEST_F(GlRender, APlaneShowsOnlyItsTopSide) {
    Environment env = renderer->environment();
    // The light runs along +z, parallel to the plane, and adds nothing to it. Half ambient gives
    // the green about 127 of 255, above the 100 asked for below.
    env.skyAmbient = env.groundAmbient = Color(0.5f, 0.5f, 0.5f);
    renderer->SetEnvironment(env);
    AddMesh(PrimitiveKind::Plane, {0, 0, 0}, {20, 1, 20}, Color(0.0f, 1.0f, 0.0f));
    Object* cam = AddCamera({0.0f, 5.0f, 0.0f}, {90.0f, 0.0f, 0.0f});  // above, looking down
    Render();
    EXPECT_GT(At(0, 0).g, 100);
    EXPECT_EQ(At(0, 0).b, 0);
    cam->transform().SetLocalPosition({0.0f, -5.0f, 0.0f});
    cam->transform().SetEulerAngles({-90.0f, 0.0f, 0.0f});  // below, looking up
    Render();
    // Seen from below, the plane isn't drawn at all: the sky's full blue shows where a dark
    // underside would otherwise be.
    EXPECT_EQ(At(0, 0).g, 0);
    EXPECT_EQ(At(0, 0).b, 255);
}

TEST_F(GlRender, FarThingsFadeIntoTheFog) {
    Environment env = renderer->environment();
    env.fogStart = 10.0f;
    env.fogEnd = 50.0f;
    renderer->SetEnvironment(env);
    AddCamera({0, 0, 0});
    // At distance 5 this cube is nearer than the fog's start at 10 and keeps its full red.
    AddMesh(PrimitiveKind::Cube, {-0.8f, 0, 5}, glm::vec3(1.0f), Color(1, 0, 0));
    // Spans z 85 to 115, wholly past the fog's end at 50, and x -5 to 25, to the right of the near
    // cube.
    AddMesh(PrimitiveKind::Cube, {10, 0, 100}, glm::vec3(30.0f), Color(1, 0, 0));
    Render();
    const Rgb nearCube = At(-230, 0);
    EXPECT_GT(nearCube.r, 200);
    EXPECT_LT(nearCube.b, 20);
    int fogged = 0;  // somewhere the far cube is: nothing red is left of it
    // Scans only the right half, because the near cube's own red is in the left one. The check
    // holds whether the far cube is drawn in the fog's colour or left out.
    for (float x = 0; x < 360; x += 8) {
        const Rgb p = At(x, 0);
        if (p.r > 60) ++fogged;
    }
    EXPECT_EQ(fogged, 0);
}

TEST_F(GlRender, AFallbackCameraShowsAScenesWithoutOne) {
    AddMesh(PrimitiveKind::Sphere, {0, 0, 0}, glm::vec3(2.0f), Color(1, 0, 0));
    CameraView view;
    // The camera's place in the world, not its inverse: this stands 5 units in front of the origin
    // and looks along +z, as AddCamera({0, 0, -5}) would.
    view.world = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -5));
    renderer->SetFallbackCamera(view);
    Render();
    EXPECT_GT(At(0, 0).r, 150);
    renderer->SetFallbackCamera(std::nullopt);
    Render();
    EXPECT_NEAR(At(0, 0).r, 20, 2);  // no camera at all: the UI backdrop
}

TEST_F(GlRender, AShapeSourceAddsToTheScene) {
    AddCamera({0.0f, 0.0f, -5.0f});
    // The callback appends to the frame's list of shapes. They last for that frame only, so once
    // the source is removed the next picture is sky again.
    renderer->SetShapeSource([](std::vector<Shape>& out) {
        Shape s;
        s.mesh = MeshId::Sphere;
        s.model = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
        s.color = Color(0.0f, 1.0f, 0.0f);
        out.push_back(s);
    });
    Render();
    EXPECT_GT(At(0, 0).g, 200);
    EXPECT_LT(At(0, 0).r, 20);
    EXPECT_EQ(renderer->lastStats().meshes, 1u);
    renderer->SetShapeSource(nullptr);
    Render();
    EXPECT_EQ(At(0, 0).b, 255);  // only the sky again
}

TEST_F(GlRender, SpritesDrawInOrderWithTheirColours) {
    AddSprite("WhiteFilter", {0, 0}, {720, 1280}, Color(0, 0, 1));
    // Centred at -320 and 640 high, it covers y -640 to 0: the lower half turns red and the upper
    // half stays blue.
    AddSprite("WhiteFilter", {0, -320}, {720, 640}, Color(1, 0, 0), 1);
    Render();
    const Rgb top = At(0, 300), bottom = At(0, -300);
    EXPECT_EQ(top.b, 255);
    EXPECT_EQ(top.r, 0);
    EXPECT_EQ(bottom.r, 255);
    EXPECT_EQ(bottom.b, 0);
    EXPECT_EQ(renderer->lastStats().sprites, 2u);
    EXPECT_EQ(renderer->lastStats().drawCalls, 1);  // one batch for the whole UI
}

TEST_F(GlRender, ShapesComeFromTheSpriteName) {
    AddSprite("WhiteFilter", {0, 0}, {720, 1280}, Color(0, 0, 0));
    // The circle's radius is 200. The point (0, 190) is inside it, while (190, 190) is about 269
    // from the centre, inside the box but outside the circle.
    AddSprite("white_circle", {0, 0}, {400, 400}, Color(1, 1, 1), 1);
    Render();
    EXPECT_GT(At(0, 0).r, 250);
    EXPECT_GT(At(0, 190).r, 200);    // inside, near the top
    EXPECT_LT(At(190, 190).r, 10);   // the box's corner is outside the circle
}

TEST_F(GlRender, FilledSpritesShowTheirPart) {
    AddSprite("WhiteFilter", {0, 0}, {720, 1280}, Color(0, 0, 0));
    auto* bar = AddSprite("white_bar_line", {0, 300}, {600, 100}, Color(1, 1, 1), 1);
    bar->type = ui::SpriteType::Filled;
    bar->fillDirection = ui::FillDirection::Horizontal;
    // The bar spans x -300 to 300, so half of it ends at 0 and the probes at -200 and 200 fall on
    // either side.
    bar->fillAmount(0.5f);
    auto* dial = AddSprite("white_line_dial", {0, -300}, {400, 400}, Color(1, 1, 1), 1);
    dial->type = ui::SpriteType::Filled;
    dial->fillDirection = ui::FillDirection::Radial360;
    // A quarter turn clockwise from the top fills only the part right of and above the centre (0,
    // -300). The three probes lie at 45, 225 and 315 degrees, so just the first is lit.
    dial->fillAmount(0.25f);
    Render();
    EXPECT_GT(At(-200, 300).r, 250);  // the left half of the bar
    EXPECT_LT(At(200, 300).r, 10);
    EXPECT_GT(At(100, -200).r, 250);  // the first quarter of the dial, clockwise from the top
    EXPECT_LT(At(-100, -400).r, 10);
    EXPECT_LT(At(-100, -200).r, 10);
}

TEST_F(GlRender, LabelsDrawTheirTextInTheirBox) {
    // Checked first, so that a missing font is reported as such and not as a puzzling lack of
    // bright pixels.
    ASSERT_TRUE(renderer->fonts().loaded());
    AddSprite("WhiteFilter", {0, 0}, {720, 1280}, Color(0, 0, 0));
    Object* o = engine.CreateObject("distanceLbl");
    o->transform().SetLocalPosition({0, 200, 0});
    auto* l = o->AddComponent<ui::Label>();
    l->width = 600;
    l->height = 160;
    l->fontSize = 120;
    l->text("128 m");
    l->depth = 1;
    Object* k = engine.CreateObject("korean");
    k->transform().SetLocalPosition({0, -300, 0});
    auto* kl = k->AddComponent<ui::Label>();
    kl->width = 600;
    kl->height = 160;
    kl->fontSize = 100;
    kl->text("\xEC\xA0\x90\xED\x94\x84");  // "jump" in Korean
    kl->depth = 1;
    Render();
    // The label's own box: centre 200, height 160, so y 120 to 280. The Korean one below is
    // likewise -380 to -220.
    EXPECT_GT(CountBright(-300, 120, 300, 280), 20);
    EXPECT_EQ(CountBright(-360, 400, 360, 640), 0);  // nothing above the label
    EXPECT_GT(CountBright(-300, -380, 300, -220), 20);
    EXPECT_EQ(renderer->lastStats().labels, 2u);
    // Taken before the text changes. Two digits fewer must leave fewer bright pixels, which fails
    // if the old layout is kept.
    const int before = CountBright(-300, 120, 300, 280);
    l->text("1 m");
    Render();
    EXPECT_LT(CountBright(-300, 120, 300, 280), before);  // a new text, a new layout
}

}  // namespace
}  // namespace engine::render::gl

// The tests need their own main because the GL environment has to be registered after
// InitGoogleTest and before RUN_ALL_TESTS. gtest takes ownership of it and deletes it.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new engine::render::gl::GlContext);
    return RUN_ALL_TESTS();
}
