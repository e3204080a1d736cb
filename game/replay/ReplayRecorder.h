#pragma once
// Records a run as it is played: the frames' real durations and the input events as the UI
// delivers them, each with the index of the frame it came in.
#include <cstdint>

#include "game/replay/Replay.h"

namespace engine::ui {
class UiInput;
}

namespace game {

class ReplayRecorder {
public:
    explicit ReplayRecorder(engine::ui::UiInput& ui);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // A new recording: the game was started with the random seed `bootSeed`, and the run's
    // random generator has just been seeded with `seed`; `player` tags the account (PlayerTagOf).
    void Begin(std::uint32_t contentVersion, std::uint32_t bootSeed, std::uint32_t seed, int theme,
               std::uint64_t player = 0);
    // How the game came up (Replay::lobby), for the recording in progress.
    void SetLobby(std::uint8_t flags) { replay_.lobby = flags; }
    // Before every frame of the run: its real duration, and the frames the game has run before it
    // (the first call of a recording keeps it as the replay's start frame).
    void BeforeFrame(double seconds, std::uint64_t framesBefore = 0);
    // Ends the recording with the result the game saw.
    Replay Finish(const ReplayResult& result);
    // The recording so far, closed with `result`, while it goes on.
    Replay Snapshot(const ReplayResult& result) const;
    bool recording() const { return recording_; }

private:
    engine::ui::UiInput& ui_;
    Replay replay_;
    bool recording_ = false;
};

}  // namespace game
