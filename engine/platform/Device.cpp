/*
 * Gives the program an identifier and a clock. The identifier starts out random and can be
 * replaced by a given or a stored one. Time readings build on each other: LocalNow() adds
 * UtcOffsetAt() to UtcNow(), which reads either the system clock or simStart_ plus simElapsed_.
 * UseSimulatedClock() has to come first, since AdvanceSimulated() and JumpSimulated() do nothing
 * until it has set the mode.
 */
#include "engine/platform/Device.h"

#include <cmath>
#include <ctime>
#include <random>

#include <sys/random.h>

#include "engine/core/Log.h"
#include "engine/platform/Prefs.h"

namespace engine {

Device::Device(Log& log) : log_(log), uniqueId_(MakeRandomIdentifier()) {}

std::string Device::MakeRandomIdentifier() {
    unsigned char b[16];
    // The system's generator for secrets; std::random_device only if it is not there.
    if (::getentropy(b, sizeof b) != 0) {
        std::random_device rd;
        for (int i = 0; i < 16; i += 4) {
            const std::uint32_t r = rd();
            for (int k = 0; k < 4; ++k) b[i + k] = static_cast<unsigned char>(r >> (8 * k));
        }
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char c : b) {
        out += hex[c >> 4];
        out += hex[c & 0x0F];
    }
    return out;
}

bool Device::SetUniqueIdentifier(std::string id) {
    if (id.empty()) {
        log_.Error("Device: refused an empty unique identifier");
        return false;
    }
    uniqueId_ = std::move(id);
    return true;
}

void Device::LoadOrStoreUniqueIdentifier(Prefs& prefs, std::string_view key) {
    const std::string stored = prefs.GetString(key);
    if (!stored.empty()) {
        uniqueId_ = stored;
        return;
    }
    prefs.SetString(key, uniqueId_);
    prefs.Save();
}

Device::TimePoint Device::UtcNow() const {
    if (!simulated_) return Clock::now();
    // The sum stays exact in ticks and is rounded only when read: one 1/60 s step is 1,000,000,000
    // ticks, and three are exactly 0.05 s.
    return simStart_ + std::chrono::round<Clock::duration>(simElapsed_);
}

Device::TimePoint Device::LocalNow() const {
    const TimePoint utc = UtcNow();
    return utc + UtcOffsetAt(utc);
}

std::chrono::seconds Device::UtcOffsetAt(TimePoint utc) const {
    if (fixedOffset_) return *fixedOffset_;
    return MachineUtcOffset(utc);
}

std::chrono::seconds Device::MachineUtcOffset(TimePoint utc) {
    const std::time_t t = Clock::to_time_t(utc);
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return std::chrono::seconds(0);
    return std::chrono::seconds(local.tm_gmtoff);
}

void Device::UseSimulatedClock(TimePoint utcStart) {
    simulated_ = true;
    simStart_ = utcStart;
    simElapsed_ = SimTicks{0};
}

void Device::AdvanceSimulated(double seconds) {
    if (!simulated_ || !std::isfinite(seconds) || seconds < 0.0) return;
    // Rounding absorbs the error of the double: 1.0 / 60 times 60e9 lands on or next to 1e9 and
    // becomes exactly 1e9.
    const double ticks = std::round(seconds * static_cast<double>(SimTicks::period::den));
    // Tested before the cast, because converting a double outside the int64 range is undefined.
    if (ticks >= 9.0e18) return;  // beyond any clock this type can hold
    simElapsed_ += SimTicks{static_cast<std::int64_t>(ticks)};
}

void Device::JumpSimulated(std::chrono::nanoseconds by) {
    if (!simulated_) return;
    // One nanosecond is 60 ticks, so the conversion loses nothing.
    simElapsed_ += std::chrono::duration_cast<SimTicks>(by);
    if (onJump) onJump(by);
}

}  // namespace engine
