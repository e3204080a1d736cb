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
    // random generator has just been seeded with `seed`.
    void Begin(std::uint32_t contentVersion, std::uint32_t bootSeed, std::uint32_t seed, int theme);
    // Before every frame of the run: its real duration.
    void BeforeFrame(double seconds);
    // Ends the recording with the result the game saw.
    Replay Finish(const ReplayResult& result);
    bool recording() const { return recording_; }

private:
    engine::ui::UiInput& ui_;
    Replay replay_;
    bool recording_ = false;
};

}  // namespace game
