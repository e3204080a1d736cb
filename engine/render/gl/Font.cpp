/*
 * Rasterises characters with FreeType on first use and packs them into one greyscale atlas shared
 * by all sizes and faces. Load opens the faces; Get looks a glyph up in the cache, or else renders
 * it, finds it a spot through Place and copies its pixels in. When no spot is left, Reset empties
 * the atlas and raises the generation, which makes atlas coordinates handed out earlier invalid.
 * The dirty row range grows with each copy, so that an uploader can send just the changed rows and
 * then call MarkUploaded.
 */
#include "engine/render/gl/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine::render::gl {

// Keeps the FreeType handles out of the header. faces and faceSize run in parallel: Load appends
// to both, and a size of 0 means none has been set yet.
struct FontSet::Impl {
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
    std::vector<int> faceSize;  // pixel size each face is set to now

    // Faces belong to the library, so they are released before it.
    ~Impl() {
        for (FT_Face f : faces) FT_Done_Face(f);
        if (library != nullptr) FT_Done_FreeType(library);
    }
    // A FreeType face holds one current size, so this must run before metrics are read or a glyph
    // is loaded. The remembered size spares a repeated call, and a failed change leaves it as it
    // was.
    bool SetSize(std::size_t face, int px) {
        if (faceSize[face] == px) return true;
        if (FT_Set_Pixel_Sizes(faces[face], 0, static_cast<FT_UInt>(px)) != 0) return false;
        faceSize[face] = px;
        return true;
    }
};

std::vector<std::filesystem::path> FindSystemFonts() {
    std::vector<std::filesystem::path> candidates;
    if (const char* env = std::getenv("HERDHOP_FONT"); env != nullptr && *env != '\0') candidates.emplace_back(env);
    for (const char* p : {
             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
             "/usr/share/fonts/dejavu/DejaVuSans.ttf",
             "/usr/share/fonts/TTF/DejaVuSans.ttf",
             "/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
             "/usr/share/fonts/nanum/NanumGothic.ttf",
             "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf",
             "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
         }) {
        candidates.emplace_back(p);
    }
    std::vector<std::filesystem::path> found;
    // With an error code the file check reports trouble instead of throwing, so an unreadable path
    // is just passed over.
    std::error_code ec;
    for (auto& c : candidates) {
        if (std::filesystem::is_regular_file(c, ec)) found.push_back(std::move(c));
    }
    return found;
}

FontSet::FontSet(int atlasSize)
    : impl_(std::make_unique<Impl>()), size_(std::clamp(atlasSize, 64, 4096)),
      pixels_(static_cast<std::size_t>(size_) * static_cast<std::size_t>(size_), 0) {
    // A solid white texel at (0, 0) lets untextured shapes share the atlas.
    pixels_[0] = 255;
    dirtyTop_ = 0;
    dirtyBottom_ = size_;
}

FontSet::~FontSet() = default;

bool FontSet::Load(const std::vector<std::filesystem::path>& faces, std::string* error) {
    if (impl_->library == nullptr && FT_Init_FreeType(&impl_->library) != 0) {
        if (error != nullptr) *error = "FreeType cannot start";
        return false;
    }
    std::string failures;
    for (const auto& path : faces) {
        FT_Face face = nullptr;
        if (FT_New_Face(impl_->library, path.c_str(), 0, &face) != 0) {
            failures += (failures.empty() ? "" : ", ") + path.string();
            continue;
        }
        impl_->faces.push_back(face);
        impl_->faceSize.push_back(0);
    }
    if (impl_->faces.empty()) {
        if (error != nullptr) *error = faces.empty() ? "no font files found" : "no font opens: " + failures;
        return false;
    }
    return true;
}

bool FontSet::loaded() const { return !impl_->faces.empty(); }
std::size_t FontSet::faceCount() const { return impl_->faces.size(); }

// Takes the first step that is at most about 8% too small. For example 15 gives 14, because 14 *
// 1.08 is 15.12, while 15.2 gives 16. Anything larger than the last step gets 128.
int FontSet::PixelStep(float wanted) {
    static constexpr int kSteps[] = {10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 128};
    for (int s : kSteps) {
        if (wanted <= static_cast<float>(s) * 1.08f) return s;
    }
    return 128;
}

// FreeType gives metrics in 1/64 pixel, hence the division. Without a usable face an estimate from
// the pixel size is returned.
float FontSet::Ascender(int px) {
    if (!loaded() || !impl_->SetSize(0, px)) return static_cast<float>(px) * 0.8f;
    return static_cast<float>(impl_->faces[0]->size->metrics.ascender) / 64.0f;
}

float FontSet::LineHeight(int px) {
    if (!loaded() || !impl_->SetSize(0, px)) return static_cast<float>(px) * 1.2f;
    return static_cast<float>(impl_->faces[0]->size->metrics.height) / 64.0f;
}

// Clearing the map ends the life of references returned by Get. The shelf restarts at (1, 1) to
// keep clear of the white texel, and the whole atlas becomes dirty.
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

// Fills shelves from left to right, each as tall as its tallest glyph, with a one pixel gap that
// keeps linear filtering from picking up a neighbour. A glyph that does not fit the row opens the
// next shelf; false means that the atlas has no height left for it.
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

const Glyph& FontSet::Get(char32_t cp, int px) {
    // The size takes the low 8 bits, which is enough for the largest step, 128.
    const std::uint64_t key = (static_cast<std::uint64_t>(cp) << 8) | static_cast<std::uint64_t>(px & 0xff);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    for (std::size_t f = 0; f < impl_->faces.size(); ++f) {
        FT_Face face = impl_->faces[f];
        const FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0 && cp != U' ') continue;
        if (!impl_->SetSize(f, px) || FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.found = true;
        g.advance = static_cast<float>(slot->advance.x) / 64.0f;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        if (g.width > 0 && g.height > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
            int x = 0, y = 0;
            if (!Place(g.width, g.height, x, y)) {
                // The atlas is full: start over (texts on screen fetch their glyphs again).
                Reset();
                if (!Place(g.width, g.height, x, y)) break;
            }
            for (int r = 0; r < g.height; ++r) {
                const std::uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(r) * bm.pitch;
                std::copy(src, src + g.width, pixels_.begin() + static_cast<std::ptrdiff_t>((y + r) * size_ + x));
            }
            dirtyTop_ = std::min(dirtyTop_, y);
            dirtyBottom_ = std::max(dirtyBottom_, y + g.height);
            const float inv = 1.0f / static_cast<float>(size_);
            g.u0 = static_cast<float>(x) * inv;
            g.v0 = static_cast<float>(y) * inv;
            g.u1 = static_cast<float>(x + g.width) * inv;
            g.v1 = static_cast<float>(y + g.height) * inv;
        } else {
            g.width = g.height = 0;
        }
        break;
    }
    if (!g.found && cp != U'\uFFFD' && cp != U'?') {
        // No face has it: show the replacement mark (or '?') in its place.
        Glyph repl = Get(U'\uFFFD', px);
        // The replacement is held as a copy, since the second Get may reset the map. It is cached
        // under the missing character's key, and the two fallback characters skip this branch,
        // which ends the recursion.
        if (!repl.found) repl = Get(U'?', px);
        return glyphs_[key] = repl;
    }
    return glyphs_[key] = g;
}

}  // namespace engine::render::gl
