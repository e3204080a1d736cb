// The label fonts of the browser build: the FontSet of the GL renderer with stb_truetype in
// place of FreeType (which has no Emscripten build here). The faces are the TrueType files the
// page preloads into /fonts; the atlas packing is the desktop's.
#include "engine/render/gl/Font.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wcast-align"
#pragma clang diagnostic ignored "-Wunused-function"
#endif
#include <stb/stb_truetype.h>
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#include <algorithm>
#include <fstream>
#include <iterator>

namespace engine::render::gl {

// Holds the opened faces in order of preference: Get() takes a glyph from the first face that has
// it, and the line metrics come from face 0.
struct FontSet::Impl {
    struct Face {
        // stb_truetype does not copy the file: `info` points into these bytes, so they must live
        // as long as it does and must not be changed.
        std::vector<unsigned char> bytes;
        stbtt_fontinfo info{};
    };
    std::vector<std::unique_ptr<Face>> faces;

    // FreeType's pixel size is the em square: the same scale here.
    float Scale(std::size_t face, int px) const {
        // Font units to pixels: with 2048 units to the em and px = 32 the scale is 1/64.
        return stbtt_ScaleForMappingEmToPixels(&faces[face]->info, static_cast<float>(px));
    }
};

std::vector<std::filesystem::path> FindSystemFonts() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const char* p : {"/fonts/DejaVuSans.ttf", "/fonts/NanumGothic.ttf"}) {
        // The overload with an error code reports a missing or unreadable path as false instead of
        // throwing.
        if (std::filesystem::is_regular_file(p, ec)) found.emplace_back(p);
    }
    return found;
}

// The atlas is square with one byte per texel, its side held within 64 to 4096. pixels_ is sized
// from size_, so size_ has to be declared before it in the class.
FontSet::FontSet(int atlasSize)
    : impl_(std::make_unique<Impl>()), size_(std::clamp(atlasSize, 64, 4096)),
      pixels_(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0) {
    pixels_[0] = 255;  // a solid white texel at (0, 0) lets untextured shapes share the atlas
    dirtyTop_ = 0;
    dirtyBottom_ = size_;
}

FontSet::~FontSet() = default;

// Adds the faces that open to those already held and skips the rest. One usable face is enough for
// success, and failed paths are reported only when there is none at all.
bool FontSet::Load(const std::vector<std::filesystem::path>& faces, std::string* error) {
    std::string failures;
    for (const auto& path : faces) {
        auto face = std::make_unique<Impl::Face>();
        std::ifstream in(path, std::ios::binary);
        face->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be read leaves no bytes; the offset of -1 then keeps stb_truetype
        // from being called on an empty buffer.
        const int offset = face->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
        if (offset < 0 || stbtt_InitFont(&face->info, face->bytes.data(), offset) == 0) {
            failures += (failures.empty() ? "" : ", ") + path.string();
            continue;
        }
        impl_->faces.push_back(std::move(face));
    }
    if (impl_->faces.empty()) {
        if (error != nullptr) *error = faces.empty() ? "no font files found" : "no font opens: " + failures;
        return false;
    }
    return true;
}

bool FontSet::loaded() const { return !impl_->faces.empty(); }
std::size_t FontSet::faceCount() const { return impl_->faces.size(); }

// Rounds a wanted size to one of a few fixed steps, so that the atlas is not filled with nearly
// equal sizes. A step serves up to 8% above itself: 12.9 gives 12 (limit 12.96), 13 gives 14.
// Larger sizes than the table covers get 128.
int FontSet::PixelStep(float wanted) {
    static constexpr int kSteps[] = {10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 128};
    for (int s : kSteps) {
        if (wanted <= static_cast<float>(s) * 1.08f) return s;
    }
    return 128;
}

float FontSet::Ascender(int px) {
    if (!loaded()) return static_cast<float>(px) * 0.8f;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl_->faces[0]->info, &ascent, &descent, &gap);
    return static_cast<float>(ascent) * impl_->Scale(0, px);
}

float FontSet::LineHeight(int px) {
    if (!loaded()) return static_cast<float>(px) * 1.2f;
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl_->faces[0]->info, &ascent, &descent, &gap);
    // The descent is negative in font units, so subtracting it adds the part below the baseline:
    // 1900 - (-500) + 0 is 2400 units.
    return static_cast<float>(ascent - descent + gap) * impl_->Scale(0, px);
}

// Empties the atlas and the glyph cache together, as cached coordinates would otherwise point at
// erased texels. The white texel is put back, all rows are marked dirty, and generation_ changes
// because glyphs handed out earlier no longer match.
void FontSet::Reset() {
    glyphs_.clear();
    std::fill(pixels_.begin(), pixels_.end(), 0);
    pixels_[0] = 255;
    shelfX_ = 1;
    shelfY_ = 1;
    shelfH_ = 0;
    dirtyTop_ = 0;
    dirtyBottom_ = size_;
    ++generation_;
}

// Packs glyphs left to right on shelves as tall as their tallest glyph, with one free texel
// between neighbours so that they do not bleed into each other. In an atlas of 64, a glyph 10 wide
// placed at x = 1 moves the next one to x = 12. Shelves start at (1, 1), clear of the white texel.
bool FontSet::Place(int w, int h, int& x, int& y) {
    if (w + 2 > size_ || h + 2 > size_) return false;
    if (shelfX_ + w + 1 > size_) {
        shelfY_ += shelfH_ + 1;
        shelfX_ = 1;
        shelfH_ = 0;
    }
    if (shelfY_ + h + 1 > size_) return false;
    x = shelfX_;
    y = shelfY_;
    shelfX_ += w + 1;
    shelfH_ = std::max(shelfH_, h);
    return true;
}

// Looks the glyph up in the cache, or draws it into the atlas on first use. The returned reference
// points into the cache, and a later call may empty that through Reset(), so copy the glyph if it
// is to be kept.
const Glyph& FontSet::Get(char32_t cp, int px) {
    // The low 8 bits hold the pixel size and the rest the character; every size PixelStep()
    // returns fits, 128 being the largest.
    const std::uint64_t key = (static_cast<std::uint64_t>(cp) << 8) | static_cast<std::uint64_t>(px & 0xff);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    for (std::size_t f = 0; f < impl_->faces.size(); ++f) {
        const stbtt_fontinfo& info = impl_->faces[f]->info;
        const int index = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        // Index 0 means that the face lacks the character. A space is accepted even so, because
        // only its advance matters.
        if (index == 0 && cp != U' ') continue;
        const float scale = impl_->Scale(f, px);
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&info, index, &advance, &bearing);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBox(&info, index, scale, scale, &x0, &y0, &x1, &y1);
        g.found = true;
        g.advance = static_cast<float>(advance) * scale;
        g.left = x0;
        // stb_truetype's y grows downwards from the baseline: a glyph reaching 12 pixels above it
        // has y0 = -12 and so top = 12.
        g.top = -y0;
        g.width = std::max(0, x1 - x0);
        g.height = std::max(0, y1 - y0);
        // Blank glyphs such as the space take no room in the atlas and carry only their advance.
        if (g.width > 0 && g.height > 0) {
            int x = 0, y = 0;
            if (!Place(g.width, g.height, x, y)) {
                // The atlas is full: start over (texts on screen fetch their glyphs again).
                Reset();
                if (!Place(g.width, g.height, x, y)) break;
            }
            stbtt_MakeGlyphBitmap(&info, pixels_.data() + static_cast<std::ptrdiff_t>(y * size_ + x), g.width,
                                  g.height, size_, scale, scale, index);
            // Widens the range of changed rows to cover the new glyph.
            dirtyTop_ = std::min(dirtyTop_, y);
            dirtyBottom_ = std::max(dirtyBottom_, y + g.height);
            const float inv = 1.0f / static_cast<float>(size_);
            g.u0 = static_cast<float>(x) * inv;
            g.v0 = static_cast<float>(y) * inv;
            g.u1 = static_cast<float>(x + g.width) * inv;
            g.v1 = static_cast<float>(y + g.height) * inv;
        }
        break;
    }
    if (!g.found && cp != U'\uFFFD' && cp != U'?') {
        // No face has it: show the replacement mark (or '?') in its place.
        Glyph repl = Get(U'\uFFFD', px);
        if (!repl.found) repl = Get(U'?', px);
        return glyphs_[key] = repl;
    }
    return glyphs_[key] = g;
}

}  // namespace engine::render::gl
