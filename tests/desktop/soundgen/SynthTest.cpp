/*
 * Renders small recipes to float samples and measures them by loudest value and by sign changes,
 * so a test states how loud or how high a stretch of sound is instead of comparing stored
 * waveforms. One parses the text, Render turns the recipe into samples at the given rate, and Peak
 * and ZeroCrossings look at a window of them. Windows are sample indices, that is seconds times
 * the rate. The last test checks the bytes of an encoded WAV.
 */
#include "apps/soundgen/Synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace soundgen {
namespace {

// A failed parse gives an empty Recipe, so the test runs on but is already marked failed.
Recipe One(std::string_view text) {
    std::vector<RecipeError> errors;
    auto recipes = ParseRecipes(text, "t", errors);
    for (const auto& e : errors) ADD_FAILURE() << e.ToString();
    return recipes.empty() ? Recipe{} : recipes[0];
}

// The end is cut to the size of s, so the default means "to the end". A window with no samples in
// it gives 0.
float Peak(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(s[i]));
    return p;
}

// Here `to` is not cut to the size, so it must not exceed s.size(). A zero sample counts as
// positive, so passing through exactly 0 is one crossing and not two.
int ZeroCrossings(const std::vector<float>& s, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++n;
    }
    return n;
}

TEST(Synth, LengthAndPeakFollowTheRecipe) {
    const Recipe r = One("sound A\n length 0.5\n peak 0.6\n tone freq=440 len=0.2 vol=0.1\nend\n");
    const auto s = Render(r, 8000);
    EXPECT_EQ(s.size(), 4000u);
    // The loudest sample comes out at the recipe's peak, although the tone itself has vol=0.1.
    EXPECT_NEAR(Peak(s), 0.6f, 1e-4f);
    EXPECT_EQ(Peak(s, 2400), 0.0f);  // nothing after the tone and its release
}

TEST(Synth, ASineHasItsFrequency) {
    const Recipe r = One("sound A\n tone wave=sine freq=500 len=1 attack=0.001 release=0.01\nend\n");
    const auto s = Render(r, 20000);
    // 500 Hz: 1000 sign changes a second; count over the steady middle half-second
    EXPECT_NEAR(ZeroCrossings(s, 5000, 15000), 500, 2);
}

TEST(Synth, ASweepRisesInPitch) {
    const Recipe r = One("sound A\n tone wave=sine freq=200:800 len=1 attack=0.001 release=0.01\nend\n");
    const auto s = Render(r, 20000);
    const int early = ZeroCrossings(s, 0, 2000);
    const int late = ZeroCrossings(s, 18000, 20000);
    // Each window is 0.1 s long and the pitch keeps moving inside it, so the ratio stays below
    // 800/200 = 4; the test asks for 3.
    EXPECT_GT(late, 3 * early);
}

TEST(Synth, SameRecipeSameSamplesAndSeedsChangeNoise) {
    const Recipe a = One("sound A\n tone wave=noise freq=4000 len=0.2 seed=7\nend\n");
    const Recipe b = One("sound A\n tone wave=noise freq=4000 len=0.2 seed=8\nend\n");
    EXPECT_EQ(Render(a, 8000), Render(a, 8000));
    EXPECT_NE(Render(a, 8000), Render(b, 8000));
}

TEST(Synth, ALoopWrapsItsTailsToTheStart) {
    const char* text = "sound A\n length 1\n %s\n tone freq=300 start=0.9 len=0.3 release=0.01\nend\n";
    char looped[200], cut[200];
    std::snprintf(looped, sizeof looped, text, "loop");
    // The "%s" line holds either "loop" or a harmless peak line, so both texts keep the same shape
    // and the same tone.
    std::snprintf(cut, sizeof cut, text, "peak 0.8");
    const auto wrapped = Render(One(looped), 1000);
    const auto plain = Render(One(cut), 1000);
    ASSERT_EQ(wrapped.size(), 1000u);
    EXPECT_GT(Peak(wrapped, 0, 150), 0.3f);  // the tone's last 0.2 s sound at the start
    // The tone starts at sample 900, so silence before 850 shows that nothing was wrapped round.
    EXPECT_EQ(Peak(plain, 0, 850), 0.0f);
    EXPECT_EQ(plain.back(), 0.0f);  // a cut end fades to silence
}

TEST(Synth, AShortTrackRepeatsToFillTheClip) {
    const Recipe r = One("music A\n tempo 60\n length 4\n track notes=\"C4 r\" release=0.01\nend\n");
    const auto s = Render(r, 1000);
    ASSERT_EQ(s.size(), 4000u);
    // Two beats at tempo 60 make a 2 s track, so its second pass starts at sample 2000. Both
    // windows keep 100 samples away from the note's edges, clear of attack and release.
    EXPECT_GT(Peak(s, 2100, 2900), 0.3f);  // the note again in the third second
    EXPECT_LT(Peak(s, 1100, 1900), 1e-3f);  // the rest
}

TEST(Synth, WavHeaderAndSamples) {
    const auto wav = EncodeWav16({0.0f, 1.0f, -1.0f, 2.0f}, 22050);
    ASSERT_EQ(wav.size(), 44u + 8u);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    // Samples are stored low byte first; the cast to 16 bits brings the sign back.
    auto s16 = [&](std::size_t i) { return static_cast<std::int16_t>(wav[44 + 2 * i] | (wav[45 + 2 * i] << 8)); };
    EXPECT_EQ(s16(0), 0);
    EXPECT_EQ(s16(1), 32767);
    // Full scale is 32767 both ways, so -1 does not become -32768.
    EXPECT_EQ(s16(2), -32767);
    EXPECT_EQ(s16(3), 32767);  // clamped
}

}  // namespace
}  // namespace soundgen
