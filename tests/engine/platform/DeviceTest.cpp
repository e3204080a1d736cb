#include "engine/platform/Device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <regex>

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

TEST(Device, FrameStepsOfASixtiethAddUpExactly) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    for (int i = 0; i < 60; ++i) device.AdvanceSimulated(1.0 / 60.0);
    EXPECT_EQ(device.UtcNow(), kStart + seconds{1});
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
    device.AdvanceSimulated(std::numeric_limits<double>::quiet_NaN());
    device.AdvanceSimulated(std::numeric_limits<double>::infinity());
    EXPECT_EQ(device.UtcNow(), kStart);
}

TEST(Device, RestartingTheSimulatedClockStartsOverAndTheRealClockIgnoresSteps) {
    Log log;
    Device device(log);
    device.UseSimulatedClock(kStart);
    device.AdvanceSimulated(10.0);
    device.UseSimulatedClock(kStart + hours{2});
    EXPECT_EQ(device.UtcNow(), kStart + hours{2});

    device.UseRealClock();
    EXPECT_FALSE(device.IsSimulated());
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
    device.SetUtcOffset(-hours{3} - minutes{30});
    EXPECT_EQ(device.LocalNow() - device.UtcNow(), -hours{3} - minutes{30});
}

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(Device, ByDefaultLocalTimeFollowsTheMachineZoneAtThatInstant) {
    // A zone with summer time: UTC-5 in winter, UTC-4 in summer.
    ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
    Log log;
    Device device(log);
    const auto winter = sys_days{year{2024} / 1 / 15} + hours{12};
    const auto summer = sys_days{year{2024} / 7 / 15} + hours{12};
    device.UseSimulatedClock(winter);
    EXPECT_EQ(device.LocalNow(), winter - hours{5});
    device.UseSimulatedClock(summer);
    EXPECT_EQ(device.LocalNow(), summer - hours{4});

    device.SetUtcOffset(hours{9});
    EXPECT_EQ(device.LocalNow(), summer + hours{9});
    device.UseMachineUtcOffset();
    EXPECT_EQ(device.UtcOffsetAt(summer), -hours{4});
}

TEST(Device, DefaultIdentifierIsARandomUuid) {
    Log log;
    Device a(log);
    Device b(log);
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(a.UniqueIdentifier(), uuid)) << a.UniqueIdentifier();
    EXPECT_NE(a.UniqueIdentifier(), b.UniqueIdentifier());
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
    EXPECT_EQ(static_cast<int>(NetworkReachability::NotReachable), 0);
}

}  // namespace
}  // namespace engine
