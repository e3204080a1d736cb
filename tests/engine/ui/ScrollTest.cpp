/*
 * Builds scrolling lists, lays their entries out with a grid, drags them through queued input and
 * checks where the scroll offset comes to rest. A drag moves the offset, and its release hands
 * over to centring, to momentum or to the pull back into bounds. Centring without a spring
 * finishes at once, while springs and momentum need many frames, so those tests step frames under
 * a fixed cap. An offset counts like a position: bringing an entry at x = 400 to the middle takes
 * an offset of -400.
 */
#include "UiFixture.h"

namespace uitest {
namespace {

class ScrollTest : public UiTest {
protected:
    // A horizontal list: a scroll view at (0, -70) with a touch area over its view, a centring
    // grid of `count` entries 200 apart, each entry a sprite with a drag handle. Built hidden,
    // then shown, as a screen builder does.
    void MakeList(int count, float spring = 0.0f) {
        view = engine.CreateObject("Cha_Scroll");
        // Centring runs when the list becomes active, so the entries must be placed and the
        // callbacks set before the last line shows it. Built active, the first centring could
        // happen without being recorded. A test that builds a second list destroys the first view
        // beforehand.
        view->SetActive(false);
        view->transform().SetLocalPosition({0, -70, 0});
        scroll = view->AddComponent<ui::ScrollView>();
        scroll->viewSize = {720, 400};
        view->AddComponent<ui::TouchArea>()->size = {720, 400, 0};
        grid = engine.CreateObject("Grid", view);
        auto* g = grid->AddComponent<ui::Grid>();
        g->cellWidth = 200;
        for (int i = 0; i < count; ++i) {
            engine::Object* e = engine.CreateObject("entry" + std::to_string(i), grid);
            auto* s = e->AddComponent<ui::Sprite>();
            s->width = 150;
            s->height = 150;
            s->depth = 1;
            e->AddComponent<ui::DragScrollView>();
        }
        g->Reposition();
        center = grid->AddComponent<ui::CenterOnChild>();
        center->springStrength = spring;
        center->onCenter = [this](engine::Object& o) { centered.push_back(o.name()); };
        center->onFinished = [this] { ++finishedCount; };
        view->SetActive(true);
    }
    // Returns the entry by its place in the hierarchy, which is the order of creation. The index
    // must be below the count given to MakeList.
    engine::Object* Entry(int i) { return &grid->transform().GetChild(i)->object(); }

    engine::Object* view = nullptr;
    engine::Object* grid = nullptr;
    ui::ScrollView* scroll = nullptr;
    ui::CenterOnChild* center = nullptr;
    std::vector<std::string> centered;
    int finishedCount = 0;
};


TEST_F(ScrollTest, GridLaysChildrenOutInCells) {
    struct Case {
        const char* what;
        ui::Arrangement arrangement;
        int maxPerLine;
        int count;
        std::vector<glm::vec2> positions;
    };
    // A maxPerLine of 0 means the line does not wrap. Horizontal fills a row before going down,
    // Vertical a column before going right, and y falls with each row. In rows of two, child 4
    // lands in row 4 / 2 = 2, column 0, so at (0, -100).
    const std::vector<Case> cases = {
        {"one row", ui::Arrangement::Horizontal, 0, 3, {{0, 0}, {100, 0}, {200, 0}}},
        {"rows of two", ui::Arrangement::Horizontal, 2, 5, {{0, 0}, {100, 0}, {0, -50}, {100, -50}, {0, -100}}},
        {"one column", ui::Arrangement::Vertical, 0, 3, {{0, 0}, {0, -50}, {0, -100}}},
        {"columns of two", ui::Arrangement::Vertical, 2, 3, {{0, 0}, {0, -50}, {100, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Object* o = engine.CreateObject("grid");
        for (int i = 0; i < c.count; ++i) {
            engine::Object* ch = engine.CreateObject("c" + std::to_string(i), o);
            // Starting away from the origin shows that x and y are overwritten rather than added
            // to, while the depth value of 3 survives.
            ch->transform().SetLocalPosition({7, 7, 3});
        }
        auto* g = o->AddComponent<ui::Grid>();  // lays out as it becomes active
        g->arrangement = c.arrangement;
        g->maxPerLine = c.maxPerLine;
        g->cellWidth = 100;
        g->cellHeight = 50;
        // The layout done on activation used the default settings, so the ones set since then need
        // a second pass.
        g->Reposition();
        for (int i = 0; i < c.count; ++i) {
            const glm::vec3 p = o->transform().GetChild(i)->localPosition();
            EXPECT_EQ(glm::vec2(p.x, p.y), c.positions[static_cast<std::size_t>(i)]) << "child " << i;
            EXPECT_EQ(p.z, 3.0f) << "z is kept";
        }
        engine.Destroy(o);
        Frame();
    }
}

TEST_F(ScrollTest, GridSkipsHiddenChildrenSortsAndRepositionsOnRequest) {
    engine::Object* o = engine.CreateObject("grid");
    for (const char* n : {"b", "hidden", "a"}) engine.CreateObject(n, o);
    // The hidden child must not leave a gap: after sorting, a takes cell 0 and b takes cell 1 at x
    // = 10.
    o->transform().Find("hidden")->object().SetActive(false);
    auto* g = o->AddComponent<ui::Grid>();
    g->cellWidth = 10;
    g->sorting = ui::GridSorting::Alphabetic;
    g->Reposition();
    EXPECT_EQ(o->transform().Find("a")->localPosition().x, 0.0f);
    EXPECT_EQ(o->transform().Find("b")->localPosition().x, 10.0f);
    ASSERT_EQ(g->GetChildList().size(), 2u);

    engine.CreateObject("c", o);
    // Adding a child is followed by a request for a new layout. The request is carried out in the
    // next frame and then clears itself, so it is a one-time flag.
    g->repositionNow = true;
    Frame();
    EXPECT_EQ(o->transform().Find("c")->localPosition().x, 20.0f);
    EXPECT_FALSE(g->repositionNow);
}

TEST_F(ScrollTest, CentresTheNearestEntryWhenItBecomesActive) {
    MakeList(5);
    // The spring strength is 0 here, so centring and finishing are both reported while MakeList is
    // still running, without a frame.
    EXPECT_EQ(centered, (std::vector<std::string>{"entry0"}));
    EXPECT_EQ(finishedCount, 1);
    EXPECT_EQ(center->centeredObject(), Entry(0));
    EXPECT_EQ(scroll->offset(), glm::vec2(0.0f));
}

TEST_F(ScrollTest, DragThroughAnEntrySnapsToTheNearestEntry) {
    MakeList(5);
    // Showing the list has already recorded entry0, so the list is emptied to leave the result of
    // the drag alone.
    centered.clear();
    int dragFinished = 0;
    scroll->onDragFinished.push_back(ui::EventAction::Call([&] { ++dragFinished; }));

    input.Press(0, -70);  // on entry0: its drag handle forwards to the list
    input.Drag(-150, 30);
    input.Drag(-200, 0);
    Frame();
    // The drags add up to -350, and the 30 units of y are dropped. entry2 then sits at 400 - 350 =
    // 50 and entry1 at -150, so the release picks entry2 and moves the offset on to -400.
    EXPECT_EQ(scroll->offset(), glm::vec2(-350, 0)) << "horizontal only";
    EXPECT_FLOAT_EQ(ui::CanvasPosition(*Entry(2)).x, 50.0f) << "entries move with the offset";
    EXPECT_FLOAT_EQ(ui::CanvasPosition(*Entry(2)).y, -70.0f);

    input.Release();
    Frame();
    EXPECT_EQ(dragFinished, 1);
    EXPECT_EQ(centered, (std::vector<std::string>{"entry2"}));
    EXPECT_EQ(center->centeredObject(), Entry(2));
    EXPECT_EQ(scroll->offset(), glm::vec2(-400, 0));
    EXPECT_FLOAT_EQ(ui::CanvasPosition(*Entry(2)).x, 0.0f);
}

TEST_F(ScrollTest, AFlingCentresAnEntryFurtherOnThanASlowDrag) {
    struct Case {
        const char* what;
        float momentum;
        std::vector<float> drags;
        const char* centred;
    };
    // Parentheses matter: this makes 35 drags of -10, where braces would make two elements. The
    // sum of -350 equals five drags of -70, so the slow and fast cases cover the same distance and
    // differ only in speed.
    const std::vector<float> slow(35, -10.0f);
    const Case cases[] = {
        {"no momentum: the nearest", 0.0f, {-70, -70, -70, -70, -70}, "entry2"},
        {"a slow drag with momentum: still the nearest", 0.3f, slow, "entry2"},
        {"a fling carries on", 0.3f, {-70, -70, -70, -70, -70}, "entry3"},
        {"a fling the other way stops at the first", 0.3f, {40, 40}, "entry0"},
    };
    for (const Case& c : cases) {
        MakeList(6);
        scroll->momentumAmount = c.momentum;
        centered.clear();
        input.Press(0, -70);
        for (float d : c.drags) input.Drag(d, 0);
        input.Release();
        Frame();
        ASSERT_FALSE(centered.empty()) << c.what;
        // At -350 the nearest entry is entry2, so entry3 can come only from the momentum. The last
        // case drags to +80, before the first entry, and has nowhere further to go than entry0.
        EXPECT_EQ(centered.back(), c.centred) << c.what;
        engine.Destroy(view);
        Frame();
    }
}

TEST_F(ScrollTest, SpringCentringReportsAtOnceAndFinishesLater) {
    MakeList(5, 8.0f);
    ASSERT_EQ(finishedCount, 0);
    Frame();
    EXPECT_EQ(finishedCount, 1) << "already centred: finishes at the first update";
    centered.clear();
    finishedCount = 0;

    // With a spring the choice is reported inside this call, but the movement and the finish
    // belong to later frames.
    center->CenterOn(*Entry(3));
    EXPECT_EQ(centered, (std::vector<std::string>{"entry3"}));
    float last = scroll->offset().x;
    int frames = 0;
    // The cap keeps a spring that does not settle from hanging the test. More than five frames
    // shows that it moves gradually, the check inside the loop that it does not swing back, and
    // the exact end value that it lands on the target and not just near it.
    while (finishedCount == 0 && frames < 120) {
        Frame();
        ++frames;
        EXPECT_LE(scroll->offset().x, last) << "moves steadily towards the entry";
        last = scroll->offset().x;
    }
    EXPECT_EQ(finishedCount, 1);
    EXPECT_GT(frames, 5);
    EXPECT_LT(frames, 120);
    EXPECT_EQ(scroll->offset(), glm::vec2(-600, 0));
}

TEST_F(ScrollTest, SpringGoesOnWhileTheGameIsPaused) {
    MakeList(3, 8.0f);
    Frame();
    // A time scale of 0 stops scaled time, so the spring can reach entry2 at -400 only if it runs
    // on unscaled time. The frame before this lets the first centring finish.
    engine.SetTimeScale(0.0);
    center->CenterOn(*Entry(2));
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(scroll->offset(), glm::vec2(-400, 0));
}

TEST_F(ScrollTest, RecentreWithoutEntriesDoesNothing) {
    MakeList(0);
    EXPECT_TRUE(centered.empty());
    // With no entries there is nothing to choose, so neither showing the list nor asking again
    // reports or remembers a centred object.
    center->Recenter();
    EXPECT_EQ(center->centeredObject(), nullptr);
}

TEST_F(ScrollTest, ScrollViewDragEventsAndReset) {
    MakeList(2);
    int started = 0;
    scroll->onDragStarted.push_back(ui::EventAction::Call([&] { ++started; }));
    center->SetEnabled(false);  // no snapping
    // The view spans x from -360 to 360 and y from -270 to 130, which takes in this point. entry1
    // ends at x = 275 and y = 5, so the press reaches the view directly, without a drag handle.
    // Two drags in one press count as a single start.
    input.Press(300, 100);       // on the view's own touch area, clear of the entries
    input.Drag(-40, 0);
    input.Drag(-40, 0);
    input.Release();
    Frame();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(scroll->offset(), glm::vec2(-80, 0));
    scroll->ResetPosition();
    EXPECT_EQ(scroll->offset(), glm::vec2(0.0f));
}

TEST_F(ScrollTest, BoundedListSpringsBackIntoView) {
    engine::Object* v = engine.CreateObject("Ranking_View");
    auto* sv = v->AddComponent<ui::ScrollView>();
    sv->movement = ui::Movement::Vertical;
    sv->viewSize = {600, 400};
    sv->restrictWithinBounds = true;
    v->AddComponent<ui::TouchArea>()->size = {600, 400, 0};
    engine::Object* rows = engine.CreateObject("rows", v);
    rows->transform().SetLocalPosition({0, 150, 0});
    auto* g = rows->AddComponent<ui::Grid>();
    g->arrangement = ui::Arrangement::Vertical;
    g->cellHeight = 100;
    for (int i = 0; i < 10; ++i) {
        auto* s = engine.CreateObject("row" + std::to_string(i), rows)->AddComponent<ui::Sprite>();
        s->width = 600;
        s->height = 100;
    }
    g->Reposition();
    // Ten rows of height 100 have centres from 150 down to -750, so their edges run from 200 to
    // -800. The view spans -200 to 200, so the offset may range from 0, where the first row
    // touches the top, to 600, where -800 comes up to -200.
    const ui::CanvasRect bounds = sv->ContentBounds();
    EXPECT_EQ(bounds.min(), glm::vec2(-300, -800));
    EXPECT_EQ(bounds.max(), glm::vec2(300, 200));

    input.Press(0, 0);
    // The rows have no handlers, so the press passes through them to the view's touch area. The
    // offset may go beyond its range during the drag and is pulled back after the release.
    input.Drag(0, 2000);  // far past the last row
    input.Release();
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(sv->offset(), glm::vec2(0, 600)) << "the last row ends at the bottom of the view";

    input.Press(0, 0);
    // From 600 this leads to -300, below the range, so the spring returns the offset to 0.
    input.Drag(0, -900);  // past the first row
    input.Release();
    for (int i = 0; i < 120; ++i) Frame();
    EXPECT_EQ(sv->offset(), glm::vec2(0, 0));
    EXPECT_EQ(sv->RestrictedOffset({0, 250}), glm::vec2(0, 250)) << "inside the range stays";
}

TEST_F(ScrollTest, MomentumCarriesOnAfterReleaseAndStops) {
    engine::Object* v = engine.CreateObject("free");
    auto* sv = v->AddComponent<ui::ScrollView>();
    sv->momentumAmount = 1.0f;
    v->AddComponent<ui::TouchArea>()->size = {720, 400, 0};
    int stopped = 0;
    sv->onStoppedMoving.push_back(ui::EventAction::Call([&] { ++stopped; }));
    input.Press(0, 0);
    // The press and each drag get a frame of their own, so the movement is spread over time as a
    // finger would spread it.
    Frame();
    for (int i = 0; i < 3; ++i) {
        input.Drag(30, 0);
        Frame();
    }
    input.Release();
    Frame();
    const float atRelease = sv->offset().x;
    // The three drags make 90, so being past that after the release frame means momentum is
    // already moving the view. No centring or bounds act here, so it has to slow down by itself,
    // and the stop is reported once.
    EXPECT_GT(atRelease, 90.0f);
    EXPECT_TRUE(sv->isMoving());
    for (int i = 0; i < 300 && sv->isMoving(); ++i) Frame();
    EXPECT_FALSE(sv->isMoving());
    EXPECT_GT(sv->offset().x, atRelease + 10.0f);
    EXPECT_EQ(stopped, 1);
}

}  // namespace
}  // namespace uitest
