#include "engine/render/gl/Letterbox.h"

#include <gtest/gtest.h>

namespace engine::render::gl {
namespace {

TEST(Letterbox, FitsTheLargest916AreaCentred) {
    struct Case {
        int w, h;
        Viewport expect;
    };
    const Case cases[] = {
        {720, 1280, {0, 0, 720, 1280}},   // exact
        {1000, 1280, {140, 0, 720, 1280}},  // wider: bars left and right
        {720, 1600, {0, 160, 720, 1280}},   // taller: bars above and below
        {607, 1080, {0, 0, 607, 1079}},     // 1080 * 9 / 16 = 607 (truncated), 607 * 16 / 9 = 1079
        {1920, 1080, {656, 0, 607, 1080}},
        {0, 0, {0, 0, 1, 1}},  // a minimised window still gets a usable viewport
    };
    for (const Case& c : cases) {
        const Viewport v = FitPortrait(c.w, c.h);
        EXPECT_EQ(v.x, c.expect.x) << c.w << "x" << c.h;
        EXPECT_EQ(v.y, c.expect.y) << c.w << "x" << c.h;
        EXPECT_EQ(v.width, c.expect.width) << c.w << "x" << c.h;
        EXPECT_EQ(v.height, c.expect.height) << c.w << "x" << c.h;
    }
}

TEST(Letterbox, WindowPointsMapToTheCanvas) {
    const glm::vec2 win(1000, 1280);
    // the picture spans x 140..860
    auto at = [&](float x, float y, bool clamp = false) { return WindowToCanvas({x, y}, win, win, clamp); };
    ASSERT_TRUE(at(500, 640).has_value());
    EXPECT_FLOAT_EQ(at(500, 640)->x, 0.0f);
    EXPECT_FLOAT_EQ(at(500, 640)->y, 0.0f);
    EXPECT_FLOAT_EQ(at(140, 0)->x, -360.0f);  // top left corner of the picture
    EXPECT_FLOAT_EQ(at(140, 0)->y, 640.0f);
    EXPECT_FLOAT_EQ(at(860, 1280)->x, 360.0f);
    EXPECT_FLOAT_EQ(at(860, 1280)->y, -640.0f);
    EXPECT_FALSE(at(100, 640).has_value());  // on the bar
    ASSERT_TRUE(at(100, 640, true).has_value());
    EXPECT_FLOAT_EQ(at(100, 640, true)->x, -360.0f);
    // a high-density screen: the drawable has twice the window's pixels
    auto hi = WindowToCanvas({250, 320}, {500, 640}, {1000, 1280}, false);
    ASSERT_TRUE(hi.has_value());
    EXPECT_FLOAT_EQ(hi->x, 0.0f);
    EXPECT_FLOAT_EQ(hi->y, 0.0f);
    EXPECT_FALSE(WindowToCanvas({1, 1}, {0, 0}, {0, 0}, true).has_value());
}

TEST(Letterbox, WindowSizeIsNineSixteenthsOfItsHeight) {
    EXPECT_EQ(PortraitWindowSize(1000, 0), glm::ivec2(900 * 9 / 16, 900));  // 90 % of the room
    EXPECT_EQ(PortraitWindowSize(1000, 1920), glm::ivec2(562, 1000));       // never taller than the room
    EXPECT_EQ(PortraitWindowSize(2000, 1920), glm::ivec2(1080, 1920));
    EXPECT_EQ(PortraitWindowSize(0, 0), glm::ivec2(320 * 9 / 16, 320));
}

}  // namespace
}  // namespace engine::render::gl
