/*
 * Turns WAVE bytes into audio clips and fills a clip library from a folder. ParseWav walks the
 * chunk list once, noting the format fields and the extent of the sample data, and judges them
 * after the walk, so the two chunks may come in either order. 16-bit samples stay integers; the
 * other accepted formats become floats from -1 to 1. LoadWavFolder feeds it one file at a time and
 * carries on after a failed one.
 */
#include "engine/audio/sdl/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/Log.h"

namespace engine::audio {

namespace {

// Built byte by byte because WAVE fields are little-endian and may lie at unaligned addresses.
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

bool Fail(std::string* error, std::string why) {
    if (error != nullptr) *error = std::move(why);
    return false;
}

}  // namespace

std::optional<AudioClip> ParseWav(std::string name, std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        Fail(error, "not a RIFF/WAVE file");
        return std::nullopt;
    }
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    bool haveFormat = false;
    std::span<const std::uint8_t> data;
    bool haveData = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + pos;
        const std::uint32_t size = U32(chunk + 4);
        const std::size_t bodyAt = pos + 8;
        // Compared with the bytes left instead of adding size to bodyAt, so a huge size cannot
        // overflow a sum. The loop condition keeps bodyAt within the file, so the subtraction
        // cannot wrap.
        if (size > bytes.size() - bodyAt) {
            Fail(error, "a chunk runs past the end of the file");
            return std::nullopt;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) {
                Fail(error, "the format chunk is too short");
                return std::nullopt;
            }
            const std::uint8_t* f = bytes.data() + bodyAt;
            format = U16(f);
            channels = U16(f + 2);
            rate = U32(f + 4);
            bits = U16(f + 14);
            // The extensible form keeps the real format code in the first two bytes of its
            // sub-format field, at offset 24, so the body must hold at least 26 bytes.
            if (format == 0xFFFE && size >= 26) format = U16(f + 24);  // WAVE_FORMAT_EXTENSIBLE
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A view into the caller's bytes, not a copy; a later data chunk would replace it.
            data = bytes.subspan(bodyAt, size);
            haveData = true;
        }
        // size leaves out the pad byte: a body of 5 bytes moves on by 6.
        pos = bodyAt + size + (size & 1u);  // chunks are padded to even sizes
    }
    if (!haveFormat || !haveData) {
        Fail(error, haveFormat ? "no data chunk" : "no format chunk");
        return std::nullopt;
    }
    if (channels < 1 || channels > 8) {
        Fail(error, "unsupported channel count " + std::to_string(channels));
        return std::nullopt;
    }
    if (rate < 1000 || rate > 384000) {
        Fail(error, "unsupported sample rate " + std::to_string(rate));
        return std::nullopt;
    }
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) {
        Fail(error, "unsupported sample format " + std::to_string(format) + " with " + std::to_string(bits) + " bits");
        return std::nullopt;
    }
    const std::size_t bytesPerSample = bits / 8u;
    const std::size_t frameBytes = bytesPerSample * channels;
    // Whole frames only: 10 bytes of 16-bit stereo hold 2 frames of 4 bytes, so count is 4 samples
    // and the last 2 bytes are dropped.
    const std::size_t count = data.size() / frameBytes * channels;
    if (pcm && bits == 16) {
        std::vector<std::int16_t> samples(count);
        for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(U16(data.data() + 2 * i));
        return AudioClip::FromInt16(std::move(name), static_cast<int>(rate), channels, std::move(samples));
    }
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* s = data.data() + i * bytesPerSample;
        float v = 0.0f;
        if (flt) {
            const std::uint32_t u = U32(s);
            std::memcpy(&v, &u, sizeof v);
            // clamp lets NaN through, because comparisons with it are false.
            if (std::isnan(v)) v = 0.0f;
            v = std::clamp(v, -1.0f, 1.0f);
        } else if (bits == 8) {
            // 8-bit samples are unsigned around 128: 0 gives -1, 128 gives 0.
            v = (static_cast<float>(s[0]) - 128.0f) / 128.0f;
        } else if (bits == 24) {
            std::int32_t x = static_cast<std::int32_t>(s[0] | (s[1] << 8) | (s[2] << 16));
            // Extends the sign of bit 23: bytes FF FF FF read as 16777215 and become -1.
            if (x & 0x800000) x -= 0x1000000;
            v = static_cast<float>(x) / 8388608.0f;
        } else {
            v = static_cast<float>(static_cast<std::int32_t>(U32(s))) / 2147483648.0f;
        }
        samples[i] = v;
    }
    return AudioClip::FromFloat(std::move(name), static_cast<int>(rate), channels, std::move(samples));
}

std::size_t LoadWavFolder(ClipLibrary& clips, const std::filesystem::path& folder, Log& log) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        log.Warning("No sound folder at " + folder.string());
        return 0;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == ".wav") files.push_back(entry.path());
    }
    // A directory iterator promises no order; sorting keeps the order of registration repeatable.
    std::sort(files.begin(), files.end());
    std::size_t loaded = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened gives no bytes, which ParseWav then rejects.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string why;
        auto clip = ParseWav(path.stem().string(), bytes, &why);
        if (!clip) {
            log.Error("Sound file " + path.string() + " cannot be read: " + why);
            continue;
        }
        if (clips.Register(std::move(*clip)) != nullptr) ++loaded;
    }
    return loaded;
}

}  // namespace engine::audio
