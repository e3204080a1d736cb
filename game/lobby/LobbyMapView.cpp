#include "game/lobby/LobbyMapView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/platform/Resources.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Grid.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"
#include "game/data/ChaManager.h"
#include "game/lobby/ListScalers.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/MapController.h"
#include "game/world/ShapeLook.h"
#include "game/world/WorldContent.h"
#include "game/world/WorldScene.h"

namespace game {

namespace {

using engine::Object;
using engine::ui::Color;

// ---- the view's world --------------------------------------------------------------------------------

// Far under the strip, out of sight of the run's camera; the view's camera looks at it from in front.
constexpr glm::vec3 kViewPlace{0.0f, -500.0f, 0.0f};
constexpr glm::vec3 kCameraHome{0.0f, 6.0f, -10.0f};
constexpr float kCameraPitch = 35.0f;
constexpr float kCameraFov = 50.0f;
// The stack's own units are hundredths of the world's: its maps 300 apart, map 1 on top.
constexpr float kStackScale = 0.01f;
constexpr float kMapSpacing = 300.0f;
// A map is one piece of the theme's strip (42 across, 72 along), shrunk and turned to show its length.
constexpr float kMapScale = 6.0f;
constexpr float kMapYaw = 35.0f;
constexpr int kMapPiece = 2;    // the piece with outcrops
constexpr int kMapPattern = 0;  // springs and coins over it
constexpr std::size_t kMapAnimals = 4;

glm::vec3 V(const Vec3f& v) { return {v.x, v.y, v.z}; }
glm::vec4 C(const Rgba& c) {
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
            static_cast<float>(c.a) / 255.0f};
}

Object* Look(Object& parent, std::string name, glm::vec3 at, const std::string& shape, glm::vec3 size, glm::vec4 color) {
    Object* o = parent.CreateChild(std::move(name));
    o->transform().SetLocalPosition(at);
    o->AddComponent<ShapeLook>(shape, size, color);
    return o;
}

// The looks of one element of the strip's content, as the strip builds them, without its volumes.
void ElementLook(Object& parent, const ElementDef& e) {
    switch (e.kind) {
        case ElementKind::Zone:
        case ElementKind::Wind:
            return;  // nothing to see
        case ElementKind::Coin:
            for (int i = 0; i < std::max(1, e.count); ++i) {
                const float k = static_cast<float>(i);
                Look(parent, "Coin", V(e.pos) + glm::vec3(e.step.x * k, e.step.y * k, e.step.z * k), "coin", V(e.size),
                     C(e.color));
            }
            return;
        case ElementKind::Spring:
            Look(parent, "GoldSpring", {e.pos.x, e.size.y * 0.5f, e.pos.z}, "spring", V(e.size), C(e.color));
            return;
        case ElementKind::Bush:
            for (const auto& row : e.rows) {
                if (row.xs.empty()) continue;
                Look(parent, "Bush", {e.pos.x + row.xs.front(), e.size.y * 0.5f, e.pos.z + row.z}, "bush", V(e.size),
                     C(e.color));
            }
            return;
        default:
            if (C(e.color).a <= 0.0f) return;  // the animals' invisible walls
            Look(parent, e.name.empty() ? "Prop" : e.name, V(e.pos), e.shape, V(e.size), C(e.color));
            return;
    }
}

// One theme's map: its controller object under the stack, the model (tile) as its first child.
Object* BuildMap(Object& stack, const WorldContentSet* content, int theme) {
    Object* map = stack.CreateChild("Map_" + std::to_string(theme));
    map->transform().SetLocalPosition({0.0f, (2.5f - static_cast<float>(theme)) * kMapSpacing, 0.0f});
    Object* model = map->CreateChild("Map_Obj");
    model->transform().SetLocalScale(glm::vec3(kMapScale));
    model->transform().SetLocalEulerAngles({0.0f, kMapYaw, 0.0f});
    // The piece's middle on the turning axis.
    Object* tile = model->CreateChild("Tile");
    tile->transform().SetLocalPosition({0.0f, 0.0f, -kPieceLength * 0.5f});
    Object* npc = tile->CreateChild("NPC_Group");
    npc->SetActive(false);
    auto* controller = map->AddComponent<MapController>();
    controller->NPC_Group = npc->handle();
    if (content == nullptr) return map;

    const ThemeDef& def = content->themes[static_cast<std::size_t>(theme - 1)];
    const float width = 2.0f * kStripHalfWidth + 6.0f;
    // The piece's ground (shaded in tiles as the strip's is) on a block of the theme's edge colour.
    Look(*tile, "Ground", {0.0f, -0.1f, kPieceLength * 0.5f}, "box", {width, 0.2f, kPieceLength}, C(def.ground));
    Look(*tile, "Cliff", {0.0f, -2.3f, kPieceLength * 0.5f}, "box", {width + 1.0f, 4.2f, kPieceLength + 1.0f},
         C(def.edge));
    if (const PieceDef* piece = def.FindPiece(kMapPiece)) {
        for (const ElementDef& e : piece->elements) ElementLook(*tile, e);
    }
    if (const PatternDef* pattern = def.FindPattern(kMapPattern)) {
        for (const ElementDef& e : pattern->elements) ElementLook(*tile, e);
    }
    // The start gate at the near end.
    for (const ElementDef& e : def.startLine) {
        if (e.name.rfind("Gate_", 0) == 0) {
            ElementDef gate = e;
            gate.pos.z += 6.0f;
            ElementLook(*tile, gate);
        }
    }
    // The theme's animals (not its predator) on the map, heading along the strip.
    static constexpr std::array<glm::vec2, kMapAnimals> kSpots{{{-8.0f, 22.0f}, {7.0f, 30.0f}, {-2.0f, 44.0f}, {10.0f, 56.0f}}};
    std::size_t placed = 0;
    for (const StageKind& kind : content->stages[static_cast<std::size_t>(theme - 1)].kinds) {
        if (placed == kMapAnimals) break;
        if (kind.isDanger || kind.Can_Appear == 0) continue;
        const AnimalLook* a = content->FindAnimal(kind.Number);
        if (a == nullptr) continue;
        const glm::vec2 spot = kSpots[placed++];
        Object* animal = Look(*npc, "NPC_" + std::to_string(a->number), {spot.x, a->h * 0.5f, spot.y}, a->shape,
                              {a->w, a->h, a->l}, C(a->body));
        auto* look = animal->GetComponent<ShapeLook>();
        look->accent = C(a->accent);
        look->model = "npc_" + std::to_string(a->number);
    }
    return map;
}

// ---- the view's switch and the carousel's link -----------------------------------------------------

// On the menu panel: the view's world objects live while the menu is open; closing it puts every
// map back at rest and nothing zoomed.
class MapViewSwitch : public engine::Cloneable<MapViewSwitch, engine::Behaviour> {
public:
    engine::Handle<Object> view, stack;
    engine::Handle<Gridsnap> pages;
    engine::Handle<LobbyManager> lobby;

    void OnEnable() override {
        if (Object* v = view.get()) v->SetActive(true);
        // The pages and the stack open on the theme of the rider put on.
        const int theme = std::clamp(ChaManager::Instance().Current_Theme_ID, 1, common::kThemeCount);
        if (Gridsnap* snap = pages.get()) snap->Place(PagePosition(theme));
        if (Object* s = stack.get()) {
            glm::vec3 p = s->transform().localPosition();
            p.y = StackHeight(theme);
            s->transform().SetLocalPosition(p);
        }
    }
    void OnDisable() override {
        if (Object* s = stack.get()) {
            for (const auto& child : s->children()) {
                if (auto* map = child->GetComponent<MapController>()) {
                    map->StopZoom();
                    map->Rest();
                }
            }
        }
        if (LobbyManager* l = lobby.get()) l->Map_Showing = false;
        if (Object* v = view.get()) v->SetActive(false);
    }

    // The carousel's position that centres theme t, and the stack's height that centres its map.
    static float PagePosition(int theme) { return -(static_cast<float>(theme - 1) - 2.0f) * kPageStep; }
    static float StackHeight(int theme) { return -(2.5f - static_cast<float>(theme)) * kMapSpacing * kStackScale; }
    static constexpr float kPageStep = 300.0f;
};

// On the carousel: when a page comes to the middle, the stack glides to bring that theme's map to
// the middle (unless a map is zoomed); only the middle page shows its arrows; the hint follows the
// zoom.
class ThemeMapLink : public engine::Cloneable<ThemeMapLink, engine::Behaviour> {
public:
    engine::Handle<Gridsnap> snap;
    engine::Handle<Object> stack;
    engine::Handle<LobbyManager> lobby;
    engine::Handle<engine::ui::Label> hint;

    void Update() override {
        const Gridsnap* s = snap.get();
        Object* maps = stack.get();
        const LobbyManager* l = lobby.get();
        if (s == nullptr || maps == nullptr) return;
        const bool zoomed = l != nullptr && l->Map_Showing;
        const Object* centred = s->Centred();
        int theme = 0;
        for (int i = 0; i < s->object().transform().childCount(); ++i) {
            Object& page = s->object().transform().GetChild(i)->object();
            const bool middle = &page == centred;
            if (middle) theme = i + 1;
            for (const char* arrow : {"Next_Left", "Next_Right"}) {
                if (engine::Transform* a = page.transform().Find(arrow)) a->object().SetActive(middle);
            }
        }
        if (theme != shownTheme_) {
            shownTheme_ = theme;
            gliding_ = theme != 0;
        }
        // A drag on the stack takes it from the glide.
        for (const auto& child : maps->children()) {
            if (const auto* map = child->GetComponent<MapController>(); map != nullptr && map->Draged) gliding_ = false;
        }
        if (gliding_ && !zoomed) {
            glm::vec3 p = maps->transform().localPosition();
            float& y = p.y;
            const float target = MapViewSwitch::StackHeight(theme);
            const float k = 1.0f - std::exp(-8.0f * static_cast<float>(engine().time().unscaledDeltaTime));
            y += (target - y) * k;
            if (std::abs(target - y) < 0.005f) {
                y = target;
                gliding_ = false;
            }
            maps->transform().SetLocalPosition(p);
        }
        if (engine::ui::Label* h = hint.get()) h->term(zoomed ? "Map_Hint_Zoomed" : "Map_Hint");
    }

private:
    int shownTheme_ = -1;
    bool gliding_ = false;
};

// ---- the menu's widgets --------------------------------------------------------------------------

Object* UiChild(Object& parent, std::string name, glm::vec3 at) {
    Object* o = parent.CreateChild(std::move(name));
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(at);
    return o;
}

engine::ui::Sprite* Picture(Object& o, std::string sprite, float w, float h, int depth, Color color = Color::White()) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->atlas("Lobby");
    s->spriteName(std::move(sprite));
    s->width = w;
    s->height = h;
    s->depth = depth;
    s->color(color);
    return s;
}

engine::ui::Label* Text(Object& parent, std::string name, glm::vec3 at, std::string term, float w, float h,
                        int fontSize, int depth, Color color = Color::White()) {
    auto* l = UiChild(parent, std::move(name), at)->AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = depth;
    l->color(color);
    if (!term.empty()) l->term(std::move(term));
    return l;
}

}  // namespace

engine::Object* BuildMapMenu(engine::Object& menus, LobbyManager& lobby, engine::Scene& scene) {
    engine::Engine& e = scene.engine();

    // The world side: the view, its camera, the stack of maps.
    Object* view = scene.CreateObject(kMapViewName);
    view->transform().SetLocalPosition(kViewPlace);
    Object* camera = view->CreateChild(kMapCameraName);
    camera->transform().SetLocalPosition(kCameraHome);
    camera->transform().SetLocalEulerAngles({kCameraPitch, 0.0f, 0.0f});
    auto* lens = camera->AddComponent<engine::render::Camera>();
    lens->fieldOfView = kCameraFov;
    lens->farClip = 200.0f;
    // Over the run's camera while the view is open.
    lens->depth = 10;
    Object* stack = view->CreateChild(MapController::kStackName);
    stack->transform().SetLocalScale(glm::vec3(kStackScale));
    auto* follow = camera->AddComponent<MapCamera>();
    follow->stack = stack->handle();
    follow->home = kCameraHome;
    // The maps need the packaged content; without it (a test scene) they are empty.
    const engine::Resources* resources = e.TryService<engine::Resources>();
    std::shared_ptr<const WorldContentSet> content;
    if (resources != nullptr && resources->LoadText(ThemePath(1)).has_value()) content = LoadWorldContent(e);
    for (int t = 1; t <= common::kThemeCount; ++t) BuildMap(*stack, content.get(), t);
    view->SetActive(false);

    // The menu: no frame, so the maps show through; the title on a plate, a hint, the pages.
    Object* menu = UiChild(menus, "Menu_Map", {});
    Object* title = UiChild(*menu, "Title_Plate", {40.0f, 575.0f, 0.0f});
    Picture(*title, "panel_dark", 460.0f, 90.0f, 1, Color(1.0f, 1.0f, 1.0f, 0.92f));
    Text(*title, "Title", {}, "Map_Title", 430.0f, 70.0f, 40, 2, Color(1.0f, 0.86f, 0.35f, 1.0f));

    Object* touch = UiChild(*menu, "Map_Touch", {0.0f, 110.0f, 0.0f});
    touch->AddComponent<engine::ui::TouchArea>()->size = {engine::ui::kCanvasWidth, 760.0f, 0.0f};
    auto* router = touch->AddComponent<MapTouch>();
    router->stack = stack->handle();
    router->camera = camera->handle();

    Object* hintPlate = UiChild(*menu, "Hint_Plate", {0.0f, -300.0f, 0.0f});
    Picture(*hintPlate, "panel_dark", 600.0f, 64.0f, 1, Color(1.0f, 1.0f, 1.0f, 0.85f));
    auto* hint = Text(*hintPlate, "Hint", {}, "Map_Hint", 580.0f, 54.0f, 26, 2);

    // The pages: a carousel of the themes that snaps to a page; its arrows page it.
    Object* back = UiChild(*menu, "Pages_Plate", {0.0f, -470.0f, 0.0f});
    Picture(*back, "panel_dark", 680.0f, 250.0f, 1, Color(1.0f, 1.0f, 1.0f, 0.92f));
    Object* pages = UiChild(*menu, "Theme_Pages", {0.0f, -450.0f, 0.0f});
    auto* sv = pages->AddComponent<engine::ui::ScrollView>();
    sv->movement = engine::ui::Movement::Horizontal;
    sv->viewSize = {600.0f, 240.0f};
    sv->momentumAmount = 0.5f;
    pages->AddComponent<engine::ui::TouchArea>()->size = {600.0f, 220.0f, 0.0f};
    // The grid's children sit at whole steps either side of the middle: -2 .. 1 steps.
    Object* grid = UiChild(*pages, "Theme_Grid", {-2.0f * MapViewSwitch::kPageStep, 0.0f, 0.0f});
    auto* g = grid->AddComponent<engine::ui::Grid>();
    g->arrangement = engine::ui::Arrangement::Horizontal;
    g->cellWidth = MapViewSwitch::kPageStep;
    auto* snap = grid->AddComponent<Gridsnap>();
    snap->grid = g->handleAs<engine::ui::Grid>();
    snap->scrollRect = sv->handleAs<engine::ui::ScrollView>();
    auto snapHandle = snap->handleAs<Gridsnap>();
    sv->onDragStarted.push_back(engine::ui::EventAction::Call([snapHandle] {
        if (Gridsnap* s = snapHandle.get()) s->touchDown();
    }));
    sv->onDragFinished.push_back(engine::ui::EventAction::Call([snapHandle] {
        if (Gridsnap* s = snapHandle.get()) s->touchUp();
    }));
    lobby.Theme_Objs.clear();
    auto self = lobby.handleAs<LobbyManager>();
    for (int t = 1; t <= common::kThemeCount; ++t) {
        Object* page = UiChild(*grid, "Theme_Page_" + std::to_string(t), {});
        Picture(*page, "button_" + std::to_string(t) + "thema", 110.0f, 110.0f, 3);
        page->AddComponent<Theme_Btn_Controller>();
        page->AddComponent<engine::ui::DragScrollView>()->scrollView = sv->handleAs<engine::ui::ScrollView>();
        Text(*page, "Name", {0.0f, -60.0f, 0.0f}, "Theme_" + std::to_string(t), 200.0f, 40.0f, 26, 4);
        const int index = t - 1;
        for (int direction : {-1, 1}) {
            Object* arrow = UiChild(*page, direction < 0 ? "Next_Left" : "Next_Right", {direction * 100.0f, 0.0f, 0.0f});
            const char* sprite = direction < 0 ? LobbyManager::kThemeArrowBack : LobbyManager::kThemeArrow;
            Picture(*arrow, sprite, 56.0f, 56.0f, 5);
            auto* b = arrow->AddComponent<engine::ui::Button>();
            b->normalSprite(sprite);
            b->SetOnClick([self, snapHandle, index, direction] {
                LobbyManager* l = self.get();
                Gridsnap* s = snapHandle.get();
                if (l != nullptr) l->StartSequence("Theme_Btn_Light_On", l->Theme_Btn_Light_On(index, direction));
                if (s != nullptr) s->Page(direction);
            });
        }
        lobby.Theme_Objs.push_back(page->handle());
    }

    auto* link = grid->AddComponent<ThemeMapLink>();
    link->snap = snapHandle;
    link->stack = stack->handle();
    link->lobby = self;
    link->hint = hint->handleAs<engine::ui::Label>();
    auto* sw = menu->AddComponent<MapViewSwitch>();
    sw->view = view->handle();
    sw->stack = stack->handle();
    sw->pages = snapHandle;
    sw->lobby = self;
    return menu;
}

void PlaceMapButton(engine::Object& buttons) {
    engine::Transform* slot = buttons.transform().Find("Map");
    if (slot == nullptr) return;
    // Top left in the main lobby, across from the gold-buff button: the row lies at y = -570.
    slot->SetLocalPosition({-250.0f, 1070.0f, 0.0f});
    Object& b = slot->object();
    if (auto* s = b.GetComponent<engine::ui::Sprite>()) {
        s->spriteName("button_1thema");
        s->width = 96.0f;
        s->height = 96.0f;
    }
    if (auto* btn = b.GetComponent<engine::ui::Button>()) btn->normalSprite("button_1thema");
    Object* label = UiChild(b, "Label", {112.0f, 0.0f, 0.0f});
    Picture(*label, "panel_dark", 130.0f, 48.0f, 6, Color(1.0f, 1.0f, 1.0f, 0.9f));
    Text(*label, "Text", {}, "Lobby_Btn_Map", 120.0f, 40.0f, 24, 7);
    b.SetActive(true);
}

}  // namespace game
