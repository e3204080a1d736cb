#pragma once
// A person's runs, recorded as the bot's are: before every frame it looks at the game the frame
// before left, marks a run's start in the session recording when the rider sets off, counts its
// deaths, and hands the replay over when the game sends the run's result (the replay goes to the
// server first, and to `keep`: the last runs and each theme's best on the device).
#include <functional>
#include <string>
#include <vector>

#include "game/replay/ReplayRecorder.h"

namespace engine {
class Engine;
}

namespace game {

class PlayerRuns {
public:
    PlayerRuns(engine::Engine& e, ReplayRecorder& recorder, std::function<void(const Replay&)> keep);
    ~PlayerRuns();
    PlayerRuns(const PlayerRuns&) = delete;
    PlayerRuns& operator=(const PlayerRuns&) = delete;

    // Before every frame of the game: `seconds` is its real duration (handed on to the recorder).
    void BeforeFrame(double seconds);

    // The largest replay posted to the server; a larger one is kept on the device only. A server
    // of the game's own (loopback) takes every replay the format allows.
    void SetMaxPostedBytes(std::size_t bytes) { maxPostedBytes_ = bytes; }

private:
    std::optional<std::string> TakeReplay();

    engine::Engine& e_;
    ReplayRecorder& recorder_;
    std::function<void(const Replay&)> keep_;
    std::uint8_t lobby_ = 0;  // Replay::kLobby* bits seen before the first run
    bool anyRun_ = false;
    bool sourceSet_ = false;
    bool down_ = false;
    std::vector<std::string> deaths_;
    std::size_t maxPostedBytes_ = Replay::kMaxPostedBytes;
};

}  // namespace game
