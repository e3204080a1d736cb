// The theme map view: the stack of 3D maps, tap to zoom in and out after 1.5 s, drags that turn
// the zoomed map or scroll the stack within +-5, the list scalers and the theme arrow light.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/render/MeshRenderer.h"
#include "engine/ui/Grid.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "game/lobby/ListScalers.h"
#include "game/lobby/LobbyMapView.h"
#include "game/lobby/MapController.h"
#include "game/world/ShapeLook.h"
#include "tests/game/lobby/LobbyFixture.h"

namespace {

using game::MapController;

class MapView : public lobbytest::LobbyFixture {
protected:
    void Open() {
        Boot();
        Click("Map");
        ASSERT_EQ(Dump()["menu"], "Menu_Map");
    }
    engine::Object& Stack() { return *E().Find(MapController::kStackName); }
    MapController& Map(int theme) {
        engine::Transform* t = Stack().transform().Find("Map_" + std::to_string(theme));
        return *t->object().GetComponent<MapController>();
    }
    engine::Object& Npc(int theme) {
        return Map(theme).transform().Find("Map_Obj")->Find("Tile")->Find("NPC_Group")->object();
    }
    game::MapTouch& Touch() { return *E().Find("Map_Touch")->GetComponent<game::MapTouch>(); }
    glm::vec2 OnScreen(int theme) {
        glm::vec2 at;
        EXPECT_TRUE(Touch().Project(Map(theme).transform().position(), at));
        return at;
    }
    engine::ui::UiInput& Ui() { return *engine::ui::FindUi(E()); }
    void TapMap(int theme) {
        const glm::vec2 at = OnScreen(theme);
        Ui().Tap(at.x, at.y);
        Frames(1);
    }
    void DragOn(glm::vec2 at, glm::vec2 delta, int steps) {
        Ui().Press(at.x, at.y);
        for (int i = 0; i < steps; ++i) Ui().Drag(delta.x, delta.y);
        Ui().Release();
        Frames(1);
    }
    float StackY() { return Stack().transform().localPosition().y; }
    // The map nearest the middle of the view as the stack stands.
    int MiddleMap() {
        int best = 1;
        for (int t = 2; t <= 4; ++t) {
            if (std::abs(OnScreen(t).y - 110.0f) < std::abs(OnScreen(best).y - 110.0f)) best = t;
        }
        return best;
    }
    // Frames of 1/60 s until `seconds` after now.
    void Wait(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60.0))); }
    bool Zoomed(int theme) {
        const engine::Transform& t = Map(theme).transform();
        return t.localPosition() == MapController::kZoomPosition && t.localScale() == MapController::kZoomScale;
    }
    bool AtRest(int theme) {
        MapController& m = Map(theme);
        return m.transform().localPosition() == m.Base_Position && m.transform().localScale() == glm::vec3(1.0f) &&
               m.Map_Obj->transform().localRotation() == m.Base_Rot;
    }
};

TEST_F(MapView, TheMenuShowsFourMapsOfTheThemesContentThroughTheViewsCamera) {
    Open();
    engine::Object* view = E().Find(game::kMapViewName);
    ASSERT_NE(view, nullptr) << "the view lives while the menu is open";
    const auto* camera = E().Find(game::kMapCameraName)->GetComponent<engine::render::Camera>();
    ASSERT_NE(camera, nullptr);
    EXPECT_GT(camera->depth, 0) << "drawn over the run's camera";
    ASSERT_EQ(Stack().transform().childCount(), 4);
    for (int t = 1; t <= 4; ++t) {
        SCOPED_TRACE(t);
        MapController& m = Map(t);
        EXPECT_EQ(m.Map_Obj.get(), &m.transform().GetChild(0)->object());
        EXPECT_EQ(m.Parent_Map.get(), &Stack());
        // The theme's ground, props and animals, as looks only.
        int looks = 0;
        const std::function<void(const engine::Object&)> count = [&](const engine::Object& o) {
            looks += o.GetComponent<game::ShapeLook>() != nullptr ? 1 : 0;
            for (const auto& ch : o.children()) count(*ch);
        };
        count(m.object());
        EXPECT_GT(looks, 8);
        EXPECT_FALSE(Npc(t).activeSelf()) << "animals only while zoomed";
        EXPECT_GT(Npc(t).transform().childCount(), 0);
    }
    // It opens on the rider's theme (1): that map in the middle of the picture, the others above
    // and below it.
    const glm::vec2 first = OnScreen(1);
    EXPECT_LT(std::abs(first.x), 40.0f);
    EXPECT_LT(std::abs(first.y - 110.0f), 200.0f) << first.y;
    EXPECT_LT(OnScreen(2).y, first.y - 200.0f);
    // Leaving the menu takes the view away.
    Click("Lobby");
    EXPECT_EQ(E().Find(game::kMapViewName), nullptr);
}

TEST_F(MapView, ATapZoomsInAfterTheWaitAndTheNextZoomsOut) {
    Open();
    TapMap(1);
    EXPECT_TRUE(Lobby().Map_Showing) << "the shared state follows the tap at once";
    Wait(MapController::kZoomSeconds - 0.1);
    EXPECT_FALSE(Zoomed(1));
    EXPECT_TRUE(Map(2).object().activeSelf());
    Wait(0.15);
    EXPECT_TRUE(Zoomed(1));
    for (int t = 2; t <= 4; ++t) EXPECT_FALSE(Map(t).object().activeSelf()) << t;
    EXPECT_TRUE(Npc(1).activeSelf());

    // The other maps are hidden: the next tap anywhere on the view is on the zoomed map.
    Ui().Tap(150.0f, -100.0f);
    Frames(1);
    EXPECT_FALSE(Lobby().Map_Showing);
    Wait(MapController::kZoomSeconds - 0.1);
    EXPECT_FALSE(AtRest(1));
    Wait(0.15);
    EXPECT_TRUE(AtRest(1));
    for (int t = 1; t <= 4; ++t) EXPECT_TRUE(Map(t).object().activeSelf()) << t;
    EXPECT_FALSE(Npc(1).activeSelf());
}

TEST_F(MapView, TwoTapsWithinTheWaitLetTheLaterDecide) {
    Open();
    TapMap(1);
    Wait(0.5);
    Ui().Tap(OnScreen(1).x, OnScreen(1).y);
    Frames(1);
    EXPECT_FALSE(Lobby().Map_Showing) << "the state follows the last tap";
    // The first applies its zoom 1.5 s after its tap, the second its rest 1.5 s after its own.
    Wait(1.05);
    EXPECT_TRUE(Zoomed(1));
    Wait(0.55);
    EXPECT_TRUE(AtRest(1));
    EXPECT_TRUE(Map(3).object().activeSelf());
}

TEST_F(MapView, DragsScrollTheStackWithinItsLimitsAndTurnOnlyTheZoomedMap) {
    Open();
    struct Case {
        const char* name;
        float start;
        glm::vec2 delta;
        int steps;
        float end;
        bool zooms;  // the release is a tap
    };
    const Case cases[] = {
        {"a drag up raises the stack by a hundredth a unit", 0.0f, {0.0f, 10.0f}, 5, 0.5f, false},
        {"a drag down lowers it", 0.0f, {0.0f, -10.0f}, 5, -0.5f, false},
        {"past the top in one drag: stops at 4.99", 4.5f, {0.0f, 40.0f}, 3, 4.99f, false},
        {"past the bottom: -4.99", -4.5f, {0.0f, -40.0f}, 3, -4.99f, false},
        // Sideways moves nothing while no map is zoomed, so the press has not dragged: a tap.
        {"sideways with nothing zoomed neither scrolls nor turns", 0.0f, {10.0f, 0.0f}, 3, 0.0f, true},
        {"moves of less than 3 on both axes are a tap", 0.0f, {2.0f, 2.9f}, 4, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        glm::vec3 start = Stack().transform().localPosition();
        start.y = c.start;
        Stack().transform().SetLocalPosition(start);
        const int m = MiddleMap();
        const glm::quat rot = Map(m).Map_Obj->transform().localRotation();
        DragOn(OnScreen(m), c.delta, c.steps);
        EXPECT_NEAR(StackY(), c.end, 1e-4f);
        EXPECT_EQ(Map(m).Map_Obj->transform().localRotation(), rot);
        EXPECT_EQ(Lobby().Map_Showing, c.zooms);
        if (c.zooms) {
            Wait(MapController::kZoomSeconds + 0.05);
            EXPECT_TRUE(Zoomed(m));
            if (c.delta.x > 3.0f) {
                Ui().Tap(0.0f, 0.0f);
                Frames(1);
                Wait(MapController::kZoomSeconds + 0.05);
                EXPECT_TRUE(AtRest(m));
                continue;
            }
            // A sideways drag turns the zoomed map by -0.2 degrees a unit; an upward one does not
            // move the stack.
            const float y = StackY();
            DragOn({0.0f, 0.0f}, {10.0f, 0.0f}, 3);
            const glm::quat turned = Map(m).Base_Rot * glm::angleAxis(glm::radians(-6.0f), glm::vec3(0, 1, 0));
            EXPECT_NEAR(glm::dot(Map(m).Map_Obj->transform().localRotation(), turned), 1.0f, 1e-5f);
            EXPECT_TRUE(Lobby().Map_Showing) << "a drag is no tap";
            // Up and down the zoomed map moves nothing: that press did not drag, so its release
            // zooms out; the map turns back.
            DragOn({0.0f, 0.0f}, {0.0f, 30.0f}, 3);
            EXPECT_EQ(StackY(), y);
            EXPECT_FALSE(Lobby().Map_Showing);
            Wait(MapController::kZoomSeconds + 0.05);
            EXPECT_TRUE(AtRest(m));
        }
    }
}

TEST_F(MapView, ThemeArrowLightsForFiveWaitsOfSixHundredths) {
    Open();
    game::LobbyManager& l = Lobby();
    ASSERT_EQ(l.Theme_Objs.size(), 4u);
    auto arrow = [&](int page, const char* name) {
        return l.Theme_Objs[static_cast<std::size_t>(page)]->transform().Find(name)->object().GetComponent<engine::ui::Sprite>();
    };
    struct Case {
        int page, direction;
        const char* lit;  // the arrow lit, or null
    };
    const Case cases[] = {{0, 1, "Next_Right"}, {2, -1, "Next_Left"}, {1, 0, nullptr}, {9, 1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.direction));
        l.StartSequence("Theme_Btn_Light_On", l.Theme_Btn_Light_On(c.page, c.direction));
        EXPECT_TRUE(l.isLighting);
        auto unlit = [](const char* a) { return std::string(a) == "Next_Left" ? "button_thema_prev" : "button_thema_next"; };
        if (c.lit != nullptr) {
            EXPECT_EQ(arrow(c.page, c.lit)->spriteName(), std::string(unlit(c.lit)) + "_in");
        }
        for (int p = 0; p < 4; ++p) {
            for (const char* a : {"Next_Left", "Next_Right"}) {
                if (c.lit == nullptr || p != c.page || std::string(a) != c.lit) {
                    EXPECT_EQ(arrow(p, a)->spriteName(), unlit(a)) << p << a;
                }
            }
        }
        Wait(0.25);
        EXPECT_TRUE(l.isLighting);
        Wait(0.1);
        EXPECT_FALSE(l.isLighting);
        if (c.lit != nullptr) {
            EXPECT_EQ(arrow(c.page, c.lit)->spriteName(), unlit(c.lit));
        }
    }
}

TEST_F(MapView, TheThemePagesSnapToAPageWithinTheirEndsAndBringItsMapToTheMiddle) {
    Open();
    engine::Object* grid = E().Find("Theme_Grid");
    auto* snap = grid->GetComponent<game::Gridsnap>();
    auto* view = E().Find("Theme_Pages")->GetComponent<engine::ui::ScrollView>();
    const float step = 300.0f;
    // The rectangle: the pages and a cell either side.
    EXPECT_EQ(snap->rectWidth, 6.0f * step);
    ASSERT_EQ(snap->Centred(), &grid->transform().GetChild(0)->object());
    struct Case {
        float from;    // the list's position at the release
        float target;  // where it snaps
        int page;      // the page in the middle then
    };
    const Case cases[] = {
        {440.0f, 300.0f, 1}, {460.0f, 600.0f, 0}, {-140.0f, 0.0f, 2}, {-160.0f, -300.0f, 3},
        {900.0f, 600.0f, 0},     // past the first page: the first
        {-700.0f, -300.0f, 3},   // past the last: the last, not the empty cell beyond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        view->SetOffset({c.from, 0.0f});
        snap->touchUp();
        EXPECT_EQ(snap->targetPos, glm::vec2(c.target, 0.0f));
        Frames(60);
        EXPECT_TRUE(snap->done);
        EXPECT_EQ(view->offset().x, c.target);
        engine::Object& page = grid->transform().GetChild(c.page)->object();
        EXPECT_EQ(snap->Centred(), &page);
        EXPECT_NEAR(page.transform().localScale().x, 1.5f, 0.01f);
        EXPECT_NEAR(grid->transform().GetChild((c.page + 1) % 4)->localScale().x, 1.0f, 0.01f);
        // The stack glides to put that theme's map in the middle.
        Frames(60);
        glm::vec2 at = OnScreen(c.page + 1);
        EXPECT_LT(std::abs(at.y - 110.0f), 200.0f) << at.y;
    }
    // A press stops the snap.
    view->SetOffset({100.0f, 0.0f});
    snap->touchUp();
    snap->touchDown();
    Frames(5);
    EXPECT_EQ(view->offset().x, 100.0f);
    // The arrows page one at a time, and light.
    snap->Place(600.0f);
    Frames(2);
    Click("Next_Right");
    EXPECT_TRUE(Lobby().isLighting);
    Frames(60);
    EXPECT_EQ(view->offset().x, 300.0f);
}

// The centre scaler on a list: the entry at the view's middle grows by scaleIncreaseBy, those
// within childsInvolved cells by their closeness, the rest keep the starting scale.
TEST_F(MapView, TheCentreScalerGrowsTheEntryNearestTheMiddle) {
    Boot();
    engine::Object* view = E().CreateObject("Scaler_View");
    auto* sv = view->AddComponent<engine::ui::ScrollView>();
    sv->movement = engine::ui::Movement::Vertical;
    engine::Object* list = view->CreateChild("List");
    auto* g = list->AddComponent<engine::ui::Grid>();
    g->arrangement = engine::ui::Arrangement::Vertical;
    g->cellHeight = 100.0f;
    g->repositionNow = true;
    for (int i = 0; i < 5; ++i) list->CreateChild("Entry_" + std::to_string(i));
    auto* scaler = list->AddComponent<game::UIScaleOnCenter>();
    scaler->scaleIncreaseBy = glm::vec3(0.4f, 0.4f, 0.0f);
    Frames(2);
    EXPECT_EQ(scaler->maxOffset, 200.0f);
    EXPECT_FALSE(scaler->scrollViewIsHorizontal);
    struct Case {
        float offset;
        float scales[5];
    };
    // Entries at y = 0, -100, -200, ...; the view's offset moves them up.
    const Case cases[] = {
        {0.0f, {1.4f, 1.2f, 1.0f, 1.0f, 1.0f}},
        {100.0f, {1.2f, 1.4f, 1.2f, 1.0f, 1.0f}},
        {250.0f, {1.0f, 1.1f, 1.3f, 1.3f, 1.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        sv->SetOffset({0.0f, c.offset});
        Frames(1);
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(list->transform().GetChild(i)->localScale().x, c.scales[i], 1e-4f) << i;
            EXPECT_NEAR(list->transform().GetChild(i)->localScale().z, 1.0f, 1e-4f) << i;
        }
    }

    // Without a scroll view above it, or without a grid on its object, it says so and goes.
    engine::Object* lonely = E().CreateObject("Lonely");
    lonely->AddComponent<engine::ui::Grid>();
    lonely->AddComponent<game::UIScaleOnCenter>();
    engine::Object* gridless = view->CreateChild("Gridless");
    gridless->AddComponent<game::UIScaleOnCenter>();
    Frames(2);
    EXPECT_TRUE(LogHas("UIScaleOnCenter requires ScrollView on a parent object in order to work"));
    EXPECT_TRUE(LogHas("UIScaleOnCenter requires Grid object in order to work"));
    EXPECT_EQ(lonely->GetComponent<game::UIScaleOnCenter>(), nullptr);
    EXPECT_EQ(gridless->GetComponent<game::UIScaleOnCenter>(), nullptr);
}

// The language list carries the centre scaler: the language nearest the list's middle is the
// largest, and scrolling moves the emphasis.
TEST_F(MapView, TheLanguageListGrowsTheLanguageNearestItsMiddle) {
    Boot();
    Click("Option");
    Click("Btn_Language");
    engine::Object* list = E().Find("Language_List");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->GetComponent<game::UIScaleOnCenter>(), nullptr);
    ASSERT_EQ(list->transform().childCount(), 2);
    auto* view = list->GetComponentInParent<engine::ui::ScrollView>();
    auto scale = [&](int i) { return list->transform().GetChild(i)->localScale().x; };
    auto place = [&](int i) {
        return view->offset().y + list->transform().localPosition().y + list->transform().GetChild(i)->localPosition().y;
    };
    Frames(1);
    const int nearer = std::abs(place(0)) < std::abs(place(1)) ? 0 : 1;
    EXPECT_GT(scale(nearer), scale(1 - nearer));
    EXPECT_GT(scale(nearer), 1.0f);
    // Scrolled so that the other one is at the middle.
    view->SetOffset({0.0f, view->offset().y - place(1 - nearer)});
    Frames(1);
    EXPECT_NEAR(scale(1 - nearer), 1.12f, 1e-4f);
    EXPECT_LT(scale(nearer), scale(1 - nearer));
    EXPECT_EQ(Dump()["map"]["view"], false);
}

}  // namespace
