/*
 * Turns the packaged atlas and its tab-separated index into pixels and a map from names to
 * rectangles, then answers lookups from them. Load reads both files and hands the bytes to Parse,
 * which works in local variables and replaces the members only at the end, so a failed parse keeps
 * the skin that was there. Find, Names and Cut read that state; Halve rewrites pixels and
 * rectangles together so that they keep matching. A SkinSprite copied before a Halve or another
 * Parse describes the earlier atlas.
 */
#include "engine/render/gl/Skin.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace engine::render::gl {

namespace {

std::string Slurp(const std::filesystem::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    // Records only that the file opened. An empty file passes here and is left to Parse, which
    // refuses an empty atlas but accepts an empty index as a skin without sprites.
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Four bytes, lowest first: 00 04 00 00 gives 1024. The caller makes sure that all four lie inside
// `b`.
std::uint32_t U32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)])} << (8 * i);
    return v;
}

}  // namespace

bool Skin::Load(const std::filesystem::path& packageDir, std::string* error) {
    bool okBin = false, okIndex = false;
    const std::string bin = Slurp(packageDir / "UI" / "skin.bin", okBin);
    const std::string index = Slurp(packageDir / "UI" / "skin.tsv", okIndex);
    if (!okBin || !okIndex) {
        if (error != nullptr) *error = "no UI/skin.bin and UI/skin.tsv in " + packageDir.string();
        return false;
    }
    return Parse(bin, index, error);
}

bool Skin::Parse(const std::string& bin, const std::string& index, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error != nullptr) *error = why;
        return false;
    };
    // The length is tested before U32 reads the two sizes at 4 and 8; the zlib stream starts at
    // byte 12.
    if (bin.size() < 12 || bin.compare(0, 4, "HHSK") != 0) return fail("the skin atlas is not an atlas file");
    const std::uint32_t w = U32(bin, 4), h = U32(bin, 8);
    // Bounding the sides before the allocation caps the buffer at 16384 * 16384 * 4 bytes, which
    // is 1 GiB.
    if (w == 0 || h == 0 || w > 16384 || h > 16384) return fail("the skin atlas has an impossible size");
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    uLongf size = static_cast<uLongf>(rgba.size());
    // `size` goes in as the room available and comes back as the bytes written. Too long a stream
    // makes uncompress fail, but a short one still returns Z_OK, hence the second test.
    if (uncompress(rgba.data(), &size, reinterpret_cast<const Bytef*>(bin.data() + 12), static_cast<uLong>(bin.size() - 12)) != Z_OK ||
        size != rgba.size()) {
        return fail("the skin atlas's pixels do not inflate");
    }
    std::unordered_map<std::string, SkinSprite> sprites;
    std::istringstream in(index);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream cols(line);
        std::string name;
        SkinSprite s;
        // The name runs up to the first tab, so it may contain spaces.
        if (!std::getline(cols, name, '\t') ||
            !(cols >> s.x >> s.y >> s.width >> s.height >> s.left >> s.top >> s.right >> s.bottom >> s.unitsPerPixel)) {
            return fail("skin index line " + std::to_string(lineNo) + " is not name and nine numbers");
        }
        if (s.x < 0 || s.y < 0 || s.width <= 0 || s.height <= 0 || s.x + s.width > static_cast<int>(w) ||
            s.y + s.height > static_cast<int>(h) || s.left < 0 || s.top < 0 || s.right < 0 || s.bottom < 0 ||
            !(s.unitsPerPixel > 0.0f)) {
            return fail("skin index line " + std::to_string(lineNo) + " lies outside the atlas");
        }
        // When a name is repeated, its last line wins.
        sprites[name] = s;
    }
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
    rgba_ = std::move(rgba);
    sprites_ = std::move(sprites);
    return true;
}

const SkinSprite* Skin::Find(std::string_view name) const {
    auto it = sprites_.find(std::string(name));
    // The pointer leads into the map: Halve changes the values behind it, and a later successful
    // Parse ends its life.
    return it == sprites_.end() ? nullptr : &it->second;
}

std::vector<std::string> Skin::Names() const {
    std::vector<std::string> out;
    out.reserve(sprites_.size());
    for (const auto& [name, s] : sprites_) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}

void Skin::Halve() {
    const int w = std::max(1, width_ / 2), h = std::max(1, height_ / 2);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int k = 0; k < 4; ++k) {
                    // The low bit of k picks the column and the high bit the row. The clamp
                    // matters for a side of one pixel, which is then read twice.
                    const int sx = std::min(width_ - 1, 2 * x + (k & 1)), sy = std::min(height_ - 1, 2 * y + (k >> 1));
                    sum += rgba_[(static_cast<std::size_t>(sy) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(sx)) * 4 +
                                 static_cast<std::size_t>(c)];
                }
                // Adding 2 rounds to nearest: a sum of 3 gives 1, not 0.
                out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
    rgba_ = std::move(out);
    width_ = w;
    height_ = h;
    for (auto& [name, s] : sprites_) {
        s.x /= 2;
        s.y /= 2;
        s.width = std::max(1, s.width / 2);
        s.height = std::max(1, s.height / 2);
        s.left /= 2;
        s.top /= 2;
        s.right /= 2;
        s.bottom /= 2;
        // Half the pixels at twice the units keeps the canvas size: 64 pixels at 1.0 become 32 at
        // 2.0.
        s.unitsPerPixel *= 2.0f;
    }
}

std::vector<std::uint8_t> Skin::Cut(const SkinSprite& s) const {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height) * 4);
    for (int y = 0; y < s.height; ++y) {
        const std::size_t from = (static_cast<std::size_t>(s.y + y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(s.x)) * 4;
        std::copy(rgba_.begin() + static_cast<std::ptrdiff_t>(from),
                  rgba_.begin() + static_cast<std::ptrdiff_t>(from + static_cast<std::size_t>(s.width) * 4),
                  out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) * 4));
    }
    return out;
}

}  // namespace engine::render::gl
