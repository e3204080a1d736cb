/*
 * Derives a drawable style from a sprite's name alone. The name is lowercased and stripped of its
 * frame number first, and both the shape tests and the colour search then run on that base name,
 * so the frames of one animation share a look and differ only in phase. Both searches look for
 * substrings and stop at the first hit, which makes the order of the tests part of the result.
 */
#include "engine/render/gl/SpriteStyle.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace engine::render::gl {

namespace {

bool Has(std::string_view s, std::string_view word) { return s.find(word) != std::string_view::npos; }

// 32-bit FNV-1a. Unlike std::hash, its result does not depend on the standard library, so a sprite
// keeps its colour across builds.
std::uint32_t Hash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Takes the hue as turns rather than degrees and drops its whole part. The hue circle splits into
// six sectors: i is the sector and f the position within it. A hue of 0.5 gives i = 3 and f = 0,
// so with s = 0.45 and v = 0.92 the colour is {0.506, 0.92, 0.92}.
ui::Color Hsv(float h, float s, float v) {
    h = h - static_cast<float>(static_cast<int>(h));
    const float i = static_cast<float>(static_cast<int>(h * 6.0f));
    const float f = h * 6.0f - i;
    const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (static_cast<int>(i) % 6) {
        case 0: return {v, t, p};
        case 1: return {q, v, p};
        case 2: return {p, v, t};
        case 3: return {p, q, v};
        case 4: return {t, p, v};
        default: return {v, p, q};
    }
}

}  // namespace

SpriteStyle StyleForSprite(std::string_view spriteName, std::string_view atlas) {
    std::string name(spriteName);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    SpriteStyle st;

    // Trailing digits: an animation frame of the base name.
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    // A name made only of digits has no base to fall back on, so it stays whole and gets no phase.
    if (digits < name.size() && digits > 0) {
        // At most four digits are read, which keeps std::stoi within range however long the number
        // is.
        const int frame = std::stoi(name.substr(digits, 4));
        // Twelve frames make one turn: "loading_03" gives 0.25, and so does "loading_15".
        st.phase = static_cast<float>(frame % 12) / 12.0f;
        name.resize(digits);
        while (!name.empty() && (name.back() == '_' || name.back() == '-')) name.pop_back();
    }

    // Shape.
    if (Has(name, "filter") || Has(name, "fade") || Has(name, "screen") || Has(name, "line") || Has(name, "dim")) {
        // The first matching branch wins, so "btn_play" is a Triangle although it also contains
        // "btn". A name that matches no branch keeps the RoundRect defaults of SpriteStyle.
        st.shape = SpriteShape::Rect;
    } else if (Has(name, "ring") || Has(name, "loading") || Has(name, "spin") || Has(name, "indicator")) {
        st.shape = SpriteShape::Ring;
    } else if (Has(name, "circle") || Has(name, "round") || Has(name, "dot") || Has(name, "coin") ||
               Has(name, "ball") || Has(name, "icon") || Has(name, "gauge_c") || Has(name, "radial")) {
        st.shape = SpriteShape::Circle;
    } else if (Has(name, "arrow") || Has(name, "play") || Has(name, "next") || Has(name, "prev") || Has(name, "hand")) {
        st.shape = SpriteShape::Triangle;
    } else if (Has(name, "diamond") || Has(name, "gem") || Has(name, "star") || Has(name, "marker")) {
        st.shape = SpriteShape::Diamond;
    } else if (Has(name, "btn") || Has(name, "button")) {
        st.shape = SpriteShape::RoundRect;
        st.cornerRadius = 18.0f;
        st.border = 4.0f;
    } else if (Has(name, "panel") || Has(name, "popup") || Has(name, "window") || Has(name, "frame") ||
               Has(name, "box") || Has(name, "bg") || Has(name, "back")) {
        st.shape = SpriteShape::RoundRect;
        st.cornerRadius = 24.0f;
        st.border = 5.0f;
    } else if (Has(name, "bar") || Has(name, "gauge") || Has(name, "fill") || Has(name, "slider")) {
        st.shape = SpriteShape::RoundRect;
        st.cornerRadius = 10.0f;
    }

    // Colour.
    struct Word {
        const char* word;
        ui::Color color;
    };
    // Order matters here: plain colour words stand before the widget words, so "btn_gray" comes
    // out gray and not in the button's colour. A new word must go above any entry it should
    // override.
    static const Word kColours[] = {
        {"white", ui::Color::White()},
        {"black", {0.04f, 0.04f, 0.05f}},
        {"gray", {0.55f, 0.56f, 0.6f}},
        {"grey", {0.55f, 0.56f, 0.6f}},
        {"red", {0.9f, 0.26f, 0.24f}},
        {"green", {0.35f, 0.78f, 0.38f}},
        {"blue", {0.28f, 0.52f, 0.92f}},
        {"sky", {0.55f, 0.8f, 0.98f}},
        {"yellow", {0.98f, 0.86f, 0.3f}},
        {"gold", {1.0f, 0.78f, 0.22f}},
        {"coin", {1.0f, 0.8f, 0.25f}},
        {"orange", {0.98f, 0.58f, 0.2f}},
        {"pink", {0.98f, 0.55f, 0.72f}},
        {"purple", {0.62f, 0.4f, 0.86f}},
        {"fever", {1.0f, 0.45f, 0.2f}},
        {"filter", ui::Color::White()},
        {"fade", ui::Color::Black()},
        {"dim", ui::Color::Black()},
        {"shadow", {0.0f, 0.0f, 0.0f, 0.5f}},
        {"loading", ui::Color::White()},
        {"logo", {1.0f, 0.7f, 0.25f}},
        {"panel", {0.16f, 0.2f, 0.3f}},
        {"popup", {0.18f, 0.22f, 0.33f}},
        {"bg", {0.13f, 0.16f, 0.24f}},
        {"btn", {0.98f, 0.72f, 0.26f}},
        {"button", {0.98f, 0.72f, 0.26f}},
    };
    for (const Word& w : kColours) {
        if (Has(name, w.word)) {
            st.base = w.color;
            return st;
        }
    }
    // Mixing in the atlas lets equal names from two atlases get different hues. The name is
    // lowercase by now, but the atlas is hashed as given, so its letter case counts.
    const std::uint32_t h = Hash(name) ^ (Hash(atlas) * 31u);
    st.base = Hsv(static_cast<float>(h % 360u) / 360.0f, 0.45f, 0.92f);
    return st;
}

}  // namespace engine::render::gl
