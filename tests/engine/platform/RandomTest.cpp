/*
 * Checks the engine's random numbers against std::mt19937 and against the rules its ranges
 * promise. Two tests step a reference engine with the same seed alongside the generator, so they
 * pin the mapping and also that a call uses exactly one draw. The others check the range ends,
 * evenness, reseeding and points in the unit ball. Seeds are fixed, so the statistical checks give
 * the same result on each run.
 */
#include "engine/platform/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace engine {
namespace {

TEST(Random, TheGeneratorIsTheStandardMersenneTwister) {
    // The standard fixes the 10000th output of a default-seeded mt19937.
    Random r(5489u);
    std::uint32_t v = 0;
    for (int i = 0; i < 10000; ++i) v = r.NextUInt();
    EXPECT_EQ(v, 4123659995u);
}

TEST(Random, ValueMapsTheTop24BitsOntoZeroToOne) {
    Random r(7);
    std::mt19937 reference(7);
    for (int i = 0; i < 1000; ++i) {
        // Dropping 8 bits leaves k in 0..16777215 (2^24 - 1). Dividing by that same maximum makes
        // both 0 and 1 reachable: k = 16777215 gives exactly 1.
        const auto k = static_cast<std::uint32_t>(reference()) >> 8;
        EXPECT_EQ(r.Value(), static_cast<float>(k / 16777215.0));
    }
}

TEST(Random, IntegerRangeTakesEveryValueAlikeFromOneDraw) {
    // For a span that divides 2^32 no draw is rejected, so each value is draw % span.
    Random r(11);
    std::mt19937 reference(11);
    for (int i = 0; i < 1000; ++i) {
        // The modulo must be unsigned, before the cast to int. A draw of 21 gives 21 % 16 = 5, so
        // -3. An extra draw inside Range() would put the two streams out of step.
        EXPECT_EQ(r.Range(-8, 8), -8 + static_cast<int>(static_cast<std::uint32_t>(reference()) % 16u));
    }
}

TEST(Random, TheSameSeedGivesTheSameDraws) {
    // The kinds of draw are mixed so that a change in how many draws one of them takes shifts the
    // ones after it. A double holds these ints and floats exactly, so comparing the vectors is
    // exact.
    auto draws = [](std::uint32_t seed) {
        Random r(seed);
        std::vector<double> out;
        for (int i = 0; i < 200; ++i) {
            out.push_back(r.Range(0, 1000));
            out.push_back(r.Range(-2.5f, 7.0f));
            out.push_back(r.Value());
            const auto p = r.InsideUnitSphere();
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    };
    EXPECT_EQ(draws(42), draws(42));
    EXPECT_NE(draws(42), draws(43));

    Random r(42);
    const int first = r.Range(0, 1 << 30);
    r.Range(0, 1 << 30);
    r.Seed(42);
    EXPECT_EQ(r.Range(0, 1 << 30), first);
}

TEST(Random, IntegerRangeExcludesTheMaximum) {
    struct Case {
        int min, max;
    };
    const Case cases[] = {{0, 2}, {-3, 4}, {10, 11}, {0, 7}};
    Random r(1);
    for (const auto& c : cases) {
        std::vector<int> seen(static_cast<std::size_t>(c.max - c.min), 0);
        for (int i = 0; i < 2000; ++i) {
            const int v = r.Range(c.min, c.max);
            // ASSERT, because a value outside the range would index outside `seen` below.
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            ++seen[static_cast<std::size_t>(v - c.min)];
        }
        for (int count : seen) EXPECT_GT(count, 0) << c.min << ".." << c.max;
    }
}

TEST(Random, IntegerRangeIsMinWhenMaxIsNotAbove) {
    Random r(3);
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 4), 5);
    // The first argument is the answer, not the smaller one: (-1, -9) gives -1.
    EXPECT_EQ(r.Range(-1, -9), -1);
}

TEST(Random, IntegerRangeIsEvenAcrossBuckets) {
    Random r(99);
    std::array<int, 3> counts{};
    const int n = 30000;
    for (int i = 0; i < n; ++i) ++counts[static_cast<std::size_t>(r.Range(0, 3))];
    // The expected count is 10000 and the tolerance 10000 / 20 = 500, so 9500 to 10500 passes.
    for (int c : counts) EXPECT_NEAR(c, n / 3, n / 3 / 20);  // within 5 %
}

TEST(Random, IntegerRangeCoversTheWholeIntSpan) {
    Random r(5);
    bool negative = false, positive = false;
    for (int i = 0; i < 100; ++i) {
        // This span is 2^32 - 1, which does not fit in an int, so max - min cannot be worked out
        // in signed arithmetic.
        const int v = r.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        ASSERT_LT(v, std::numeric_limits<int>::max());
        negative |= v < 0;
        positive |= v > 0;
    }
    EXPECT_TRUE(negative);
    EXPECT_TRUE(positive);
}

TEST(Random, ValueAndFloatRangeReachBothEnds) {
    // Seed 79 is one whose stream holds, within its first million draws, a draw that Value() maps
    // to exactly 0 and one it maps to exactly 1. The same draws fed to Range() must give exactly
    // its minimum and its maximum.
    const std::uint32_t seed = 79;
    Random r(seed);
    long zeroAt = -1, oneAt = -1;
    for (long i = 0; i < 1'000'000 && (zeroAt < 0 || oneAt < 0); ++i) {
        const float v = r.Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        if (v == 0.0f && zeroAt < 0) zeroAt = i;
        if (v == 1.0f && oneAt < 0) oneAt = i;
    }
    ASSERT_GE(zeroAt, 0);
    ASSERT_GE(oneAt, 0);
    auto rangeAt = [&](long index, float min, float max) {
        Random again(seed);
        // Skipping `index` raw draws leaves the wanted one next. This holds only while Value()
        // takes one draw per call.
        for (long i = 0; i < index; ++i) again.NextUInt();
        return again.Range(min, max);
    };
    EXPECT_EQ(rangeAt(zeroAt, -3.7f, 12.1f), -3.7f);
    EXPECT_EQ(rangeAt(oneAt, -3.7f, 12.1f), 12.1f);
    EXPECT_EQ(rangeAt(oneAt, 0.1f, 1e30f), 1e30f);
    EXPECT_EQ(rangeAt(zeroAt, 5.0f, -5.0f), 5.0f);  // reversed ends: still between them
}

TEST(Random, FloatRangeStaysBetweenItsEnds) {
    Random r(8);
    EXPECT_EQ(r.Range(2.5f, 2.5f), 2.5f);
    for (int i = 0; i < 10000; ++i) {
        const float a = r.Range(-1.0f, 1.0f);
        ASSERT_GE(a, -1.0f);
        ASSERT_LE(a, 1.0f);
        const float b = r.Range(3.0f, -3.0f);
        ASSERT_GE(b, -3.0f);
        ASSERT_LE(b, 3.0f);
    }
}

TEST(Random, InsideUnitSphereFillsTheBall) {
    Random r(17);
    double sx = 0, sy = 0, sz = 0;
    int outerShell = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const glm::vec3 p = r.InsideUnitSphere();
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        ASSERT_LE(len, 1.0f);
        sx += p.x;
        sy += p.y;
        sz += p.z;
        if (len > 0.5f) ++outerShell;
    }
    // A coordinate of a uniform point in the ball has a standard deviation of about 0.45, so the
    // mean of 20000 has about 0.003 and 0.02 leaves ample room.
    EXPECT_NEAR(sx / n, 0.0, 0.02);
    EXPECT_NEAR(sy / n, 0.0, 0.02);
    EXPECT_NEAR(sz / n, 0.0, 0.02);
    // Uniform in volume: 7/8 of the points lie beyond half the radius.
    EXPECT_NEAR(static_cast<double>(outerShell) / n, 0.875, 0.01);
}

}  // namespace
}  // namespace engine
