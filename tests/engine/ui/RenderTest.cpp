/*
 * Builds small scenes, runs a frame and checks what the render system gathered from them. Two
 * results are read back: the list of the last frame, with its UI and mesh items, and the counts
 * kept by a null renderer installed in place of a drawing one. The scene must be complete before
 * Frame(), because the list and the counts describe the state that frame saw. Later changes show
 * up after the next one.
 */
#include "UiFixture.h"
#include "engine/render/NullRenderer.h"

namespace uitest {
namespace {

namespace render = engine::render;

class RenderTest : public UiTest {
protected:
    // The base fixture is constructed first, so the engine exists when the renderer is installed
    // and the reference is bound. Installing it here puts it in place before any test runs a
    // frame.
    RenderTest() : backend(render::InstallNullRenderer(engine)) {}
    // One name serves as both object name and sprite name, so UiOrder can report sprites by the
    // names a test gave them. A null parent puts the object at the top level.
    ui::Sprite* AddSprite(const std::string& name, int depth, engine::Object* parent = nullptr) {
        auto* s = engine.CreateObject(name, parent)->AddComponent<ui::Sprite>();
        s->depth = depth;
        s->spriteName(name);
        return s;
    }
    // Reads the list in drawing order, so the last name is the one on top. It needs a frame to
    // have run, and the gathered objects must still exist, because the names come from them.
    std::vector<std::string> UiOrder() const {
        std::vector<std::string> out;
        for (const auto& item : engine.Service<render::RenderSystem>().lastList().ui) out.push_back(item.object->name());
        return out;
    }

    render::NullRenderer& backend;
};

TEST_F(RenderTest, UiIsDrawnByPanelDepthThenDepthThenHierarchyOrder) {
    AddSprite("back", 0);
    AddSprite("front", 5);
    AddSprite("sameAsBack", 0);
    engine::Object* popup = engine.CreateObject("popup");
    popup->AddComponent<ui::Panel>()->depth = 1;
    AddSprite("popupBack", -10, popup);
    Frame();
    // The two depth 0 sprites keep their hierarchy order and depth 5 follows. popupBack comes last
    // in spite of its depth of -10, because its panel's depth of 1 is compared first. This is the
    // ranking the hit test uses, seen from the back.
    EXPECT_EQ(UiOrder(), (std::vector<std::string>{"back", "sameAsBack", "front", "popupBack"}));
}

TEST_F(RenderTest, OnlyWhatCanBeSeenIsCounted) {
    AddSprite("shown", 0);
    AddSprite("transparent", 0)->alpha(0.0f);
    AddSprite("off", 0)->SetEnabled(false);
    engine::Object* hidden = engine.CreateObject("hidden");
    AddSprite("underHidden", 0, hidden);
    // The sprite below is active and enabled itself; only its parent hides it.
    hidden->SetActive(false);
    auto* gauge = AddSprite("emptyGauge", 0);
    // A filled sprite with an amount of 0 has nothing to draw and is left out, as is a label
    // without text. Of the five sprites and two labels, one of each remains.
    gauge->type = ui::SpriteType::Filled;
    gauge->fillAmount(0.0f);
    engine.CreateObject("emptyLabel")->AddComponent<ui::Label>();
    engine.CreateObject("distanceLbl")->AddComponent<ui::Label>()->text("12 m");

    engine::Object* cube = engine.CreateObject("Land");
    cube->AddComponent<render::MeshRenderer>();
    engine.CreateObject("Main Camera")->AddComponent<render::Camera>();

    Frame();
    EXPECT_EQ(backend.framesRendered(), 1u);
    EXPECT_EQ(backend.last().sprites, 1u);
    EXPECT_EQ(backend.last().labels, 1u);
    EXPECT_EQ(backend.last().meshes, 1u);
    EXPECT_EQ(backend.last().cameras, 1u);

    // The gauge now counts, which makes two sprites in this frame, and the disabled mesh drops
    // out. last() holds the newest frame alone while total() adds up: 1 + 2 = 3 sprites over two
    // frames.
    gauge->fillAmount(0.5f);
    cube->GetComponent<render::MeshRenderer>()->SetEnabled(false);
    Frame();
    EXPECT_EQ(backend.last().sprites, 2u);
    EXPECT_EQ(backend.last().meshes, 0u);
    EXPECT_EQ(backend.total().sprites, 3u);
    EXPECT_EQ(backend.framesRendered(), 2u);
}

TEST_F(RenderTest, ItemsCarryCanvasPlaceFinalAlphaAndClip) {
    engine::Object* panel = engine.CreateObject("panel");
    panel->AddComponent<ui::Panel>()->alpha(0.5f);
    panel->transform().SetLocalPosition({100, 0, 0});
    panel->transform().SetLocalScale({2, 2, 1});
    ui::Sprite* s = AddSprite("icon", 0, panel);
    s->width = 10;
    s->height = 20;
    s->transform().SetLocalPosition({5, 5, 0});

    engine::Object* list = engine.CreateObject("list");
    list->AddComponent<ui::ScrollView>()->viewSize = {200, 100};
    AddSprite("inView", 0, list);
    // The view reaches 100 units to each side, so a sprite centred at 500 lies wholly outside and
    // is not gathered. That leaves the icon and inView.
    AddSprite("outOfView", 0, list)->transform().SetLocalPosition({500, 0, 0});

    Frame();
    const auto& items = engine.Service<render::RenderSystem>().lastList().ui;
    ASSERT_EQ(items.size(), 2u);
    const render::UiItem& icon = items[0];
    // The panel's place and scale apply to the icon: 100 + 2 * 5 = 110 and 0 + 2 * 5 = 10, and 10
    // x 20 becomes 20 x 40. The panel's alpha multiplies in the same way. The clip comes from the
    // scroll view, so the icon has none.
    EXPECT_EQ(icon.rect.center, glm::vec2(110, 10));
    EXPECT_EQ(icon.rect.size, glm::vec2(20, 40));
    EXPECT_FLOAT_EQ(icon.color.a, 0.5f);
    EXPECT_FALSE(icon.clip.has_value());
    EXPECT_EQ(items[1].object->name(), "inView");
    ASSERT_TRUE(items[1].clip.has_value());
    EXPECT_EQ(items[1].clip->size, glm::vec2(200, 100));
}

TEST_F(RenderTest, MeshItemsCarryTheWorldTransform) {
    engine::Object* parent = engine.CreateObject("CharacterGroup");
    parent->transform().SetLocalPosition({0, 0, 10});
    engine::Object* body = engine.CreateObject("body", parent);
    body->transform().SetLocalPosition({1, 2, 3});
    auto* mr = body->AddComponent<render::MeshRenderer>();
    mr->kind = render::PrimitiveKind::Sphere;
    mr->SetColor("_OutlineColor", ui::Color::FromBytes(255, 255, 255, 10));
    Frame();
    const auto& meshes = engine.Service<render::RenderSystem>().lastList().meshes;
    ASSERT_EQ(meshes.size(), 1u);
    // glm stores matrices by column, so column 3 holds the position: (1, 2, 3) plus the parent's
    // (0, 0, 10).
    EXPECT_EQ(glm::vec3(meshes[0].world[3]), glm::vec3(1, 2, 13));

    // Rotation and scale through the parents, as the transforms give them.
    parent->transform().SetLocalEulerAngles({0, 90, 0});
    parent->transform().SetLocalScale({2, 2, 2});
    body->transform().SetLocalScale({1, 3, 1});
    Frame();
    const glm::mat4 w = engine.Service<render::RenderSystem>().lastList().meshes[0].world;
    // A point off every axis shows up a wrong order of scale, rotation and translation. The body
    // takes (1, 1, 1) to (2, 5, 4), the parent's scale to (4, 10, 8), the quarter turn to (8, 10,
    // -4) and its position to (8, 10, 6).
    const glm::vec3 expected = body->transform().TransformPoint({1, 1, 1});
    const glm::vec3 got = glm::vec3(w * glm::vec4(1, 1, 1, 1));
    EXPECT_NEAR(got.x, expected.x, 1e-4f);
    EXPECT_NEAR(got.y, expected.y, 1e-4f);
    EXPECT_NEAR(got.z, expected.z, 1e-4f);
    EXPECT_EQ(meshes[0].renderer->kind, render::PrimitiveKind::Sphere);
    // A named colour keeps its byte value through the conversion, and a name that was not set
    // falls back to the renderer's main colour.
    EXPECT_EQ(mr->GetColor("_OutlineColor").ByteA(), 10);
    EXPECT_EQ(mr->GetColor("_Other"), mr->color);
}

TEST_F(RenderTest, AModelOnTheUiLayerCarriesItsCanvasPlaceRotationAndSize) {
    // A list entry: its model under a child, like a character of the lobby's list.
    engine::Object* list = engine.CreateObject("List");
    list->SetLayer(ui::kUiLayer);
    list->transform().SetLocalPosition({100, -50, 0});
    engine::Object* entry = engine.CreateObject("Entry", list);
    entry->SetLayer(ui::kUiLayer);
    entry->transform().SetLocalScale(glm::vec3(150.0f));
    entry->transform().SetLocalEulerAngles({0, 90, 0});
    engine::Object* body = engine.CreateObject("Body", entry);
    body->SetLayer(ui::kUiLayer);
    body->transform().SetLocalPosition({0, 0.5f, 0});
    auto* mr = body->AddComponent<render::MeshRenderer>();
    // Three different sizes make swapped axes visible. canvasModel includes this size together
    // with the entry's scale of 150, so the lengths of its first three columns are the box's sides
    // on the canvas.
    mr->size = {0.5f, 1.0f, 2.0f};
    Frame();
    const auto& list_ = engine.Service<render::RenderSystem>().lastList();
    EXPECT_TRUE(list_.meshes.empty()) << "a model on the UI layer goes with the widgets";
    ASSERT_EQ(list_.ui.size(), 1u);
    const render::UiItem& item = list_.ui[0];
    EXPECT_EQ(item.kind, render::UiItemKind::Model);
    const glm::mat4& m = item.canvasModel;
    // The box's centre sits where the body is on the canvas.
    EXPECT_NEAR(m[3].x, 100.0f, 1e-3f);
    // The body sits half a unit up in an entry scaled by 150, which gives 75 above the list's -50.
    // The turn about y does not change this height.
    EXPECT_NEAR(m[3].y, -50.0f + 75.0f, 1e-3f);
    EXPECT_NEAR(m[3].z, 0.0f, 1e-3f);
    // Turned a quarter about y: the box's x axis (0.5 units wide, 75 on the canvas) now runs
    // along -z, its z axis (2 units, 300 on the canvas) along +x; its height stays 150.
    EXPECT_NEAR(m[0].z, -75.0f, 1e-2f);
    EXPECT_NEAR(m[2].x, 300.0f, 1e-2f);
    EXPECT_NEAR(m[1].y, 150.0f, 1e-2f);
}

TEST_F(RenderTest, DisabledRenderSystemGathersNothing) {
    AddSprite("s", 0);
    // Turning the system off keeps the renderer from being called at all, so the frame count stays
    // at 0 instead of counting an empty frame.
    engine.Service<render::RenderSystem>().enabled = false;
    Frame();
    EXPECT_EQ(backend.framesRendered(), 0u);
}

}  // namespace
}  // namespace uitest
