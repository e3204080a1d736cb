/*
 * Encodes a 3 x 2 RGB picture, then takes the PNG apart by hand, chunk by chunk, and inflates it
 * with zlib, so the encoder is checked against the format rather than against a reader of its own.
 * A second test covers the inputs and paths that must be refused.
 */
#include "engine/render/gl/Png.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace engine::render::gl {
namespace {

// PNG integers are big-endian: 00 00 00 03 reads as 3. Widening before the shift keeps a high top
// byte from overflowing a signed int.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

TEST(Png, EncodesRgbThatInflatesBack) {
    const int w = 3, h = 2;
    const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    const auto png = EncodePng(rgb, w, h);
    // 8 bytes of signature, 25 of IHDR (12 of framing and 13 of data) and 12 of an empty IEND;
    // IDAT must add more.
    ASSERT_GT(png.size(), 8u + 25u + 12u);
    EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    // Offset 16 skips the signature, the chunk length and the chunk type.
    EXPECT_EQ(Be32(&png[16]), 3u);  // IHDR width
    EXPECT_EQ(Be32(&png[20]), 2u);
    // every chunk's CRC is right, and IDAT inflates to filtered rows that undo to the input
    std::size_t pos = 8;
    std::vector<std::uint8_t> idat;
    while (pos + 12 <= png.size()) {
        const std::uint32_t len = Be32(&png[pos]);
        const std::string type(png.begin() + static_cast<long>(pos) + 4, png.begin() + static_cast<long>(pos) + 8);
        // The CRC covers type and data but not the length field, hence the start at +4 and the
        // size len + 4.
        const uLong crc = crc32(0, &png[pos + 4], len + 4);
        EXPECT_EQ(Be32(&png[pos + 8 + len]), static_cast<std::uint32_t>(crc)) << type;
        if (type == "IDAT") idat.insert(idat.end(), png.begin() + static_cast<long>(pos) + 8, png.begin() + static_cast<long>(pos + 8 + len));
        pos += 12 + len;
    }
    EXPECT_EQ(pos, png.size());
    // A row is one filter byte plus 9 colour bytes, so two rows make 20.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>((w * 3 + 1) * h));
    uLongf rawSize = raw.size();
    ASSERT_EQ(uncompress(raw.data(), &rawSize, idat.data(), idat.size()), Z_OK);
    ASSERT_EQ(rawSize, raw.size());
    std::vector<std::uint8_t> back;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = &raw[static_cast<std::size_t>(y * (w * 3 + 1))];
        ASSERT_EQ(row[0], 1);  // "sub" filter
        for (int i = 0; i < w * 3; ++i) {
            // The filter stores the difference from the same channel one pixel to the left, or
            // from 0 for the first pixel. Red 0 after red 255 is stored as 1, and 1 + 255 wraps
            // back to 0 in the cast.
            const std::uint8_t left = i >= 3 ? back[back.size() - 3] : 0;
            back.push_back(static_cast<std::uint8_t>(row[1 + i] + left));
        }
    }
    EXPECT_EQ(back, rgb);
}

TEST(Png, RefusesEmptyOrShortPictures) {
    EXPECT_TRUE(EncodePng({}, 0, 0).empty());
    // A 2 x 1 picture needs 6 bytes and gets 3.
    EXPECT_TRUE(EncodePng({1, 2, 3}, 2, 1).empty());
    std::string error;
    EXPECT_FALSE(WritePng(std::filesystem::temp_directory_path() / "x.png", {}, 0, 0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WritePng("/no/such/folder/x.png", {1, 2, 3}, 1, 1, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace engine::render::gl
