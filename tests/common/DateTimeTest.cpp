/*
 * Exercises the date-time and server-clock functions through text, so expected values can be read
 * as calendar dates. Parsing and formatting are first tested as inverses of each other, and the
 * later tests lean on that: they build inputs with ParseDateTime or the helper At and compare
 * results through FormatDateTime. The conversions are then pushed past the ends of the range,
 * where they must saturate, or return nothing in the case of ToSystemClock. The tests share no
 * state and can run in any order.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace common;
using namespace std::chrono;

namespace {
// EXPECT is used because ASSERT cannot appear in a function that returns a value. A rejected date
// therefore marks the test failed and falls back to the minimum, since dereferencing an empty
// optional would be undefined.
DateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    const auto t = MakeDateTime(y, m, d, hh, mm, ss);
    EXPECT_TRUE(t.has_value());
    return t.value_or(MinDateTime());
}
}  // namespace

TEST(DateTime, ValidTextsParseToTheirFields) {
    struct Case {
        const char* text;
        CivilDateTime civil;
    };
    const std::vector<Case> cases = {
        {"2024-02-29 23:05:00", {2024, 2, 29, 23, 5, 0}},
        {"2000-02-29 00:00:00", {2000, 2, 29, 0, 0, 0}},
        {"0001-01-01 00:00:00", {1, 1, 1, 0, 0, 0}},
        {"9999-12-31 23:59:59", {9999, 12, 31, 23, 59, 59}},
        {"1970-01-01 00:00:00", {1970, 1, 1, 0, 0, 0}},
        {"2023-04-30 12:34:56", {2023, 4, 30, 12, 34, 56}},
        {"1969-12-31 23:59:59", {1969, 12, 31, 23, 59, 59}},
    };
    for (const auto& c : cases) {
        const auto t = ParseDateTime(c.text);
        // ASSERT, because the next lines dereference the result.
        ASSERT_TRUE(t) << c.text;
        EXPECT_EQ(ToCivil(*t), c.civil) << c.text;
        // Formatting must give back the exact input, so zero padding is checked too: year 1 has to
        // print as 0001.
        EXPECT_EQ(FormatDateTime(*t), c.text);
    }
    // Pins the epoch itself. The round trips above would still pass if both directions counted
    // from some other day.
    EXPECT_EQ(ParseDateTime("1970-01-01 00:00:00")->time_since_epoch().count(), 0);
}

TEST(DateTime, InvalidTextsAreRejected) {
    for (const char* bad : {
             "",                        // empty
             "2024-02-30 00:00:00",     // Feb 30
             "2023-02-29 00:00:00",     // Feb 29 in a common year
             "1900-02-29 00:00:00",     // century, not a leap year
             "2024-04-31 00:00:00",     // April has 30 days
             "2024-13-01 00:00:00",     // month 13
             "2024-00-10 00:00:00",     // month 0
             "2024-01-00 00:00:00",     // day 0
             "2024-01-32 00:00:00",     // day 32
             "2024-01-01 24:00:00",     // hour 24
             "2024-01-01 23:60:00",     // minute 60
             "2024-01-01 23:59:60",     // no leap seconds
             "0000-01-01 00:00:00",     // year 0
             "2024-01-01 00:00:00Z",    // trailing zone
             "2024-01-01 00:00:00 ",    // trailing space
             " 2024-01-01 00:00:00",    // leading space
             "2024-01-01T00:00:00",     // ISO 'T' separator
             "2024-1-01 00:00:00",      // unpadded month
             "2024-01-01 0:00:00",      // unpadded hour
             "2024/01/01 00:00:00",     // wrong separators
             "2024-01-01 00:00",        // no seconds
             "2024-01-01",              // date only
             "+024-01-01 00:00:00",     // sign in the year
             "2024-01-01 00:00:0x",     // junk digit
             "2024-01-01 00:00:00.5",   // fraction
         }) {
        // The quotes in the message make the empty text and the leading or trailing space visible.
        EXPECT_FALSE(ParseDateTime(bad)) << '"' << bad << '"';
    }
}

TEST(DateTime, MakeDateTimeRejectsOutOfRangeFields) {
    EXPECT_FALSE(MakeDateTime(2024, 2, 30));
    // Year 10000 no longer fits the four-digit year of the text form.
    EXPECT_FALSE(MakeDateTime(10000, 1, 1));
    EXPECT_FALSE(MakeDateTime(2024, 1, 1, -1));
    EXPECT_TRUE(MakeDateTime(2024, 2, 29, 23, 59, 59));
}

TEST(DateTime, FormatParseRoundTripOverManyInstants) {
    // Steps of a prime number of seconds cross days, months, leap days and years.
    DateTime t = At(1999, 12, 25);
    for (int i = 0; i < 2000; ++i) {
        const std::string text = FormatDateTime(t);
        const auto back = ParseDateTime(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, t) << text;
        // The step is 604902 seconds: 7 days, 1 minute and 42 seconds, so the time of day shifts
        // as well as the date. The 2000 steps run from December 1999 into April 2038, past the
        // point where a signed 32-bit count of seconds overflows.
        t += seconds{86413 * 7 + 11};
    }
}

TEST(DateTime, MinimumIsTheStartOfYearOne) {
    EXPECT_EQ(FormatDateTime(MinDateTime()), "0001-01-01 00:00:00");
    EXPECT_EQ(FormatDateTime(MaxDateTime()), "9999-12-31 23:59:59");
    // A value can be moved outside the range by plain arithmetic. Formatting then clamps it to the
    // nearer end, so the text never shows year 0 or a five-digit year.
    EXPECT_EQ(FormatDateTime(MinDateTime() - hours{1}), "0001-01-01 00:00:00");
    EXPECT_EQ(FormatDateTime(MaxDateTime() + hours{1}), "9999-12-31 23:59:59");
}

TEST(ServerClock, IsUtcPlusNineHoursAcrossDayMonthAndYearBoundaries) {
    struct Case {
        const char* utc;
        const char* server;
    };
    // For example, 20:00 on 28 February plus nine hours is 29:00, which is 05:00 on the next day:
    // the 29th in 2024, but 1 March in 2023.
    const std::vector<Case> cases = {
        {"2024-03-10 12:00:00", "2024-03-10 21:00:00"},
        {"2024-03-10 14:59:59", "2024-03-10 23:59:59"},
        {"2024-03-10 15:00:00", "2024-03-11 00:00:00"},  // midnight in the server clock
        {"2024-03-10 23:30:00", "2024-03-11 08:30:00"},
        {"2024-02-28 20:00:00", "2024-02-29 05:00:00"},  // into a leap day
        {"2023-02-28 20:00:00", "2023-03-01 05:00:00"},  // past the end of February
        {"2023-12-31 18:00:00", "2024-01-01 03:00:00"},  // new year
    };
    for (const auto& c : cases) {
        const DateTime utc = *ParseDateTime(c.utc);
        EXPECT_EQ(FormatDateTime(ServerClockFromUtc(utc)), c.server) << c.utc;
        // The way back is checked with the same pair, so the two conversions must be exact
        // inverses within the range.
        EXPECT_EQ(FormatDateTime(UtcFromServerClock(*ParseDateTime(c.server))), c.utc) << c.server;
    }
    EXPECT_EQ(ServerClockFromUtc(At(2024, 1, 1)) - At(2024, 1, 1), kServerClockOffset);
}

TEST(ServerClock, SaturatesAtTheEndsOfTheRange) {
    EXPECT_EQ(ServerClockFromUtc(MaxDateTime()), MaxDateTime());
    // Three hours before the end plus nine is six hours past it, so the result is clamped.
    // Converting such a value back does not restore the original.
    EXPECT_EQ(ServerClockFromUtc(MaxDateTime() - hours{3}), MaxDateTime());
    EXPECT_EQ(UtcFromServerClock(MinDateTime()), MinDateTime());
    // Only the end that would be crossed saturates. Adding nine hours to the minimum stays in
    // range and is an ordinary shift.
    EXPECT_EQ(FormatDateTime(ServerClockFromUtc(MinDateTime())), "0001-01-01 09:00:00");
}

TEST(DateTime, SystemTimeDropsFractionsTowardThePast) {
    // 8999 milliseconds are 8.999 seconds, which must become 8, not 9.
    const auto tp = sys_days{year{2024} / 5 / 6} + hours{7} + milliseconds{8999};
    EXPECT_EQ(FormatDateTime(DateTimeFromSystem(tp)), "2024-05-06 07:00:08");
    // This is half a second before the epoch, -0.5 s. Rounding toward zero would give 1970-01-01
    // 00:00:00; rounding down gives -1, the last second of 1969.
    const auto before = sys_days{year{1969} / 12 / 31} + hours{23} + minutes{59} + milliseconds{59500};
    EXPECT_EQ(FormatDateTime(DateTimeFromSystem(before)), "1969-12-31 23:59:59");
}

TEST(DateTime, StoredSecondsAreClampedIntoTheRangeSoLaterArithmeticStaysDefined) {
    // With the extreme 64-bit values, even adding the server clock offset would overflow a signed
    // integer, which is undefined behaviour. Clamping on entry prevents that.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01 00:00:00"},
        {-1, "1969-12-31 23:59:59"},
        {253402300799, "9999-12-31 23:59:59"},  // the largest value the text form has
        {253402300800, "9999-12-31 23:59:59"},
        {max, "9999-12-31 23:59:59"},
        {min, "0001-01-01 00:00:00"},
        {-62135596801, "0001-01-01 00:00:00"},
    };
    for (const auto& c : cases) {
        const DateTime t = DateTimeFromSeconds(c.seconds);
        EXPECT_EQ(FormatDateTime(t), c.text) << c.seconds;
        // The text alone cannot prove the clamping, because FormatDateTime clamps too. These two
        // checks look at the value itself.
        EXPECT_GE(t, MinDateTime());
        EXPECT_LE(t, MaxDateTime());
    }
}

TEST(DateTime, OnlyTimesTheSystemClockCanHoldConvertToIt) {
    struct Case {
        const char* text;
        bool fits;
    };
    // A system clock counting 64-bit nanoseconds from 1970 reaches from September 1677 to April
    // 2262. The accepted range is the whole years inside it, 1678 to 2261, and the cases sit one
    // second either side of both limits.
    const Case cases[] = {
        {"9999-12-31 23:59:59", false}, {"0001-01-01 00:00:00", false}, {"2262-04-12 00:00:00", false},
        {"2262-01-01 00:00:00", false}, {"1677-12-31 23:59:59", false}, {"2261-12-31 23:59:59", true},
        {"1678-01-01 00:00:00", true},  {"2026-12-25 01:00:00", true},  {"1970-01-01 00:00:00", true},
    };
    for (const auto& c : cases) {
        const auto t = ParseDateTime(c.text);
        ASSERT_TRUE(t) << c.text;
        const auto tp = ToSystemClock(*t);
        EXPECT_EQ(tp.has_value(), c.fits) << c.text;
        // A time that does not fit yields no value, so only the convertible ones are taken back to
        // text.
        if (tp) {
            EXPECT_EQ(FormatDateTime(DateTimeFromSystem(*tp)), c.text);
        }
    }
}
