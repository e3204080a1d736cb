#pragma once
// Records the game as it is played, from its first frame: every frame's real duration, the input
// events as the UI delivers them (each with the index of the frame it came in), the seeds given to
// the random generator, the characters a caller puts on directly, the device clock's start and
// jumps, and the frame each of the game's server replies was handed over in. A run's replay is this
// session up to the run's result, with the frame the run began at marked: played again from a
// freshly started game it re-creates the lobby the run started from, and then the run.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "game/replay/Replay.h"

namespace engine {
class Engine;
}

namespace game {

// What a run starts from, as a replay writes it down.
struct RunStart {
    int theme = 0;
    std::uint32_t seed = 0;      // the generator's last seed (the bot's run seed; 0 none)
    std::uint64_t player = 0;    // PlayerTagOf the account's User_Code
    std::uint8_t lobby = 0;      // Replay::kLobby* bits
    int character = -1;
    int effect = -1;
    std::uint8_t account = 0;    // Replay::kAccount* bits
    std::int64_t goldBuffEnd = 0;  // Replay::goldBuffEnd
};

// The run start as the game shows it now: the rider's theme, character and effect, the account's
// flags and tag; `lobby` as given.
RunStart RunStartOf(engine::Engine& e, std::uint8_t lobby);

class ReplayRecorder {
public:
    ReplayRecorder(engine::Engine& e, std::uint32_t contentVersion, std::uint32_t bootSeed);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Before every frame of the game, from its first: the frame's real duration.
    void BeforeFrame(double seconds);
    // A character put on directly (not through the lobby's buttons) before the next frame.
    void PutOn(int character);
    // The frame about to run is a run's first.
    void BeginRun(const RunStart& start) { BeginRunAt(frames(), start); }
    // Frame `index` (one recorded already, or the next) is a run's first.
    void BeginRunAt(std::size_t index, const RunStart& start);
    // The session so far, with the open run closed by `result`; nullopt when no run is open or the
    // session went past what a replay can hold.
    std::optional<Replay> Snapshot(const ReplayResult& result) const;
    void EndRun() { inRun_ = false; }
    bool inRun() const { return inRun_; }
    // True once the session is longer than a replay may be: nothing more is recorded.
    bool full() const { return full_; }
    // Frames recorded so far.
    std::size_t frames() const { return replay_.frameTimes.size(); }

private:
    void Add(ReplayEvent e);

    engine::Engine& e_;
    Replay replay_;
    bool inRun_ = false;
    bool full_ = false;
    std::function<void(std::uint32_t)> chainedOnSeed_;
    std::function<void(std::chrono::nanoseconds)> chainedOnJump_;
};

}  // namespace game
