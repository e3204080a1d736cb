#pragma once
// Colours of widgets: four floats in 0..1. Colours written as 8-bit channels convert through
// FromBytes / ToBytes.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::ui {

struct Color {
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha) {}

    // 8-bit channels, 0..255 each (values outside are clamped).
    static constexpr Color FromBytes(int red, int green, int blue, int alpha = 255) {
        auto f = [](int v) { return static_cast<float>(std::clamp(v, 0, 255)) / 255.0f; };
        return {f(red), f(green), f(blue), f(alpha)};
    }
    // Rounds each channel to the nearest byte.
    std::uint8_t ByteR() const { return ToByte(r); }
    std::uint8_t ByteG() const { return ToByte(g); }
    std::uint8_t ByteB() const { return ToByte(b); }
    std::uint8_t ByteA() const { return ToByte(a); }

    constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

    static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static constexpr Color Grey() { return {0.5f, 0.5f, 0.5f, 1.0f}; }

    friend constexpr bool operator==(const Color&, const Color&) = default;

private:
    static std::uint8_t ToByte(float v) {
        if (!(v > 0.0f)) return 0;  // also NaN
        return static_cast<std::uint8_t>(std::lround(std::min(v, 1.0f) * 255.0f));
    }
};

}  // namespace engine::ui
