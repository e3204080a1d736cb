#pragma once
// Fonts for labels: TrueType faces rasterised with FreeType into one alpha atlas, glyph by glyph
// as the texts need them, at a few pixel sizes. Faces are tried in order for every character, so
// a Latin face first and a Korean-capable one after cover both scripts.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::render::gl {

struct Glyph {
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // atlas coordinates, 0..1
    int width = 0, height = 0;             // bitmap pixels
    int left = 0, top = 0;                 // bitmap offset from the pen (top: above the baseline)
    float advance = 0;                     // pixels
    bool found = false;                    // some face has the character
};

// The fonts the desktop looks for: $HERDHOP_FONT first when set, then DejaVu Sans and the
// Nanum Gothic family in Debian's and other common places. Only the files that exist.
std::vector<std::filesystem::path> FindSystemFonts();

class FontSet {
public:
    explicit FontSet(int atlasSize = 1024);
    ~FontSet();
    FontSet(const FontSet&) = delete;
    FontSet& operator=(const FontSet&) = delete;

    // Opens the faces (the first one that opens is the main face); false when none opens.
    bool Load(const std::vector<std::filesystem::path>& faces, std::string* error = nullptr);
    bool loaded() const;
    std::size_t faceCount() const;

    // The raster size used for a wanted pixel size: one of a few steps, so glyphs are shared.
    static int PixelStep(float wantedPixels);
    // The glyph of `codepoint` at `pixelSize` (a PixelStep value); rasterised on first use.
    const Glyph& Get(char32_t codepoint, int pixelSize);
    // Line metrics of the main face at `pixelSize`, in pixels.
    float Ascender(int pixelSize);
    float LineHeight(int pixelSize);

    // The atlas: one byte of coverage per pixel, atlasSize() squared.
    int atlasSize() const { return size_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    // Rows changed since the last MarkUploaded (empty range when none).
    int dirtyTop() const { return dirtyTop_; }
    int dirtyBottom() const { return dirtyBottom_; }
    void MarkUploaded() { dirtyTop_ = size_, dirtyBottom_ = 0; }
    // Counts the times the atlas was full and started over (glyphs must then be fetched again).
    std::uint64_t generation() const { return generation_; }

private:
    struct Impl;
    bool Place(int w, int h, int& x, int& y);
    void Reset();

    std::unique_ptr<Impl> impl_;
    int size_;
    std::vector<std::uint8_t> pixels_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    int shelfX_ = 1, shelfY_ = 1, shelfH_ = 0;
    int dirtyTop_ = 0, dirtyBottom_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace engine::render::gl
