#pragma once
// PNG files of rendered frames: 8-bit RGB, rows top first, compressed with zlib.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine::render::gl {

std::vector<std::uint8_t> EncodePng(const std::vector<std::uint8_t>& rgb, int width, int height);
// Writes through a temporary file and a rename; false with the reason in `error`.
bool WritePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb, int width, int height,
              std::string* error = nullptr);

}  // namespace engine::render::gl
