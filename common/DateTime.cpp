/*
 * Keeps date-times as whole seconds and converts them to and from calendar fields, text, the
 * server clock and the system clock. Parsing reads digits and leaves validation to MakeDateTime,
 * while formatting goes through ToCivil. Values outside years 1 to 9999 are pulled to the nearest
 * bound by the conversions that clamp, whereas building from fields, parsing and ToSystemClock
 * return nullopt instead.
 */
#include "common/DateTime.h"

#include <cstdio>

namespace common {

using namespace std::chrono;

namespace {

// Does no validation, so it is meant for literal dates known to exist; MakeDateTime is the checked
// counterpart.
constexpr DateTime FromFields(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

const DateTime kMin = FromFields(1, 1, 1, 0, 0, 0);
const DateTime kMax = FromFields(9999, 12, 31, 23, 59, 59);

DateTime Clamp(DateTime t) { return t < kMin ? kMin : (t > kMax ? kMax : t); }

// Reads `count` ASCII digits at `pos`; -1 when any is not a digit.
int Digits(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

DateTime MinDateTime() { return kMin; }
DateTime MaxDateTime() { return kMax; }

// For example, 9999-12-31 15:00:00 UTC is past kMax minus 9 hours (14:59:59), so the result is
// kMax.
DateTime ServerClockFromUtc(DateTime utc) {
    // Saturate before adding so that the arithmetic itself stays in range.
    if (utc >= kMax - kServerClockOffset) return kMax;
    return Clamp(utc + kServerClockOffset);
}

DateTime UtcFromServerClock(DateTime serverClock) {
    // The mirror of the check above: any server time up to 0001-01-01 09:00:00 maps to kMin, since
    // subtracting 9 hours would leave the range.
    if (serverClock <= kMin + kServerClockOffset) return kMin;
    return Clamp(serverClock - kServerClockOffset);
}

std::optional<DateTime> MakeDateTime(int y, int m, int d, int hh, int mm, int ss) {
    // Ranges are checked on the plain ints first, because the conversion to unsigned below would
    // turn a negative month or day into a large number.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    if (hh < 0 || hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 59) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // Catches days that pass the 1 to 31 check but are missing from the month, such as April 31 or
    // February 29 of 2023.
    if (!ymd.ok()) return std::nullopt;
    return sys_days{ymd} + hours{hh} + minutes{mm} + seconds{ss};
}

CivilDateTime ToCivil(DateTime t) {
    t = Clamp(t);
    // floor rounds toward the past, so the time of day is never negative. One second before 1970
    // becomes day -1 plus 86399 seconds, which is 1969-12-31 23:59:59.
    const sys_days dayPoint = floor<days>(t);
    const year_month_day ymd{dayPoint};
    const hh_mm_ss<seconds> tod{t - dayPoint};
    CivilDateTime c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    c.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    c.hour = static_cast<int>(tod.hours().count());
    c.minute = static_cast<int>(tod.minutes().count());
    c.second = static_cast<int>(tod.seconds().count());
    return c;
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
    // yyyy-MM-dd HH:mm:ss
    // 0123456789012345678
    if (text.size() != 19) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const int y = Digits(text, 0, 4);
    const int m = Digits(text, 5, 2);
    const int d = Digits(text, 8, 2);
    const int hh = Digits(text, 11, 2);
    const int mm = Digits(text, 14, 2);
    const int ss = Digits(text, 17, 2);
    if (y < 0 || m < 0 || d < 0 || hh < 0 || mm < 0 || ss < 0) return std::nullopt;
    return MakeDateTime(y, m, d, hh, mm, ss);
}

std::string FormatDateTime(DateTime t) {
    const CivilDateTime c = ToCivil(t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    return buffer;
}

// floor rather than a truncating cast: half a second before 1970 becomes -1, not 0.
DateTime DateTimeFromSystem(system_clock::time_point tp) { return Clamp(floor<seconds>(tp)); }

DateTime DateTimeFromSeconds(std::int64_t s) {
    const std::int64_t lo = kMin.time_since_epoch().count();
    const std::int64_t hi = kMax.time_since_epoch().count();
    return DateTime(seconds(s < lo ? lo : (s > hi ? hi : s)));
}

namespace {
// Whole years just inside what a 64-bit nanosecond count can hold. They are constexpr so that the
// assertions below can use them.
constexpr DateTime kSystemMin = FromFields(1678, 1, 1, 0, 0, 0);
constexpr DateTime kSystemMax = FromFields(2261, 12, 31, 23, 59, 59);
// Checked against the clock's own limits, so a clock of another resolution cannot make them wrong.
static_assert(system_clock::period::num == 1);
// The clock's limit is divided down to seconds, because multiplying the bound up to clock ticks
// could overflow in the check itself.
static_assert(kSystemMax.time_since_epoch().count() <= system_clock::duration::max().count() / system_clock::period::den);
static_assert(kSystemMin.time_since_epoch().count() >= system_clock::duration::min().count() / system_clock::period::den);
}  // namespace

DateTime MinSystemClockDateTime() { return kSystemMin; }
DateTime MaxSystemClockDateTime() { return kSystemMax; }

std::optional<system_clock::time_point> ToSystemClock(DateTime t) {
    // Must come before the cast, which multiplies seconds up to clock ticks.
    if (t < kSystemMin || t > kSystemMax) return std::nullopt;
    return system_clock::time_point(duration_cast<system_clock::duration>(t.time_since_epoch()));
}

}  // namespace common
