#pragma once
// The UI skin: one RGBA atlas of the sprites' pictures (rasterised from the SVG sources at build
// time) and its index: where each sprite name's picture lies, the nine-slice margins that keep
// their size when the sprite stretches, and the canvas units one atlas pixel stands for.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::render::gl {

struct SkinSprite {
    int x = 0, y = 0, width = 0, height = 0;        // atlas pixels, origin at the top left
    int left = 0, top = 0, right = 0, bottom = 0;   // nine-slice margins, atlas pixels (0: none)
    float unitsPerPixel = 1.0f;
    bool sliced() const { return left > 0 || top > 0 || right > 0 || bottom > 0; }
};

class Skin {
public:
    // Reads UI/skin.bin and UI/skin.tsv of a package; false with the reason when either is
    // missing or damaged (the renderer then draws its shapes instead).
    bool Load(const std::filesystem::path& packageDir, std::string* error = nullptr);
    // The same from the files' bytes (for tests).
    bool Parse(const std::string& bin, const std::string& index, std::string* error = nullptr);

    const SkinSprite* Find(std::string_view name) const;
    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return rgba_; }
    std::size_t size() const { return sprites_.size(); }
    // Every sprite name, sorted.
    std::vector<std::string> Names() const;
    // Halves the atlas (a 2 x 2 box filter) and every rectangle in it, for a GPU whose textures
    // cannot be this large.
    void Halve();
    // The RGBA pixels of one sprite, rows top first (the window icon).
    std::vector<std::uint8_t> Cut(const SkinSprite& s) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> rgba_;
    std::unordered_map<std::string, SkinSprite> sprites_;
};

}  // namespace engine::render::gl
