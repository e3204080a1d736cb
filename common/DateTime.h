// The one date-time text format shared by the game and the server, and the server clock rule.
//
// Text form: "yyyy-MM-dd HH:mm:ss" (24-hour clock, no zone), for example "2024-02-29 23:05:00".
// A date-time carries no zone of its own: a value is either device UTC or server clock time, and the
// code that holds it knows which. The server clock runs 9 hours ahead of UTC.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Seconds since 1970-01-01 00:00:00 in the proleptic Gregorian calendar; which clock it counts in
// (UTC or server clock) is up to the holder.
using DateTime = std::chrono::sys_seconds;

// The range of the text form: 0001-01-01 00:00:00 to 9999-12-31 23:59:59. The minimum stands for
// "never" (an empty quest slot's dates, a buff that never ran).
DateTime MinDateTime();
DateTime MaxDateTime();

// Offset of the server clock from UTC.
inline constexpr std::chrono::hours kServerClockOffset{9};

// Server clock time for a UTC time, and back. The only place where the offset is applied; the result
// saturates at MinDateTime()/MaxDateTime().
DateTime ServerClockFromUtc(DateTime utc);
DateTime UtcFromServerClock(DateTime serverClock);

// Builds a date-time from calendar fields; nullopt when a field is out of range (month 1-12, day within
// the month, hour 0-23, minute and second 0-59, year 1-9999).
std::optional<DateTime> MakeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                     int second = 0);

struct CivilDateTime {
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const CivilDateTime&) const = default;
};
CivilDateTime ToCivil(DateTime t);

// Parses exactly "yyyy-MM-dd HH:mm:ss": 19 characters, every field zero-padded, nothing before or
// after; rejects out-of-range fields and dates that do not exist (Feb 30, Feb 29 of a common year).
std::optional<DateTime> ParseDateTime(std::string_view text);

// Formats as "yyyy-MM-dd HH:mm:ss"; a time outside the range is formatted as the nearest bound.
std::string FormatDateTime(DateTime t);

// The whole seconds of a system clock time (fractions dropped toward the past).
DateTime DateTimeFromSystem(std::chrono::system_clock::time_point tp);

// A date-time stored as seconds since 1970 (a database column): clamped into the range above, so
// that arithmetic on it afterwards cannot overflow, whatever the column held.
DateTime DateTimeFromSeconds(std::int64_t seconds);

// The part of the range that a system clock time point holds (it counts nanoseconds, from 1677 to
// 2262): 1678-01-01 00:00:00 to 2261-12-31 23:59:59.
DateTime MinSystemClockDateTime();
DateTime MaxSystemClockDateTime();
// The system clock time point of a date-time; nullopt outside that part, where the conversion would
// overflow.
std::optional<std::chrono::system_clock::time_point> ToSystemClock(DateTime t);

}  // namespace common
