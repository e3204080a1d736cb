#pragma once
// Reading sound files: RIFF/WAVE with integer PCM (8, 16, 24 or 32 bits) or 32-bit float
// samples, any channel count. Files come from the package, so every size is checked before use.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "engine/audio/AudioClip.h"

namespace engine {
class Log;
}

namespace engine::audio {

// The clip named `name` from the bytes of a WAVE file; nullopt with the reason in `error`.
std::optional<AudioClip> ParseWav(std::string name, std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// Registers every "<name>.wav" in `folder` as the clip <name>, replacing clips of the same
// name. A file that cannot be read is logged and skipped. Returns the number registered.
std::size_t LoadWavFolder(ClipLibrary& clips, const std::filesystem::path& folder, Log& log);

}  // namespace engine::audio
