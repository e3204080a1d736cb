#pragma once
// The device: its unique identifier, its network reachability and its clocks.
//
// Clocks run in one of two modes. Real: the system clock. Simulated: the clock starts at a given UTC
// instant and moves only through AdvanceSimulated() and JumpSimulated() (the game host advances it
// by exactly each frame's time, 1/60 s headless), so runs are reproducible. Local time is UTC plus an offset: by default the machine's
// zone offset at that instant, or a fixed offset once SetUtcOffset() is called.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Log;
class Prefs;

enum class NetworkReachability { NotReachable = 0, ViaCarrier = 1, ViaLocalArea = 2 };

class Device {
public:
    using Clock = std::chrono::system_clock;
    using TimePoint = Clock::time_point;

    // Starts with a fresh random identifier, reachable over the local network, on the real clock.
    explicit Device(Log& log);

    // --- identifier
    const std::string& UniqueIdentifier() const { return uniqueId_; }
    // False (identifier unchanged, log line) for an empty identifier.
    bool SetUniqueIdentifier(std::string id);
    // Uses the identifier stored in `prefs` under `key`; when there is none, stores (and saves) the
    // current one there, so the device keeps its identifier across restarts.
    void LoadOrStoreUniqueIdentifier(Prefs& prefs, std::string_view key);
    // 128 random bits as 32 lowercase hex digits: the guest's identity towards the server, a secret
    // of the device (never shown or logged). Identifiers stored by older versions (UUIDs) stay in use.
    static std::string MakeRandomIdentifier();

    // --- network
    NetworkReachability Reachability() const { return reachability_; }
    void SetReachability(NetworkReachability r) { reachability_ = r; }

    // --- clocks
    TimePoint UtcNow() const;
    // The local wall-clock time, expressed on the same clock type (the time UTC would show if the
    // local zone were UTC).
    TimePoint LocalNow() const;
    // The offset from UTC that LocalNow() applies at instant `utc`.
    std::chrono::seconds UtcOffsetAt(TimePoint utc) const;
    void SetUtcOffset(std::chrono::seconds offset) { fixedOffset_ = offset; }
    // Back to the machine's own zone.
    void UseMachineUtcOffset() { fixedOffset_.reset(); }

    void UseRealClock() { simulated_ = false; }
    void UseSimulatedClock(TimePoint utcStart);
    bool IsSimulated() const { return simulated_; }
    // Moves the simulated clock forward; ignored on the real clock and for negative or non-finite values.
    // Steps of 1/60 s (and of 1/n s for the usual frame rates) add up exactly, whatever the run's length.
    void AdvanceSimulated(double seconds);
    // Moves the simulated clock by a whole number of nanoseconds, forward or back (a clock that had
    // fallen behind the real one catches up), and tells onJump; ignored on the real clock.
    void JumpSimulated(std::chrono::nanoseconds by);
    std::function<void(std::chrono::nanoseconds)> onJump;

    // The machine's zone offset from UTC at `utc`.
    static std::chrono::seconds MachineUtcOffset(TimePoint utc);

private:
    Log& log_;
    std::string uniqueId_;
    NetworkReachability reachability_ = NetworkReachability::ViaLocalArea;
    bool simulated_ = false;
    TimePoint simStart_{};
    // Time since simStart_ in units of 1/(60 * 10^9) s: 1/60, 1/30, 1/120 s... are whole numbers of
    // units, so frame steps never drift; an int64 holds about four years of them.
    using SimTicks = std::chrono::duration<std::int64_t, std::ratio<1, 60'000'000'000>>;
    SimTicks simElapsed_{0};
    std::optional<std::chrono::seconds> fixedOffset_;
};

}  // namespace engine
