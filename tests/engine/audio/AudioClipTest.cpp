/*
 * Checks how a clip gets its length and sample values, and which clips a ClipLibrary takes in. The
 * factories build clips from float samples, from 16-bit samples or from a bare length; Validate
 * answers with an empty string for a good clip. Register refuses a bad one with a null pointer and
 * a line in the Log, so the library tests look at the log as well as at the result.
 */
#include "engine/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Log.h"

namespace engine {
namespace {

TEST(AudioClip, LengthComesFromTheSamples) {
    const AudioClip mono = AudioClip::FromFloat("beep", 100, 1, std::vector<float>(50, 0.25f));
    EXPECT_EQ(mono.format(), SampleFormat::Float32);
    EXPECT_EQ(mono.frameCount(), 50u);
    // 50 frames at 100 a second.
    EXPECT_DOUBLE_EQ(mono.length, 0.5);
    EXPECT_EQ(mono.Validate(), "");

    const AudioClip stereo = AudioClip::FromInt16("pop", 1000, 2, {16384, -32768, 0, 32767});
    EXPECT_EQ(stereo.format(), SampleFormat::Int16);
    // Four interleaved samples over two channels are two frames, which last 2/1000 s.
    EXPECT_EQ(stereo.frameCount(), 2u);
    EXPECT_DOUBLE_EQ(stereo.length, 0.002);
    // 16-bit samples are divided by 32768: 16384 gives 0.5 and -32768 exactly -1.
    EXPECT_FLOAT_EQ(stereo.Sample(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(stereo.Sample(0, 1), -1.0f);
    EXPECT_FLOAT_EQ(stereo.Sample(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(stereo.Sample(2, 0), 0.0f);  // past the end
    EXPECT_FLOAT_EQ(stereo.Sample(0, 2), 0.0f);  // no such channel

    const AudioClip silent = AudioClip::Silent("wind", 3.0);
    EXPECT_EQ(silent.format(), SampleFormat::None);
    EXPECT_EQ(silent.Validate(), "");
}

TEST(ClipLibrary, RegistersFindsAndReplacesByName) {
    Log log;
    ClipLibrary lib(log);
    auto first = lib.Register(AudioClip::Silent("Jump", 0.4));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lib.Find("Jump"), first);
    auto second = lib.Register(AudioClip::Silent("Jump", 0.6));
    EXPECT_EQ(lib.Find("Jump"), second);
    EXPECT_DOUBLE_EQ(first->length, 0.4);  // holders of the old clip keep it
    lib.Register(AudioClip::Silent("Coin", 0.2));
    // Names come sorted, not in the order of registration: Jump was first in.
    EXPECT_EQ(lib.Names(), (std::vector<std::string>{"Coin", "Jump"}));
    EXPECT_TRUE(lib.Has("Coin"));
    EXPECT_TRUE(log.Lines().empty());

    EXPECT_FALSE(lib.Has("Fever"));
    EXPECT_TRUE(log.Lines().empty());  // Has is a quiet question
    EXPECT_EQ(lib.Find("Fever"), nullptr);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Audio clip not found: 'Fever'");
    EXPECT_EQ(log.Levels()[0], LogLevel::Warning);
}

TEST(ClipLibrary, RefusesClipsItCannotPlay) {
    // Sets the length by hand after the factory has run. The clip with rate 0 needs this to get
    // past the length check and be refused for its rate; the clip "long" needs it to disagree with
    // its samples.
    auto withLength = [](AudioClip c, double len) {
        c.length = len;
        return c;
    };
    AudioClip twoFormats = AudioClip::FromFloat("x", 10, 1, {0.0f});
    twoFormats.int16Samples = {1};
    // Each text must appear in the logged line. Seven samples do not divide over two channels, and
    // 50 frames at 100 a second last 0.5 s, not the 2.0 s claimed.
    const std::vector<std::pair<AudioClip, std::string>> cases{
        {AudioClip::Silent("", 1.0), "no name"},
        {AudioClip::Silent("zero", 0.0), "length"},
        {AudioClip::Silent("nan", std::numeric_limits<double>::quiet_NaN()), "length"},
        {AudioClip::FromFloat("surround", 100, 6, std::vector<float>(60)), "channels"},
        {withLength(AudioClip::FromFloat("rate", 0, 1, std::vector<float>(10)), 0.1), "sample rate"},
        {AudioClip::FromInt16("odd", 100, 2, std::vector<std::int16_t>(7)), "whole number"},
        {withLength(AudioClip::FromFloat("long", 100, 1, std::vector<float>(50)), 2.0), "does not match"},
        {twoFormats, "two formats"},
    };
    for (const auto& [clip, why] : cases) {
        // A new log and library for each case, so exactly one line and no clips can be expected.
        Log log;
        ClipLibrary lib(log);
        EXPECT_EQ(lib.Register(clip), nullptr) << why;
        EXPECT_EQ(lib.size(), 0u);
        ASSERT_EQ(log.Lines().size(), 1u) << why;
        EXPECT_NE(log.Lines()[0].find(why), std::string::npos) << log.Lines()[0];
        EXPECT_EQ(log.Levels()[0], LogLevel::Error);
    }
}

}  // namespace
}  // namespace engine
