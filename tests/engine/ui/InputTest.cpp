/*
 * Queues pointer, key and text input, runs a frame to deliver it, then compares what targets,
 * buttons and text fields recorded with the expected sequence. Queued calls such as Press, Drag,
 * Tap, Type, KeyDown, Click and Text change nothing until Frame(), and one frame delivers them in
 * the order they were queued. HitTest and FindClickTarget answer at once from the current scene,
 * so the picking tests need no frame before asking. Tests that loop over a case table destroy
 * their object and run another frame before the next case builds its own.
 */
#include "UiFixture.h"

namespace uitest {
namespace {

using Events = std::vector<std::string>;

class InputTest : public UiTest {};

TEST_F(InputTest, TopmostTargetWinsByPanelDepthThenDepthThenHierarchyOrder) {
    engine::Object* low = Area("low", 0, 0, 200, 200, 1);
    engine::Object* high = Area("high", 0, 0, 200, 200, 5);
    // Both areas are centred on the origin, so the point lies inside both and the depths decide: 5
    // beats 1.
    EXPECT_EQ(input.HitTest({0, 0}), high);
    // Outside the higher one, the lower one still takes the point.
    high->GetComponent<ui::TouchArea>()->size = {50, 50, 0};
    // The shrunken area now reaches 25 units from its centre, so (80, 80) misses it, while the
    // 200-unit one still reaches 100. HitTest therefore reads the current size rather than one
    // noted at creation.
    EXPECT_EQ(input.HitTest({80, 80}), low);
    EXPECT_EQ(input.HitTest({0, 0}), high);

    // Equal depth: the later object in the hierarchy.
    engine::Object* tie = Area("tie", 0, 0, 50, 50, 5);
    EXPECT_EQ(input.HitTest({0, 0}), tie);

    // A panel's depth ranks before any widget depth.
    engine::Object* panel = engine.CreateObject("panel");
    // The widget inside has depth 0, yet it beats the depth 5 areas that stand outside any panel.
    // If widget depths were compared first, tie would still win here.
    panel->AddComponent<ui::Panel>()->depth = 2;
    engine::Object* inPanel = Area("inPanel", 0, 0, 50, 50, 0, panel);
    EXPECT_EQ(input.HitTest({0, 0}), inPanel);
    EXPECT_EQ(input.HitTest({300, 300}), nullptr);
}

TEST_F(InputTest, TouchAreaBoxFollowsParentsPositionAndScale) {
    engine::Object* root = engine.CreateObject("root");
    root->transform().SetLocalPosition({100, 50, 0});
    root->transform().SetLocalScale({2, 2, 1});
    engine::Object* child = Area("child", 10, 0, 20, 20, 0, root);
    child->GetComponent<ui::TouchArea>()->center = {5, 0, 0};
    // centre = 100 + 2 * (10 + 5) = 130, half size = 20
    EXPECT_EQ(input.HitTest({130, 50}), child);
    // The box spans 110 to 150 in x and 30 to 70 in y, so this point is one unit inside two edges.
    // The two misses below lie one unit beyond the right and left edges. Ignoring the parent's
    // scale for either the offset or the size would break one of these checks.
    EXPECT_EQ(input.HitTest({149, 69}), child);
    EXPECT_EQ(input.HitTest({151, 50}), nullptr);
    EXPECT_EQ(input.HitTest({109, 50}), nullptr);
}

TEST_F(InputTest, InactiveDisabledAndInvisibleTargetsAreIgnored) {
    engine::Object* below = Area("below", 0, 0, 100, 100, 0);
    struct Case {
        const char* what;
        std::function<void(engine::Object&)> hide;
    };
    // Each case hides the top object by a different route: its own active flag, the touch area's
    // enabled flag, the alpha of a widget on the same object, or the alpha of a parent panel. A
    // touch area has no alpha itself, so the last two show that visibility is taken from the
    // widgets and panels around it.
    const std::vector<Case> cases = {
        {"inactive object", [](engine::Object& o) { o.SetActive(false); }},
        {"disabled touch area", [](engine::Object& o) { o.GetComponent<ui::TouchArea>()->SetEnabled(false); }},
        {"alpha 0 widget", [](engine::Object& o) { o.AddComponent<ui::Sprite>()->alpha(0.0f); }},
        {"alpha 0 parent panel",
         [&](engine::Object& o) {
             engine::Object* p = engine.CreateObject("hiddenPanel");
             p->AddComponent<ui::Panel>()->alpha(0.0f);
             o.transform().SetParent(&p->transform());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Object* top = Area("top", 0, 0, 100, 100, 9);
        // Proves that top takes the point before it is hidden. Without this, a top that could not
        // be hit at all would pass the next check as well.
        ASSERT_EQ(input.HitTest({0, 0}), top);
        c.hide(*top);
        EXPECT_EQ(input.HitTest({0, 0}), below);
        engine.Destroy(top);
        Frame();
    }
}

TEST_F(InputTest, WidgetWithHandlerIsATargetButAPlainSpriteIsNot) {
    engine::Object* area = Area("area", 0, 0, 100, 100, 0);
    engine::Object* deco = engine.CreateObject("deco");
    deco->AddComponent<ui::Sprite>()->depth = 10;  // 100 x 100, no handler: lets touches through
    EXPECT_EQ(input.HitTest({0, 0}), area);
    // The recorder brings no box of its own; the sprite's box becomes touchable once a handler
    // sits on the same object. Depth 10 then puts it ahead of the area, which it could not block
    // before.
    deco->AddComponent<Recorder>();
    EXPECT_EQ(input.HitTest({0, 0}), deco);
}

TEST_F(InputTest, PressDragReleaseRoutesToThePressedTargetAndClicks) {
    engine::Object* a = Area("a", 0, 0, 100, 100);
    auto* rec = a->AddComponent<Recorder>();
    std::vector<std::string> callbacks;
    auto* area = a->GetComponent<ui::TouchArea>();
    // The same callback serves both ends of a press, with true for the press and false for the
    // release, so it has to name them apart to match the recorder's event list.
    area->onPress = [&](bool p) { callbacks.push_back(p ? "press" : "release"); };
    area->onDrag = [&](glm::vec2) { callbacks.push_back("drag"); };
    area->onClick = [&] { callbacks.push_back("click"); };

    input.Press(10, 10);
    input.Drag(3, -2);
    input.Drag(2, 1);
    EXPECT_TRUE(rec->events.empty()) << "queued input waits for the frame";
    Frame();
    // Drags are delivered one by one and not merged: (3, -2) and (2, 1) arrive as two events that
    // add up to (5, -1). The pointer moves with them from (10, 10) to (15, 9).
    EXPECT_EQ(rec->events, (Events{"press", "drag", "drag"}));
    EXPECT_EQ(rec->dragSum, glm::vec2(5, -1));
    EXPECT_TRUE(input.isPressed());
    EXPECT_EQ(input.pressedTarget(), a);
    EXPECT_EQ(input.pointerPosition(), glm::vec2(15, 9));

    input.Release();
    Frame();
    // The pressed target is remembered across frames, so a release in a later frame still reaches
    // it. Release comes before click, and handlers can rely on that order.
    EXPECT_EQ(rec->events, (Events{"press", "drag", "drag", "release", "click"}));
    EXPECT_EQ(callbacks, rec->events) << "touch area callbacks see the same events";
    EXPECT_FALSE(input.isPressed());
}

TEST_F(InputTest, DragGoesToThePressedTargetEvenOverAnother) {
    auto* first = Area("first", 0, 0, 100, 100)->AddComponent<Recorder>();
    auto* second = Area("second", 300, 0, 100, 100)->AddComponent<Recorder>();
    input.Press(0, 0);
    // Move takes an absolute position and Drag a step, so the step here is worked out from the
    // last pointer position. The target is fixed at the press: the second area gets neither the
    // drag nor the release, and the first gets no click because the pointer ends up elsewhere.
    input.Move(300, 0);  // a drag of (300, 0) onto the second target
    input.Release();
    Frame();
    EXPECT_EQ(first->events, (Events{"press", "drag", "release"}));
    EXPECT_EQ(first->dragSum, glm::vec2(300, 0));
    EXPECT_TRUE(second->events.empty());
}

TEST_F(InputTest, ClickOnlyWhenReleasedOnTheSameTargetWithinTheDragThreshold) {
    struct Case {
        const char* what;
        std::vector<glm::vec2> drags;
        bool clicks;
    };
    // The area reaches 50 units from its centre. The wobble ends at (2, 4) and still clicks, while
    // a drag of 200 ends outside. The last case returns exactly to its start and must not click,
    // so comparing only the start and end positions would not be enough.
    const std::vector<Case> cases = {
        {"tap", {}, true},
        {"small wobble", {{5, 0}, {-3, 4}}, true},
        {"dragged off the target", {{200, 0}}, false},
        {"dragged away and back", {{60, 0}, {-60, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Object* o = Area("t", 0, 0, 100, 100);
        auto* rec = o->AddComponent<Recorder>();
        input.Press(0, 0);
        for (glm::vec2 d : c.drags) input.Drag(d.x, d.y);
        input.Release();
        Frame();
        // A click, when there is one, is the last event of the sequence, so looking at the back of
        // the list is enough. The empty check has to come first, because back() on an empty vector
        // is undefined.
        const bool clicked = !rec->events.empty() && rec->events.back() == "click";
        EXPECT_EQ(clicked, c.clicks);
        EXPECT_EQ(rec->events.front(), "press");
        engine.Destroy(o);
        Frame();
    }
}

TEST_F(InputTest, ButtonClickRunsFunctionsAndNamedOperationsInOrder) {
    ui::Button* b = MakeButton("ok", 0, 0);
    auto* target = engine.CreateObject("manager")->AddComponent<Target>();
    std::vector<std::string> order;
    // Functions and named operations share one list and run in the order they were added. The
    // named one is looked up on the component by its text.
    b->AddOnClick([&] { order.push_back("fn"); });
    b->AddOnClick(*target, "Confirm");
    b->AddOnClick([&] { order.push_back("after"); });
    input.Tap(0, 0);
    Frame();
    EXPECT_EQ(order, (Events{"fn", "after"}));
    EXPECT_EQ(target->confirms, 1);

    // SetOnClick replaces the earlier actions where AddOnClick appends: the second tap leaves
    // confirms at 1, so the old Confirm action has gone. A name that matches no operation is
    // reported in the log and the frame carries on.
    b->SetOnClick(*target, "Unknown");
    input.Tap(0, 0);
    Frame();
    EXPECT_TRUE(engine.log().Contains("no operation named 'Unknown' on 'manager'"));
    EXPECT_EQ(target->confirms, 1);
}

TEST_F(InputTest, DisabledButtonSwallowsTheTouchWithoutClicking) {
    engine::Object* under = Area("under", 0, 0, 300, 300, 0);
    auto* rec = under->AddComponent<Recorder>();
    ui::Button* b = MakeButton("buy", 0, 0, 100, 60, 5);
    int clicks = 0;
    b->AddOnClick([&] { ++clicks; });
    // Disabling stops the click but leaves the button as a hit target at depth 5, so the larger
    // area below it gets no events either. Calling Click() directly is refused in the same way and
    // returns false.
    b->isEnabled(false);

    input.Tap(0, 0);
    Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(rec->events.empty()) << "the disabled button still covers what is under it";
    EXPECT_FALSE(b->Click());

    b->isEnabled(true);
    input.Tap(0, 0);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(InputTest, ClickByNameFindsOnlyLiveButtons) {
    ui::Button* b = MakeButton("Confirm_Btn", 0, 0);
    int clicks = 0;
    b->AddOnClick([&] { ++clicks; });

    input.Click("Confirm_Btn");
    Frame();
    EXPECT_EQ(clicks, 1);

    // An inactive button is not found at all, while a disabled one below is found and then
    // refused. The two log messages keep these apart, and neither case runs the click action.
    b->object().SetActive(false);
    EXPECT_EQ(input.FindClickTarget("Confirm_Btn"), nullptr);
    input.Click("Confirm_Btn");
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(engine.log().Contains("UI click: no active button named 'Confirm_Btn'"));

    b->object().SetActive(true);
    b->isEnabled(false);
    input.Click("Confirm_Btn");
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(engine.log().Contains("UI click: the button 'Confirm_Btn' is disabled"));
}

TEST_F(InputTest, ClickByNamePrefersTheTopmostOfSameNamedButtons) {
    int lowClicks = 0;
    int highClicks = 0;
    MakeButton("Button", 0, 0, 100, 60, 1)->AddOnClick([&] { ++lowClicks; });
    // The buttons do not overlap, so the pointer position plays no part: of two equal names, depth
    // 7 wins over depth 1.
    MakeButton("Button", 0, 300, 100, 60, 7)->AddOnClick([&] { ++highClicks; });
    input.Click("Button");
    Frame();
    EXPECT_EQ(lowClicks, 0);
    EXPECT_EQ(highClicks, 1);
}

// Notes the frame number each time the Back key reads as down, separately for the per-frame update
// and the fixed steps, so a test can tell in which frame and in which phase the key was visible.
class KeyProbe : public engine::Cloneable<KeyProbe, engine::Behaviour> {
public:
    std::vector<std::uint64_t> updateFrames;
    std::vector<std::uint64_t> fixedFrames;
    void Update() override {
        if (ui::GetKeyDown(ui::Key::Back)) updateFrames.push_back(engine().time().frameCount);
    }
    void FixedUpdate() override {
        if (ui::GetKeyDown(ui::Key::Back)) fixedFrames.push_back(engine().time().frameCount);
    }
};

TEST_F(InputTest, BackKeyIsDownForExactlyOneFrame) {
    auto* probe = engine.CreateObject("probe")->AddComponent<KeyProbe>();
    Frame();
    // The first frame has already run, so the key is delivered in frame 2 and must be gone again
    // in frames 3 to 5. An entry in fixedFrames would mean that input came before the fixed steps
    // or that the key stayed down into the next frame's steps.
    input.Back();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(probe->updateFrames, (std::vector<std::uint64_t>{2}));
    EXPECT_TRUE(probe->fixedFrames.empty()) << "physics steps run before the frame's input";
    EXPECT_FALSE(input.GetKeyDown(ui::Key::Back));
}

TEST_F(InputTest, EventsQueuedWhileDeliveringWaitForTheNextFrame) {
    engine::Object* o = Area("a", 0, 0, 100, 100);
    auto* rec = o->AddComponent<Recorder>();
    // Each click queues another tap from inside the delivery. Were it handled in the same frame,
    // delivery would never end. Instead the first frame gives press, release and click, leaves one
    // pending entry for the whole tap, and the second frame gives three more.
    o->GetComponent<ui::TouchArea>()->onClick = [&] { input.Tap(0, 0); };
    input.Tap(0, 0);
    Frame();
    EXPECT_EQ(rec->events.size(), 3u);
    EXPECT_EQ(input.pendingCount(), 1u);
    Frame();
    EXPECT_EQ(rec->events.size(), 6u);
}

TEST_F(InputTest, TargetDeactivatedWhilePressedGetsNoFurtherEvents) {
    engine::Object* o = Area("a", 0, 0, 100, 100);
    auto* rec = o->AddComponent<Recorder>();
    input.Press(0, 0);
    Frame();
    // The press has been delivered but its target is now inactive. The release must still clear
    // the pressed state, or the input would stay stuck on an object that can no longer answer.
    o->SetActive(false);
    input.Drag(5, 0);
    input.Release();
    Frame();
    EXPECT_EQ(rec->events, (Events{"press"}));
    EXPECT_FALSE(input.isPressed());
}

TEST_F(InputTest, TextEventSetsTheValueAndSubmits) {
    engine::Object* o = engine.CreateObject("Nick_Input");
    auto* field = o->AddComponent<ui::TextInput>();
    auto* label = o->AddComponent<ui::Label>();
    field->characterLimit = 5;
    std::vector<std::string> submitted;
    field->AddOnSubmit([&](const std::string& v) { submitted.push_back(v); });

    // Text finds the field by name, so it needs no tap or selection first. It sets the value and
    // submits in one step, and the limit of 5 applies before the submit handler sees the text.
    input.Text("Nick_Input", "abcdefgh");
    Frame();
    EXPECT_EQ(submitted, (Events{"abcde"}));
    EXPECT_EQ(label->text(), "abcde");

    input.Text("Missing", "x");
    Frame();
    EXPECT_TRUE(engine.log().Contains("UI text: no active text input named 'Missing'"));
    EXPECT_EQ(submitted.size(), 1u);
}

TEST_F(InputTest, TypingGoesToThePressedTextInputAndEnterSubmits) {
    engine::Object* o = engine.CreateObject("field");
    auto* field = o->AddComponent<ui::TextInput>();
    o->AddComponent<ui::Sprite>();  // its box makes the field pressable
    std::string submitted;
    field->AddOnSubmit([&](const std::string& v) { submitted = v; });

    input.Type("ignored");  // nothing selected yet
    input.Tap(0, 0);
    // The tap and the typing are delivered in the same frame, so the selection has to take effect
    // between two queued events. The second character takes two bytes; backspace then removes only
    // the final o.
    input.Type("h\xC3\xA9llo");
    input.KeyDown(ui::Key::Backspace);
    input.KeyDown(ui::Key::Enter);
    Frame();
    EXPECT_TRUE(field->isSelected());
    EXPECT_EQ(submitted, "h\xC3\xA9ll");

    input.Tap(500, 500);  // pressing elsewhere deselects
    Frame();
    EXPECT_FALSE(field->isSelected());
    EXPECT_EQ(input.selectedInput(), nullptr);
}

// Editing at the cursor as the desktop's keys and input method drive it: each case is a list of
// steps ("t:" types text, "c:" sets the composition, or a key), then the value, the cursor (in
// bytes) and what the label shows (the caret is "|"). The field takes at most 6 units.
TEST_F(InputTest, TypingEditsAtTheCursorAndShowsTheComposition) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        std::string value;
        std::size_t cursor;
        std::string shown;
    };
    // The first two strings take three bytes each and the third takes four, yet each is one
    // character for the cursor and for deletion. In the whole-character case the cursor ends at 3
    // + 1 = 4.
    const std::string han = "\xED\x95\x9C", geul = "\xEA\xB8\x80", horse = "\xF0\x9F\x90\xB4";
    // The limit is not counted in bytes: the value with x between two three-byte characters is
    // seven bytes long and still fits. The four-byte character needs more than one unit, so with
    // five of six used it is refused whole. Pasting xyz into a field holding four units leaves
    // room for two, so xy goes in. A composition moves the shown caret but leaves the value and
    // the byte cursor alone.
    const Case cases[] = {
        {"typed at the end", {"t:abc"}, "abc", 3, "abc|"},
        {"left and insert", {"t:ac", "left", "t:b"}, "abc", 2, "ab|c"},
        {"home and insert", {"t:bc", "home", "t:a"}, "abc", 1, "a|bc"},
        {"end after home", {"t:abc", "home", "end"}, "abc", 3, "abc|"},
        {"backspace before the cursor", {"t:abc", "left", "backspace"}, "ac", 1, "a|c"},
        {"delete after the cursor", {"t:abc", "home", "delete"}, "bc", 0, "|bc"},
        {"backspace at the start does nothing", {"t:ab", "home", "backspace"}, "ab", 0, "|ab"},
        {"delete at the end does nothing", {"t:ab", "delete"}, "ab", 2, "ab|"},
        {"moves by whole characters", {"t:" + han + geul, "left", "t:x"}, han + "x" + geul, 4, han + "x|" + geul},
        {"backspace removes a whole character", {"t:a" + horse, "backspace"}, "a", 1, "a|"},
        {"a composition shows but is not the value", {"t:a", "c:" + han}, "a", 1, "a" + han + "|"},
        {"the committed text replaces the composition", {"t:a", "c:" + han, "t:" + han}, "a" + han, 4, "a" + han + "|"},
        {"a composition at the cursor", {"t:ab", "left", "c:" + geul}, "ab", 1, "a" + geul + "|b"},
        {"pasted text beyond the limit is cut", {"t:abcd", "home", "t:xyz"}, "xyabcd", 2, "xy|abcd"},
        {"a full field takes nothing", {"t:abcdef", "t:g"}, "abcdef", 6, "abcdef|"},
        {"never half a character at the limit", {"t:abcde", "t:" + horse}, "abcde", 5, "abcde|"},
        {"pasted line breaks are dropped", {"t:a\nb"}, "ab", 2, "ab|"},
    };
    for (const Case& c : cases) {
        engine::Object* o = engine.CreateObject("field");
        auto* field = o->AddComponent<ui::TextInput>();
        auto* label = o->AddComponent<ui::Label>();
        field->characterLimit = 6;
        // The field must be selected before its steps, since typed text goes to the selected
        // input. All the steps then wait in the queue for a single frame.
        input.Tap(0, 0);
        for (const std::string& step : c.steps) {
            // rfind with position 0 can match only at the start, so this tests for the prefix, and
            // substr(2) strips it. A step that matches no branch queues nothing, so a new key name
            // needs its own branch.
            if (step.rfind("t:", 0) == 0) {
                input.Type(step.substr(2));
            } else if (step.rfind("c:", 0) == 0) {
                input.Compose(step.substr(2));
            } else if (step == "left") {
                input.KeyDown(ui::Key::Left);
            } else if (step == "home") {
                input.KeyDown(ui::Key::Home);
            } else if (step == "end") {
                input.KeyDown(ui::Key::End);
            } else if (step == "backspace") {
                input.KeyDown(ui::Key::Backspace);
            } else if (step == "delete") {
                input.KeyDown(ui::Key::Delete);
            }
        }
        Frame();
        EXPECT_TRUE(field->isSelected()) << c.what;
        EXPECT_EQ(field->value(), c.value) << c.what;
        EXPECT_EQ(field->cursor(), c.cursor) << c.what;
        EXPECT_EQ(label->text(), c.shown) << c.what;
        // The field is destroyed while still selected. The tap on empty space and the frame after
        // it must leave no selected input, so the next case starts clean.
        engine.Destroy(o);
        input.Tap(500, 500);
        Frame();
        EXPECT_EQ(input.selectedInput(), nullptr) << c.what;
    }
}

TEST_F(InputTest, LeavingTheFieldDropsTheCompositionAndTheCaret) {
    engine::Object* o = engine.CreateObject("field");
    auto* field = o->AddComponent<ui::TextInput>();
    auto* label = o->AddComponent<ui::Label>();
    input.Tap(0, 0);
    input.Type("ab");
    input.Compose("\xED\x95\x9C");
    // Leaving the field discards the unfinished composition instead of adding it to the value, and
    // the label goes back to the bare value without the caret mark.
    input.Tap(500, 500);
    Frame();
    EXPECT_EQ(field->composition(), "");
    EXPECT_EQ(field->value(), "ab");
    EXPECT_EQ(label->text(), "ab");
}

}  // namespace
}  // namespace uitest
