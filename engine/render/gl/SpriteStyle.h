#pragma once
// How a sprite looks without picture files: a shape and a base colour chosen from its name.
// Words in the name pick them ("circle", "ring", "arrow", "btn", "white", "gold", ...); a name
// with no colour word gets a soft colour of its own from a hash, so different sprites stay
// apart on screen. Trailing digits are the frame of an animation ("loading_03"): they keep the
// look of the base name and turn its marker. The widget's colour multiplies the base colour.
#include <cstdint>
#include <string_view>

#include "engine/ui/Color.h"

namespace engine::render::gl {

enum class SpriteShape : std::uint8_t { Rect = 0, RoundRect = 1, Circle = 2, Ring = 3, Triangle = 4, Diamond = 5 };

struct SpriteStyle {
    SpriteShape shape = SpriteShape::RoundRect;
    ui::Color base = ui::Color::White();
    float cornerRadius = 12.0f;  // canvas units (RoundRect)
    float border = 0.0f;         // canvas units of darker edge
    float phase = -1.0f;         // animation frame marker, 0..1 (-1: none)
};

SpriteStyle StyleForSprite(std::string_view spriteName, std::string_view atlas = {});

}  // namespace engine::render::gl
