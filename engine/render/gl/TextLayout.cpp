/*
 * Turns a tagged UTF-8 string into placed glyph quads. Parse decodes the text and pairs each
 * character it keeps with a colour; Wrap cuts that array into index ranges, asking Measure for the
 * advances; LayoutText repeats the wrapping at smaller sizes when the label shrinks to fit, then
 * walks the final lines and emits the quads. Lines are only indices into the character array, so
 * it must not change while they are in use. Measuring and placing go through the same font pixel
 * size, so line widths agree with where the glyphs land.
 */
#include "engine/render/gl/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace engine::render::gl {

namespace {

struct Char {
    char32_t cp;
    ui::Color color;
};

bool IsHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Expects a character that IsHex accepted. Since '9' < 'A' < 'a' in code order, one bound per test
// is enough.
int HexValue(char32_t c) {
    if (c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a') return static_cast<int>(c - 'a' + 10);
    return static_cast<int>(c - 'A' + 10);
}

// Characters a line may break before or after without a space.
bool BreaksFreely(char32_t c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Text to characters with colours: "[rrggbb]" sets a colour until "[-]"; "[b]", "[i]", "[u]" and
// their closing tags are dropped (one face, no styles).
std::vector<Char> Parse(std::string_view utf8, const ui::Color& base) {
    const std::u32string s = DecodeUtf8(utf8);
    std::vector<Char> out;
    out.reserve(s.size());
    // The bottom entry is the label's own colour and is never popped, so a stray "[-]" changes
    // nothing. Colours nest: in "[ff0000]a[00ff00]b[-]c" the c is red again.
    std::vector<ui::Color> stack{base};
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U'[') {
            const std::size_t close = s.find(U']', i);
            if (close != std::u32string::npos) {
                const std::u32string tag = s.substr(i + 1, close - i - 1);
                // Any six hex digits count as a colour, even a word such as "[facade]". "[ff8800]"
                // yields the bytes 255, 136 and 0, and the alpha stays that of the label.
                if (tag.size() == 6 && std::all_of(tag.begin(), tag.end(), IsHex)) {
                    auto byte = [&](int k) { return HexValue(tag[k]) * 16 + HexValue(tag[k + 1]); };
                    stack.push_back(ui::Color::FromBytes(byte(0), byte(2), byte(4)).WithAlpha(base.a));
                    i = close;
                    continue;
                }
                if (tag == U"-") {
                    if (stack.size() > 1) stack.pop_back();
                    i = close;
                    continue;
                }
                if (tag == U"b" || tag == U"/b" || tag == U"i" || tag == U"/i" || tag == U"u" || tag == U"/u") {
                    i = close;
                    continue;
                }
            }
        }
        // A '[' that starts no known tag, or is never closed, arrives here and is printed as
        // itself. Dropping '\r' lets "\r\n" count as one line break.
        if (s[i] == U'\r') continue;
        out.push_back({s[i] == U'\t' ? U' ' : s[i], stack.back()});
    }
    return out;
}

struct Line {
    std::size_t begin = 0, end = 0;  // characters [begin, end)
    float width = 0.0f;              // units
};

// Gives advances in canvas units for one font size. Glyphs exist at the whole pixel size that
// PixelStep picks, and unitsPerPixel_ scales that back to the size asked for: 30 units drawn from
// a 40-pixel step use a factor of 0.75.
class Measure {
public:
    Measure(FontSet& fonts, float fontSize, float ppu)
        : fonts_(fonts), px_(FontSet::PixelStep(fontSize * ppu)),
          unitsPerPixel_(fontSize / static_cast<float>(px_)) {}
    float Advance(char32_t cp) { return fonts_.Get(cp, px_).advance * unitsPerPixel_; }
    int px() const { return px_; }
    float k() const { return unitsPerPixel_; }

private:
    FontSet& fonts_;
    // Must stay declared before unitsPerPixel_, whose initialiser divides by it: members are
    // initialised in declaration order.
    int px_;
    float unitsPerPixel_;
};

// Breaks the text into lines no wider than `maxWidth` (no limit when <= 0).
std::vector<Line> Wrap(const std::vector<Char>& text, Measure& m, float maxWidth) {
    std::vector<Line> lines;
    Line line;
    float width = 0.0f;
    std::size_t lastBreak = std::string::npos;  // index after which the line may break
    float widthAtBreak = 0.0f;
    // Closes the line at `end` and opens the next at `next`; characters between the two belong to
    // no line. The caller sets `width` afterwards, because carried-over characters may already
    // fill part of the new line.
    auto finish = [&](std::size_t end, float w, std::size_t next) {
        line.end = end;
        line.width = w;
        lines.push_back(line);
        line = Line{next, next, 0.0f};
        lastBreak = std::string::npos;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].cp;
        if (c == U'\n') {
            finish(i, width, i + 1);
            width = 0.0f;
            continue;
        }
        const float adv = m.Advance(c);
        // Spaces may run past the edge without forcing a break, since they are trimmed at the end.
        // The `i > line.begin` test gives a glyph wider than the box its own line instead of
        // leaving an empty line before it.
        if (maxWidth > 0.0f && width + adv > maxWidth && i > line.begin && c != U' ') {
            // With advances of 10 and a limit of 50, "ab cdef" overflows at the e. The line closes
            // at the space with width 20, the next begins at c, and c and d are measured again as
            // 20 before e is added.
            if (lastBreak != std::string::npos && lastBreak > line.begin) {
                // break at the last space or free break; drop the spaces at the break
                std::size_t end = lastBreak;
                float w = widthAtBreak;
                std::size_t next = lastBreak;
                while (next < i && text[next].cp == U' ') ++next;
                finish(end, w, next);
                width = 0.0f;
                for (std::size_t j = next; j < i; ++j) width += m.Advance(text[j].cp);
            } else {
                finish(i, width, i);
                width = 0.0f;
            }
        }
        if (c == U' ') {
            // The width is saved before the space is added, so a line broken here does not count
            // it.
            lastBreak = i;
            widthAtBreak = width;
        } else if (BreaksFreely(c) && i > line.begin) {
            // A free character permits a break on both sides: before it here, and after it below,
            // once its advance is included.
            lastBreak = i;
            widthAtBreak = width;
        }
        width += adv;
        if (BreaksFreely(c)) {
            lastBreak = i + 1;
            widthAtBreak = width;
        }
    }
    // Runs even when no characters are left, so the result has at least one line and a final '\n'
    // adds an empty one.
    finish(text.size(), width, text.size());
    // trailing spaces take no room
    for (Line& l : lines) {
        while (l.end > l.begin && text[l.end - 1].cp == U' ') {
            l.width -= m.Advance(U' ');
            --l.end;
        }
        l.width = std::max(l.width, 0.0f);
    }
    return lines;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1, cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07;
        } else {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The length test comes first so that a sequence cut off by the end of the string is not
        // read past it.
        bool ok = i + static_cast<std::size_t>(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // overlong forms, surrogates and values past U+10FFFF are malformed too
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach, and is refused.
        if (ok && (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) ok = false;
        if (!ok) {
            // Only one byte is skipped, so decoding picks up again at the next possible start: E2
            // 82 41 gives two U+FFFD and then 'A'.
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(len);
    }
    return out;
}

void LayoutText(FontSet& fonts, std::string_view utf8, const TextStyle& style, float ppu, TextBlock& out) {
    // The block is reset before the early return, so a reused `out` never keeps quads of earlier
    // text.
    out.quads.clear();
    out.lines = 0;
    out.size = glm::vec2(0.0f);
    out.fontSize = style.fontSize;
    if (!fonts.loaded() || utf8.empty() || !(style.fontSize > 0.0f) || !(ppu > 0.0f)) return;
    const std::vector<Char> text = Parse(utf8, style.color);
    const bool wraps = style.overflow != ui::Overflow::ResizeFreely;
    const float boxW = std::max(style.boxWidth, 1.0f);
    const float boxH = std::max(style.boxHeight, 1.0f);

    float size = style.fontSize;
    std::vector<Line> lines;
    // Each pass wraps anew because a smaller size changes where lines break. The loop leaves
    // `lines` matching `size`, which the code below relies on.
    for (int attempt = 0;; ++attempt) {
        Measure m(fonts, size, ppu);
        lines = Wrap(text, m, wraps ? boxW : 0.0f);
        if (style.overflow != ui::Overflow::ShrinkContent) break;
        const float lineH = fonts.LineHeight(m.px()) * m.k();
        float widest = 0.0f;
        for (const Line& l : lines) widest = std::max(widest, l.width);
        const bool tooManyLines = style.maxLines > 0 && static_cast<int>(lines.size()) > style.maxLines;
        // The 0.1 percent of slack keeps float rounding from shrinking text that just fits.
        const bool fits = !tooManyLines && lineH * static_cast<float>(lines.size()) <= boxH * 1.001f &&
                          widest <= boxW * 1.001f;
        // Steps of 0.92 pass a quarter of the size after 17 rounds (about 0.242), so that limit is
        // reached before the attempt count.
        if (fits || attempt >= 24 || size <= style.fontSize * 0.25f) break;
        size *= 0.92f;
    }
    if (style.maxLines > 0 && static_cast<int>(lines.size()) > style.maxLines) lines.resize(static_cast<std::size_t>(style.maxLines));

    Measure m(fonts, size, ppu);
    const float k = m.k();
    const float lineH = fonts.LineHeight(m.px()) * k;
    const float ascender = fonts.Ascender(m.px()) * k;
    if (style.overflow == ui::Overflow::ClampContent) {
        // Only whole lines are kept, but at least one: a box of 40 with lines of 15 holds 2.
        const auto fit = static_cast<std::size_t>(std::max(1.0f, std::floor(boxH * 1.001f / lineH)));
        if (lines.size() > fit) lines.resize(fit);
    }
    float widest = 0.0f;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    const float blockH = lineH * static_cast<float>(lines.size());
    out.fontSize = size;
    out.lines = static_cast<int>(lines.size());
    out.size = {widest, blockH};

    // The block is centred vertically in the box; the first baseline sits an ascender below its top.
    float baseline = blockH * 0.5f - ascender;
    for (const Line& l : lines) {
        float x = 0.0f;
        switch (style.alignment) {
            case ui::Alignment::Left: x = -boxW * 0.5f; break;
            case ui::Alignment::Center: x = -l.width * 0.5f; break;
            case ui::Alignment::Right: x = boxW * 0.5f - l.width; break;
        }
        if (style.overflow == ui::Overflow::ResizeFreely && style.alignment == ui::Alignment::Left && l.width > boxW) {
            x = -boxW * 0.5f;
        }
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const Glyph g = fonts.Get(text[i].cp, m.px());
            // A glyph without a picture, such as a space, adds no quad but still moves x.
            if (g.width > 0 && g.height > 0) {
                TextQuad q;
                q.min = {x + static_cast<float>(g.left) * k, baseline + static_cast<float>(g.top - g.height) * k};
                q.max = {q.min.x + static_cast<float>(g.width) * k, baseline + static_cast<float>(g.top) * k};
                // y grows upward while uv0 is the glyph's top left, so q.min.y goes with v1 and
                // q.max.y with v0.
                q.uv0 = {g.u0, g.v0};
                q.uv1 = {g.u1, g.v1};
                q.color = text[i].color;
                out.quads.push_back(q);
            }
            x += g.advance * k;
        }
        // Two lines of height 20 with an ascender of 16 have their baselines at 4 and -16.
        baseline -= lineH;
    }
}

}  // namespace engine::render::gl
