/*
 * Pins how StyleForSprite turns a sprite's name into a shape, a base colour, a border and an
 * animation phase. Known words choose from fixed values, other names get a repeatable colour of
 * their own, and trailing digits set the phase without changing the look.
 */
#include "engine/render/gl/SpriteStyle.h"

#include <gtest/gtest.h>

namespace engine::render::gl {
namespace {

TEST(SpriteStyle, NameWordsPickShapeAndColour) {
    struct Case {
        const char* name;
        SpriteShape shape;
        ui::Color colour;
    };
    // The names mix capitals, joined words and underscores, and all forms must be recognised.
    // Colours are compared exactly, so a palette change has to be repeated here.
    const Case cases[] = {
        {"WhiteFilter", SpriteShape::Rect, ui::Color::White()},
        {"black_fade", SpriteShape::Rect, {0.04f, 0.04f, 0.05f}},
        {"btn_green", SpriteShape::RoundRect, {0.35f, 0.78f, 0.38f}},
        {"icon_coin", SpriteShape::Circle, {1.0f, 0.8f, 0.25f}},
        {"Loading_Ring", SpriteShape::Ring, ui::Color::White()},
        {"arrow_red", SpriteShape::Triangle, {0.9f, 0.26f, 0.24f}},
        {"popup_back", SpriteShape::RoundRect, {0.18f, 0.22f, 0.33f}},
    };
    for (const Case& c : cases) {
        const SpriteStyle s = StyleForSprite(c.name);
        EXPECT_EQ(s.shape, c.shape) << c.name;
        EXPECT_EQ(s.base, c.colour) << c.name;
        // A negative phase marks a name without a frame number; frame 0 has phase 0, so the two
        // stay distinct.
        EXPECT_LT(s.phase, 0.0f) << c.name;
    }
    EXPECT_GT(StyleForSprite("popup_back").border, 0.0f);
    EXPECT_EQ(StyleForSprite("WhiteFilter").border, 0.0f);
}

TEST(SpriteStyle, OtherNamesGetTheirOwnSteadyColour) {
    const SpriteStyle a = StyleForSprite("title_logo_emblem");
    const SpriteStyle b = StyleForSprite("char_portrait_07x");
    EXPECT_EQ(StyleForSprite("title_logo_emblem").base, a.base);
    EXPECT_NE(a.base, b.base);
    // The second argument takes part in the colour, so equal names from two atlases differ.
    EXPECT_NE(StyleForSprite("portrait", "AtlasA").base, StyleForSprite("portrait", "AtlasB").base);
}

TEST(SpriteStyle, TrailingDigitsAreAnimationFrames) {
    const SpriteStyle f0 = StyleForSprite("loading_00");
    const SpriteStyle f3 = StyleForSprite("loading_03");
    EXPECT_EQ(f0.shape, SpriteShape::Ring);
    EXPECT_EQ(f3.shape, SpriteShape::Ring);
    EXPECT_EQ(f0.base, f3.base);
    EXPECT_FLOAT_EQ(f0.phase, 0.0f);
    // Twelve frames make one full turn, so frame 3 gives 0.25.
    EXPECT_FLOAT_EQ(f3.phase, 3.0f / 12.0f);
    EXPECT_EQ(StyleForSprite("hand1").shape, StyleForSprite("hand").shape);
    EXPECT_LT(StyleForSprite("123").phase, 0.0f);  // digits only: a name, not a frame
}

}  // namespace
}  // namespace engine::render::gl
