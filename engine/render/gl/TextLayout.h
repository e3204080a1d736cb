#pragma once
// Lays a label's text out in its box: UTF-8 decoding, colour tags ("[ff8800]text[-]"), line
// breaks at spaces (anywhere inside a word that is wider than the box, and between Hangul or
// CJK characters), the label's overflow rule (shrink to fit, clamp to the box, grow freely,
// grow in height only), the line limit and the alignment. The result is glyph quads in canvas
// units around the box's centre (y up), ready to be placed and drawn.
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/render/gl/Font.h"
#include "engine/ui/Color.h"
#include "engine/ui/Label.h"

namespace engine::render::gl {

struct TextStyle {
    float fontSize = 30.0f;  // canvas units
    float boxWidth = 100.0f;
    float boxHeight = 40.0f;
    ui::Overflow overflow = ui::Overflow::ShrinkContent;
    ui::Alignment alignment = ui::Alignment::Center;
    int maxLines = 0;  // 0: no limit
    ui::Color color;
};

struct TextQuad {
    glm::vec2 min{0.0f}, max{0.0f};  // canvas units from the box centre
    glm::vec2 uv0{0.0f}, uv1{0.0f};  // atlas: uv0 at the top-left of the glyph
    ui::Color color;
};

struct TextBlock {
    std::vector<TextQuad> quads;
    float fontSize = 0.0f;  // after shrinking
    int lines = 0;
    glm::vec2 size{0.0f};   // the text's extent, canvas units
};

// `pixelsPerUnit`: screen pixels per canvas unit (glyphs are rasterised for the screen size).
void LayoutText(FontSet& fonts, std::string_view utf8, const TextStyle& style, float pixelsPerUnit, TextBlock& out);

// Code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace engine::render::gl
