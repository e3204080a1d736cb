/*
 * Pins down the text format of input scripts in both directions: ParseScript turns lines into
 * events or fails with a line number and a message, and ScriptLineFor turns a recorded interface
 * event into a line. Two tests cover reading, one feeds written lines back through the parser, and
 * the last covers events that have no line form and seeds out of range. A failed parse yields no
 * event list and fills the error object passed in.
 */
#include <gtest/gtest.h>

#include "game/headless/Script.h"

#include "engine/ui/UiInput.h"

using game::ParseScript;
using game::ScriptError;
using Kind = game::ScriptEvent::Kind;

TEST(Script, ParsesEveryEvent) {
    // The comment and the blank line give no event but still count as lines, and the tap line ends
    // in a carriage return that must not spoil its second number.
    const char* text =
        "# a comment\n"
        "\n"
        "10 press 0 -200.5\n"
        "11 drag 12 0\n"
        "12 release\n"
        "20 tap 100 100\r\n"
        "30 back\n"
        "40 click OkBtn\n"
        "50 text NickInput  Kim  Min\n"
        "60 quit\n";
    ScriptError err;
    auto events = ParseScript(text, &err);
    ASSERT_TRUE(events) << err.line << ": " << err.message;
    ASSERT_EQ(events->size(), 8u);
    const auto& e = *events;
    EXPECT_EQ(e[0].kind, Kind::Press);
    EXPECT_EQ(e[0].frame, 10u);
    EXPECT_FLOAT_EQ(e[0].y, -200.5f);
    EXPECT_EQ(e[0].line, 3);
    EXPECT_EQ(e[1].kind, Kind::Drag);
    EXPECT_FLOAT_EQ(e[1].x, 12.0f);
    EXPECT_EQ(e[2].kind, Kind::Release);
    EXPECT_EQ(e[3].kind, Kind::Tap);
    EXPECT_EQ(e[4].kind, Kind::Back);
    EXPECT_EQ(e[5].name, "OkBtn");
    EXPECT_EQ(e[6].name, "NickInput");
    // The two spaces after the object name are dropped; the two inside the value stay.
    EXPECT_EQ(e[6].value, "Kim  Min") << "the value is the rest of the line";
    EXPECT_EQ(e[7].kind, Kind::Quit);
}

TEST(Script, RejectsBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    // Lines count from 1. The two-line cases start with a good line, so the reported 2 must come
    // from the bad one. Frames may not go backwards: 4 after 5 is refused.
    const Case cases[] = {
        {"x press 1 2\n", 1, "bad frame number"},
        {"-1 back\n", 1, "bad frame number"},
        {"1 back\n2 jump\n", 2, "unknown event 'jump'"},
        {"1 press 1\n", 1, "press needs two numbers"},
        {"1 tap a b\n", 1, "tap needs two numbers"},
        {"1 drag 1 nan\n", 1, "drag needs two numbers"},
        {"1 click\n", 1, "click needs an object name"},
        {"1 text\n", 1, "text needs an object name"},
        {"1 release now\n", 1, "unexpected 'now'"},
        {"5 back\n4 back\n", 2, "comes before"},
    };
    for (const Case& c : cases) {
        ScriptError err;
        EXPECT_FALSE(ParseScript(c.text, &err)) << c.text;
        EXPECT_EQ(err.line, c.line) << c.text;
        EXPECT_NE(err.message.find(c.message), std::string::npos) << c.text << " -> " << err.message;
    }
}

// A recorder writes the events it sees as script lines; read back, they are the same events.
TEST(Script, RecordedLinesReadBackAsTheSameEvents) {
    using T = engine::ui::UiEvent::Type;
    // The key matters only in the KeyDown row, which becomes a back line; elsewhere it just fills
    // the field. The odd coordinates need enough written digits to survive the trip.
    const engine::ui::UiEvent recorded[] = {
        {T::Press, {0.1f, -200.33333f}, engine::ui::Key::Back, {}, {}},
        {T::Drag, {1e-7f, 12345.678f}, engine::ui::Key::Back, {}, {}},
        {T::Release, {}, engine::ui::Key::Back, {}, {}},
        {T::Tap, {-0.0f, 3.0f}, engine::ui::Key::Back, {}, {}},
        {T::KeyDown, {}, engine::ui::Key::Back, {}, {}},
        {T::Click, {}, engine::ui::Key::Back, "ContinuePanel_OkBtn", {}},
        {T::Text, {}, engine::ui::Key::Back, "NickInput", "two words"},
    };
    std::string text;
    for (const auto& e : recorded) {
        const auto line = game::ScriptLineFor(42, e);
        ASSERT_TRUE(line.has_value());
        text += *line + "\n";
    }
    // A seed is no interface event, so its line is added by hand, with the largest 32-bit unsigned
    // value.
    text += "43 seed 4294967295\n";
    game::ScriptError err;
    const auto events = game::ParseScript(text, &err);
    ASSERT_TRUE(events.has_value()) << err.line << ": " << err.message;
    ASSERT_EQ(events->size(), 8u);
    using K = game::ScriptEvent::Kind;
    const K kinds[] = {K::Press, K::Drag, K::Release, K::Tap, K::Back, K::Click, K::Text, K::Seed};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ((*events)[i].kind, kinds[i]) << i;
    // Exact comparison on purpose: a rounded coordinate would replay a slightly different input.
    EXPECT_EQ((*events)[0].x, 0.1f);
    EXPECT_EQ((*events)[0].y, -200.33333f);
    EXPECT_EQ((*events)[1].x, 1e-7f);
    EXPECT_EQ((*events)[1].y, 12345.678f);
    EXPECT_EQ((*events)[5].name, "ContinuePanel_OkBtn");
    EXPECT_EQ((*events)[6].value, "two words");
    EXPECT_EQ((*events)[7].seed, 4294967295u);
    EXPECT_EQ((*events)[0].frame, 42u);
}

TEST(Script, EventsAScriptCannotExpressAreNotRecorded) {
    using T = engine::ui::UiEvent::Type;
    EXPECT_FALSE(game::ScriptLineFor(1, {T::Move, {1, 2}, engine::ui::Key::Back, {}, {}}));
    EXPECT_FALSE(game::ScriptLineFor(1, {T::Type, {}, engine::ui::Key::Back, {}, "a"}));
    EXPECT_FALSE(game::ScriptLineFor(1, {T::KeyDown, {}, engine::ui::Key::Enter, {}, {}}));
    // A space would end the object name early when the line is read back.
    EXPECT_FALSE(game::ScriptLineFor(1, {T::Click, {}, engine::ui::Key::Back, "two words", {}}));
    game::ScriptError err;
    EXPECT_FALSE(game::ParseScript("5 seed\n", &err));
    EXPECT_FALSE(game::ParseScript("5 seed -1\n", &err));
    // One more than the largest 32-bit value must fail, not wrap to 0.
    EXPECT_FALSE(game::ParseScript("5 seed 4294967296\n", &err));
}
