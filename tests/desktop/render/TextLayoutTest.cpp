/*
 * Lays out strings with the system's fonts and checks the quads, line counts and sizes that come
 * back; the last tests exercise the UTF-8 decoder and FontSet without the fixture. Glyph sizes
 * depend on the installed fonts, so most measures are checked as bounds or with a tolerance. The
 * fixture's tests share one FontSet, loaded once for the suite.
 */
#include "engine/render/gl/TextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace engine::render::gl {
namespace {

// The fonts the desktop ships with (fonts-dejavu-core and fonts-nanum).
class Text : public ::testing::Test {
protected:
    // The result is stored rather than asserted here, so that SetUp can fail each test with a
    // message saying what to install.
    static void SetUpTestSuite() {
        fonts = new FontSet(1024);
        std::string error;
        loaded = fonts->Load(FindSystemFonts(), &error);
    }
    static void TearDownTestSuite() {
        delete fonts;
        fonts = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(loaded) << "no system font found; install fonts-dejavu-core and fonts-nanum"; }

    // Starts from an empty block on each call, so results of several layouts can be compared side
    // by side.
    TextBlock Layout(std::string_view text, TextStyle style) {
        TextBlock b;
        LayoutText(*fonts, text, style, 1.0f, b);
        return b;
    }
    static TextStyle Box(float w, float h, ui::Overflow o = ui::Overflow::ClampContent, float size = 30.0f) {
        TextStyle s;
        s.boxWidth = w;
        s.boxHeight = h;
        s.overflow = o;
        s.fontSize = size;
        return s;
    }
    static inline FontSet* fonts = nullptr;
    static inline bool loaded = false;
};

TEST_F(Text, OneLineIsCentredInItsBox) {
    const TextBlock b = Layout("Herd Hopper", Box(400, 60));
    EXPECT_EQ(b.lines, 1);
    EXPECT_EQ(b.quads.size(), 10u);  // the space has no picture
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : b.quads) {
        lo = std::min(lo, q.min.x);
        hi = std::max(hi, q.max.x);
        EXPECT_GT(q.max.y, q.min.y);
        EXPECT_GT(q.uv1.x, q.uv0.x);
    }
    // Quad positions are measured from the box's centre, so the two ends of a centred line cancel
    // out. The tolerance leaves room for the blank margins around glyphs.
    EXPECT_NEAR(lo + hi, 0.0f, 6.0f);  // centred
    EXPECT_GT(hi - lo, 100.0f);
    EXPECT_LT(hi - lo, 400.0f);
}

TEST_F(Text, AlignmentMovesTheLine) {
    TextStyle left = Box(400, 60);
    left.alignment = ui::Alignment::Left;
    TextStyle right = left;
    right.alignment = ui::Alignment::Right;
    const TextBlock l = Layout("Go", left), r = Layout("Go", right);
    // A box 400 wide around 0 has its edges at -200 and 200.
    EXPECT_NEAR(l.quads.front().min.x, -200.0f, 5.0f);
    EXPECT_NEAR(r.quads.back().max.x, 200.0f, 5.0f);
}

TEST_F(Text, LongTextWrapsAtSpacesAndNewlines) {
    const TextBlock b = Layout("jump from animal to animal", Box(160, 400));
    EXPECT_GE(b.lines, 3);
    EXPECT_LE(b.size.x, 160.0f);
    EXPECT_EQ(Layout("one\ntwo", Box(400, 400)).lines, 2);
    // a word wider than the box breaks inside itself
    const TextBlock w = Layout("Wildebeestwildebeest", Box(100, 400));
    EXPECT_GE(w.lines, 2);
    EXPECT_LE(w.size.x, 100.0f);
    // Korean breaks between syllables too
    const TextBlock k = Layout("\xEA\xB0\x80\xEB\x82\x98\xEB\x8B\xA4\xEB\x9D\xBC\xEB\xA7\x88\xEB\xB0\x94\xEC\x82\xAC", Box(60, 400));
    // The text is seven syllables of three bytes each with no space between them, so a second line
    // proves a break inside the run.
    EXPECT_GE(k.lines, 2);
}

TEST_F(Text, OverflowRules) {
    const std::string text = "a label far too long for its little box";
    // The same 39-character text goes through the four overflow modes in a box too small for it.
    // Shrinking lowers the font size until the wrapped text fits the height; the half unit allows
    // for rounding.
    const TextBlock shrink = Layout(text, Box(120, 40, ui::Overflow::ShrinkContent));
    EXPECT_LT(shrink.fontSize, 30.0f);
    EXPECT_LE(shrink.size.y, 40.5f);
    // Clamping keeps the font size and drops the lines that would pass the bottom of the box.
    const TextBlock clamp = Layout(text, Box(120, 40, ui::Overflow::ClampContent));
    EXPECT_FLOAT_EQ(clamp.fontSize, 30.0f);
    EXPECT_EQ(clamp.lines, 1);  // only what fits the box's height
    // With free resizing the box's width does not cause wrapping, so the one line runs past 120.
    const TextBlock free = Layout(text, Box(120, 40, ui::Overflow::ResizeFreely));
    EXPECT_EQ(free.lines, 1);
    EXPECT_GT(free.size.x, 120.0f);
    // Here the width still wraps the text while the height of 40 is no limit.
    const TextBlock taller = Layout(text, Box(120, 40, ui::Overflow::ResizeHeight));
    EXPECT_GT(taller.lines, 1);
    EXPECT_GT(taller.size.y, 40.0f);
    TextStyle two = Box(120, 400, ui::Overflow::ResizeHeight);
    // The line cap holds even in the mode that lets the height grow.
    two.maxLines = 2;
    EXPECT_EQ(Layout(text, two).lines, 2);
}

TEST_F(Text, ColourTagsColourTheirPartAndAreNotDrawn) {
    TextStyle s = Box(400, 60);
    s.color = ui::Color::White();
    // [-] returns to the style's own colour, and the bold tags are swallowed as well, which leaves
    // the four letters a, b, c and d.
    const TextBlock b = Layout("a[ff0000]b[-]c[b]d[/b]", s);
    ASSERT_EQ(b.quads.size(), 4u);
    EXPECT_EQ(b.quads[0].color, ui::Color::White());
    EXPECT_EQ(b.quads[1].color, ui::Color::FromBytes(255, 0, 0));
    EXPECT_EQ(b.quads[2].color, ui::Color::White());
    // Three and five visible characters give 8 quads; the space between them gives none.
    EXPECT_EQ(Layout("[1] [xyz]", s).quads.size(), 8u);  // not tags: drawn as they are
}

TEST_F(Text, KoreanAndMissingCharactersAreDrawn) {
    EXPECT_GE(fonts->faceCount(), 2u);  // a Latin face and a Korean-capable one
    // Six bytes decode to two syllables, hence two quads and not six.
    EXPECT_EQ(Layout("\xED\x95\x9C\xEA\xB8\x80", Box(400, 60)).quads.size(), 2u);  // Hangul
    // a character no face has: shown as a replacement mark rather than dropped
    EXPECT_EQ(Layout("\xF4\x8F\xBF\xBD", Box(400, 60)).quads.size(), 1u);
}

TEST(Utf8, DecodesAndReplacesMalformedBytes) {
    struct Case {
        std::string in;
        std::u32string out;
    };
    // For a good sequence the payload bits are joined: C3 A9 gives 3 * 64 + 0x29 = 0xE9. After a
    // rejected lead byte, decoding resumes at the very next byte, so C0 AF yields two replacement
    // marks and the surrogate ED A0 80 yields three.
    const Case cases[] = {
        {"ab", U"ab"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xED\x95\x9C", U"\uD55C"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xFF", U"\uFFFD"},
        {"\xC3", U"\uFFFD"},               // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},     // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"a\x80z", U"a\uFFFDz"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
}

TEST(Fonts, MissingFilesAreReported) {
    FontSet f;
    std::string error;
    // The message has to contain the path that failed, not just say that loading failed.
    EXPECT_FALSE(f.Load({"/no/such/font.ttf"}, &error));
    EXPECT_NE(error.find("/no/such/font.ttf"), std::string::npos);
    EXPECT_FALSE(f.loaded());
    TextBlock b;
    LayoutText(f, "text", TextStyle{}, 1.0f, b);  // no font: nothing to draw, no crash
    EXPECT_TRUE(b.quads.empty());
}

TEST(Fonts, AFullAtlasStartsOver) {
    // An atlas this small cannot hold 26 letters at size 48, so it is emptied part way through the
    // loop and the generation number rises.
    FontSet f(128);
    ASSERT_TRUE(f.Load(FindSystemFonts()));
    const std::uint64_t before = f.generation();
    for (char32_t c = U'A'; c <= U'Z'; ++c) f.Get(c, 48);
    EXPECT_GT(f.generation(), before);
    // Q may have been dropped by a restart; asking again must bring it back.
    EXPECT_TRUE(f.Get(U'Q', 48).found);
}

}  // namespace
}  // namespace engine::render::gl
