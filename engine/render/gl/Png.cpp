/*
 * Encodes an RGB picture as PNG in memory and saves it through a temporary file. EncodePng filters
 * the rows, compresses them with zlib and wraps the result with Chunk, which uses Put32 for its
 * numbers. WritePng calls it and treats an empty result as failure.
 */
#include "engine/render/gl/Png.h"

#include <zlib.h>

#include <fstream>

namespace engine::render::gl {

namespace {

// Most significant byte first, as PNG requires: 300 becomes 0, 0, 1, 44.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    // The length counts the body alone, while the checksum covers type and body, hence typeAt is
    // taken after the length.
    Put32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t typeAt = out.size();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(type[i]));
    out.insert(out.end(), body.begin(), body.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    Put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    // Rows must be packed without padding; bytes beyond the last row are ignored.
    if (width <= 0 || height <= 0 || rgb.size() < stride * static_cast<std::size_t>(height)) return {};
    // Each row: filter type 1 (difference from the pixel to the left), which flat game art
    // compresses well.
    std::vector<std::uint8_t> raw;
    raw.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + stride * static_cast<std::size_t>(y);
        raw.push_back(1);
        for (std::size_t i = 0; i < stride; ++i) {
            // The first pixel has no left neighbour and is stored as it is. Differences wrap at
            // 256: 10 after 250 is stored as 16, and 250 + 16 wraps back to 10.
            raw.push_back(static_cast<std::uint8_t>(row[i] - (i >= 3 ? row[i - 3] : 0)));
        }
    }
    // Room for the worst case; compress2 then replaces packedSize with the real length, and the
    // resize drops the rest.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    return out;
}

bool WritePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb, int width, int height,
              std::string* error) {
    const auto bytes = EncodePng(rgb, width, height);
    if (bytes.empty()) {
        if (error != nullptr) *error = "no picture to encode";
        return false;
    }
    // Written beside the target and then renamed, so a failed write leaves an existing picture
    // untouched. The inner block closes the stream before the rename.
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            if (error != nullptr) *error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        if (error != nullptr) *error = "cannot rename to " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace engine::render::gl
