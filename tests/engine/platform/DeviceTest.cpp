/*
 * Pins down how Device tells the time, identifies itself and reports the network. Time tests
 * mostly switch the device to a simulated clock, move it with AdvanceSimulated and compare UtcNow
 * and LocalNow exactly, which a running clock would not allow. The UTC offset comes either from
 * SetUtcOffset or from the machine's zone, which ScopedTimeZone replaces through the process-wide
 * TZ variable. Identifier tests cover the random default, a value set by hand, and a value that
 * LoadOrStoreUniqueIdentifier reads from or writes to Prefs in a temporary folder.
 */
#include "engine/platform/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <algorithm>
#include <array>
#include <regex>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Prefs.h"
#include "tests/support/TestDir.h"

namespace engine {
namespace {

using namespace std::chrono;
using herdhop_test::TestDir;

// 2024-03-05 12:34:56 UTC
const Device::TimePoint kStart = sys_days{year{2024} / 3 / 5} + hours{12} + minutes{34} + seconds{56};

TEST(Device, SimulatedClockStandsStillUntilAdvanced) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    EXPECT_TRUE(device.IsSimulated());
    EXPECT_EQ(device.UtcNow(), kStart);
    EXPECT_EQ(device.UtcNow(), kStart);
    device.AdvanceSimulated(0.5);
    EXPECT_EQ(device.UtcNow(), kStart + milliseconds{500});
}

// A sixtieth of a second is not a whole number of clock ticks, so cutting each step down to ticks
// would lose time. In whole milliseconds, for instance, 60 steps of 16 ms give 960 ms instead of
// 1000.
TEST(Device, FrameStepsOfASixtiethAddUpExactly) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    for (int i = 0; i < 60; ++i) device.AdvanceSimulated(1.0 / 60.0);
    EXPECT_EQ(device.UtcNow(), kStart + seconds{1});
    // One hour is 60 * 60 * 60 = 216000 steps; the 60 already taken are subtracted, so rounding
    // error has 215940 more steps to build up in.
    for (int i = 0; i < 60 * 60 * 60 - 60; ++i) device.AdvanceSimulated(1.0 / 60.0);
    EXPECT_EQ(device.UtcNow(), kStart + hours{1});
    for (int i = 0; i < 30; ++i) device.AdvanceSimulated(1.0 / 30.0);
    EXPECT_EQ(device.UtcNow(), kStart + hours{1} + seconds{1});
}

TEST(Device, SimulatedClockIgnoresStepsBackwardsOrNotANumber) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    device.AdvanceSimulated(-1.0);
    // NaN compares false with everything, so a plain "less than zero" check would let it through;
    // infinity passes such a check too and has no tick count to convert to.
    device.AdvanceSimulated(std::numeric_limits<double>::quiet_NaN());
    device.AdvanceSimulated(std::numeric_limits<double>::infinity());
    EXPECT_EQ(device.UtcNow(), kStart);
}

TEST(Device, RestartingTheSimulatedClockStartsOverAndTheRealClockIgnoresSteps) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    device.AdvanceSimulated(10.0);
    // The second start drops the 10 seconds already added: the result is kStart + 2 h, not 2 h and
    // 10 s.
    device.UseSimulatedClock(kStart + hours{2});
    EXPECT_EQ(device.UtcNow(), kStart + hours{2});

    device.UseRealClock();
    EXPECT_FALSE(device.IsSimulated());
    // Two readings of the system clock bracket the device's own. Had the 3600 s step been applied,
    // now would lie an hour past after.
    const auto before = system_clock::now();
    device.AdvanceSimulated(3600.0);
    const auto now = device.UtcNow();
    const auto after = system_clock::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

TEST(Device, LocalTimeIsUtcPlusTheOffset) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    device.SetUtcOffset(hours{9});
    EXPECT_EQ(device.LocalNow(), kStart + hours{9});
    // A negative offset with a half hour shows that neither the sign nor the minutes are lost.
    device.SetUtcOffset(-hours{3} - minutes{30});
    EXPECT_EQ(device.LocalNow() - device.UtcNow(), -hours{3} - minutes{30});
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may not survive a change to the environment.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // A variable that was not set is removed again rather than left empty, since the two can mean
    // different zones. tzset makes the C library take up the restored value.
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set before the test.
    std::optional<std::string> old_;
};

TEST(Device, ByDefaultLocalTimeFollowsTheMachineZoneAtThatInstant) {
    // A zone with summer time: UTC-5 in winter, UTC-4 in summer.
    ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
    // The same noon UTC is tried on both sides of the change to summer time. An offset looked up
    // once and kept would get one of the two wrong.
    Log log;
    Device device(log);
    const auto winter = sys_days{year{2024} / 1 / 15} + hours{12};
    const auto summer = sys_days{year{2024} / 7 / 15} + hours{12};
    device.UseSimulatedClock(winter);
    EXPECT_EQ(device.LocalNow(), winter - hours{5});
    device.UseSimulatedClock(summer);
    EXPECT_EQ(device.LocalNow(), summer - hours{4});

    // A fixed offset overrides the zone until UseMachineUtcOffset hands control back to it; then
    // the July instant gives -4 h again.
    device.SetUtcOffset(hours{9});
    EXPECT_EQ(device.LocalNow(), summer + hours{9});
    device.UseMachineUtcOffset();
    EXPECT_EQ(device.UtcOffsetAt(summer), -hours{4});
}

TEST(Device, DefaultIdentifierIs128RandomBits) {
    Log log;
    const std::regex hex128("[0-9a-f]{32}");
    // Every bit varies: over 64 identifiers each of the 128 bits is seen both set and clear.
    std::vector<std::string> ids;
    // Counts, for each bit position, how many of the 64 identifiers have it set.
    std::array<int, 128> set{};
    for (int i = 0; i < 64; ++i) {
        Device d(log);
        const std::string& id = d.UniqueIdentifier();
        ASSERT_TRUE(std::regex_match(id, hex128)) << id;
        for (int bit = 0; bit < 128; ++bit) {
            // Bit 0 is the top bit of the first hex digit. Bit 5, for example, is in digit 5 / 4 =
            // 1 and is shifted down by 3 - 5 % 4 = 2, so a digit of 4 (binary 0100) counts as set.
            const int nibble = std::stoi(id.substr(static_cast<std::size_t>(bit / 4), 1), nullptr, 16);
            set[static_cast<std::size_t>(bit)] += (nibble >> (3 - bit % 4)) & 1;
        }
        ids.push_back(id);
    }
    for (int bit = 0; bit < 128; ++bit) {
        // With fair random bits, the chance that some position is the same in all 64 identifiers
        // is about 128 * 2 / 2^64, too small to make the test flaky.
        EXPECT_GT(set[static_cast<std::size_t>(bit)], 0) << "bit " << bit << " never set";
        EXPECT_LT(set[static_cast<std::size_t>(bit)], 64) << "bit " << bit << " always set";
    }
    // unique only drops equal neighbours, so the list has to be sorted first for duplicates to be
    // found.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
}

TEST(Device, AnIdentifierStoredByAnOlderVersionStaysInUse) {
    TestDir dir;
    Log log;
    Prefs prefs(log, dir / "prefs.json");
    // A dashed UUID does not match the 32 hex digits of the default form; a stored value is taken
    // as it is, not checked against that form.
    const std::string uuid = "3f2b8c1e-9d4a-4e6b-8a1f-2c3d4e5f6a7b";
    prefs.SetString("device_id", uuid);
    Device device(log);
    device.LoadOrStoreUniqueIdentifier(prefs, "device_id");
    EXPECT_EQ(device.UniqueIdentifier(), uuid);
}

TEST(Device, IdentifierCanBeSetButNotEmptied) {
    Log log;
    Device device(log);
    EXPECT_TRUE(device.SetUniqueIdentifier("device-123"));
    EXPECT_EQ(device.UniqueIdentifier(), "device-123");
    EXPECT_FALSE(device.SetUniqueIdentifier(""));
    EXPECT_EQ(device.UniqueIdentifier(), "device-123");
    EXPECT_TRUE(log.Contains("empty unique identifier"));
}

TEST(Device, IdentifierIsKeptInPrefsAcrossRestarts) {
    TestDir dir;
    const auto file = dir / "prefs.json";
    Log log;
    std::string first;
    {
        Prefs prefs(log, file);
        Device device(log);
        device.LoadOrStoreUniqueIdentifier(prefs, "device_id");
        first = device.UniqueIdentifier();
        EXPECT_EQ(prefs.GetString("device_id"), first);
    }
    Prefs prefs(log, file);  // saved without an explicit Save by the caller
    Device device(log);
    // The new device starts with a random identifier of its own, so the equality below can only
    // come from the stored value.
    ASSERT_NE(device.UniqueIdentifier(), first);
    device.LoadOrStoreUniqueIdentifier(prefs, "device_id");
    EXPECT_EQ(device.UniqueIdentifier(), first);
}

TEST(Device, ReachabilityIsSettable) {
    Log log;
    Device device(log);
    EXPECT_EQ(device.Reachability(), NetworkReachability::ViaLocalArea);
    for (auto r : {NetworkReachability::NotReachable, NetworkReachability::ViaCarrier, NetworkReachability::ViaLocalArea}) {
        device.SetReachability(r);
        EXPECT_EQ(device.Reachability(), r);
    }
    // Fixes the numeric value, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(NetworkReachability::NotReachable), 0);
}

}  // namespace
}  // namespace engine
