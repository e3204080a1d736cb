#include <gtest/gtest.h>

#include "game/headless/Script.h"

using game::ParseScript;
using game::ScriptError;
using Kind = game::ScriptEvent::Kind;

TEST(Script, ParsesEveryEvent) {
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
    EXPECT_EQ(e[6].value, "Kim  Min") << "the value is the rest of the line";
    EXPECT_EQ(e[7].kind, Kind::Quit);
}

TEST(Script, RejectsBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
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
