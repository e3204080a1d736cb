/*
 * Checks the WAV reader from three sides: files made by the sound generator's encoder, hand-built
 * byte images, and a folder on disk. Wav assembles an image in memory, ParseWav turns it into a
 * clip or gives a reason, and the tests compare decoded samples or the reason's text. The folder
 * test writes real files to a temporary directory, loads them into a ClipLibrary and reads the
 * outcome from its names and the log.
 */
#include "engine/audio/sdl/WavFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "apps/soundgen/Synth.h"
#include "engine/core/Log.h"

namespace engine::audio {
namespace {

// Lays the chunks out in file order: a 12-byte RIFF header, an optional LIST chunk, 24 bytes of
// fmt and 8 bytes of data header before the samples. Nothing is validated here, so the same
// builder also yields the unsupported files.
std::vector<std::uint8_t> Wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                              const std::vector<std::uint8_t>& data, bool extraChunk = false) {
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    // The RIFF size stays 0 even in images that must parse, so a reader that trusted this field
    // would fail these tests.
    u32(0);
    tag("WAVE");
    if (extraChunk) {
        tag("LIST");
        // The size says 3 while four bytes follow. A reader that skips just 3 would land on the
        // pad byte and miss the fmt tag.
        u32(3);
        out.insert(out.end(), {1, 2, 3, 0});  // odd size, padded
    }
    tag("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(static_cast<std::uint16_t>(channels * bits / 8));
    u16(bits);
    tag("data");
    u32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

TEST(WavFile, ReadsTheGeneratorsFiles) {
    const auto bytes = soundgen::EncodeWav16({0.0f, 0.5f, -0.5f, 1.0f}, 22050);
    auto clip = ParseWav("Jump", bytes);
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->name, "Jump");
    EXPECT_EQ(clip->sampleRate, 22050);
    EXPECT_EQ(clip->channels, 1);
    EXPECT_EQ(clip->frameCount(), 4u);
    EXPECT_NEAR(clip->Sample(1, 0), 0.5f, 1e-4f);
    EXPECT_NEAR(clip->Sample(2, 0), -0.5f, 1e-4f);
    EXPECT_NEAR(clip->length, 4.0 / 22050.0, 1e-9);
}

TEST(WavFile, ReadsEachSampleFormat) {
    float f = -0.25f;
    std::uint8_t fb[4];
    std::memcpy(fb, &f, 4);
    struct Case {
        std::uint16_t format, bits;
        std::vector<std::uint8_t> data;
        float expected;
    };
    // Each row holds one little-endian sample. Eight-bit data is unsigned around 128, so 192 gives
    // (192 - 128) / 128 = 0.5, while 0xC000 in 16 bits is -16384 / 32768 = -0.5.
    const Case cases[] = {
        {1, 8, {192}, 0.5f},
        {1, 16, {0x00, 0xC0}, -0.5f},
        {1, 24, {0x00, 0x00, 0x40}, 0.5f},
        {1, 32, {0x00, 0x00, 0x00, 0xC0}, -0.5f},
        {3, 32, {fb[0], fb[1], fb[2], fb[3]}, -0.25f},
    };
    for (const Case& c : cases) {
        auto clip = ParseWav("x", Wav(c.format, 1, 8000, c.bits, c.data, true));
        ASSERT_TRUE(clip.has_value()) << c.bits;
        ASSERT_EQ(clip->frameCount(), 1u);
        EXPECT_NEAR(clip->Sample(0, 0), c.expected, 1e-6f) << c.bits;
    }
    auto stereo = ParseWav("s", Wav(1, 2, 8000, 16, {0x00, 0x40, 0x00, 0xC0}));
    ASSERT_TRUE(stereo.has_value());
    EXPECT_EQ(stereo->channels, 2);
    EXPECT_NEAR(stereo->Sample(0, 1), -0.5f, 1e-4f);
}

TEST(WavFile, RefusesBrokenFiles) {
    // The good image is 44 header bytes plus 4 of data. Cutting 2 leaves a chunk claiming 4 with 2
    // present, and 36 bytes ends right after fmt.
    auto good = Wav(1, 1, 8000, 16, {0, 0, 0, 0});
    auto cut = good;
    cut.resize(cut.size() - 2);  // the data chunk claims more than there is
    auto noData = good;
    noData.resize(36);
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* why;
    };
    const Case cases[] = {
        {{}, "not a RIFF/WAVE"},
        {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, "not a RIFF/WAVE"},
        {cut, "past the end"},
        {noData, "no data chunk"},
        {Wav(2, 1, 8000, 4, {0}), "unsupported sample format"},
        {Wav(1, 0, 8000, 16, {0, 0}), "channel count"},
        {Wav(1, 1, 10, 16, {0, 0}), "sample rate"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseWav("x", c.bytes, &why).has_value()) << c.why;
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

TEST(WavFile, LoadsAFolderByFileNameAndSkipsBadFiles) {
    const auto dir = std::filesystem::temp_directory_path() / ("herdhop_wav_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    };
    write("GetCoin.wav", soundgen::EncodeWav16({0.1f, 0.2f}, 8000));
    write("Theme_1.wav", soundgen::EncodeWav16({0.1f}, 8000));
    write("broken.wav", {1, 2, 3});
    write("notes.txt", {1, 2, 3});
    Log log;
    ClipLibrary clips(log);
    EXPECT_EQ(LoadWavFolder(clips, dir, log), 2u);
    EXPECT_EQ(clips.Names(), (std::vector<std::string>{"GetCoin", "Theme_1"}));
    EXPECT_TRUE(log.Contains("broken.wav cannot be read"));
    EXPECT_EQ(LoadWavFolder(clips, dir / "missing", log), 0u);
    EXPECT_TRUE(log.Contains("No sound folder"));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace engine::audio
