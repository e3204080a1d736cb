#pragma once
// Whole-file writes for the content tools.
#include <filesystem>
#include <string>
#include <string_view>

namespace common {

// Writes `bytes` to `path` through a temporary file beside it and a rename, so a reader never
// sees half a file; creates the folder when missing. False with `error` set when it fails (the
// temporary file is removed again).
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string& error);

}  // namespace common
