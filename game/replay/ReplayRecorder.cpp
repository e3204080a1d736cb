#include "game/replay/ReplayRecorder.h"

#include <utility>

#include "engine/ui/UiInput.h"

namespace game {

ReplayRecorder::ReplayRecorder(engine::ui::UiInput& ui) : ui_(ui) {
    ui_.SetDeliveryObserver([this](const engine::ui::UiEvent& e) {
        if (!recording_ || replay_.frameTimes.empty()) return;
        replay_.events.push_back({static_cast<std::uint32_t>(replay_.frameTimes.size() - 1), e});
    });
}

ReplayRecorder::~ReplayRecorder() { ui_.SetDeliveryObserver({}); }

void ReplayRecorder::Begin(std::uint32_t contentVersion, std::uint32_t bootSeed, std::uint32_t seed, int theme,
                           std::uint64_t player) {
    replay_ = Replay{};
    replay_.player = player;
    replay_.contentVersion = contentVersion;
    replay_.bootSeed = bootSeed;
    replay_.seed = seed;
    replay_.theme = theme;
    recording_ = true;
}

void ReplayRecorder::BeforeFrame(double seconds, std::uint64_t framesBefore) {
    if (!recording_) return;
    if (replay_.frameTimes.empty()) replay_.startFrame = framesBefore;
    replay_.frameTimes.push_back(seconds);
}

Replay ReplayRecorder::Snapshot(const ReplayResult& result) const {
    Replay r = replay_;
    r.result = result;
    return r;
}

Replay ReplayRecorder::Finish(const ReplayResult& result) {
    recording_ = false;
    replay_.result = result;
    return std::move(replay_);
}

}  // namespace game
