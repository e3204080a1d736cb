/*
 * Plays a pretend video ad: Show stores the options and the outcome, and later Poll calls deliver
 * that outcome once the delay has passed. Without polling no answer comes.
 */
#include "game/services/RecordingVideoAdService.h"

#include <algorithm>
#include <utility>

namespace game {

void RecordingVideoAdService::Initialize(const std::string& gameId) {
    calls_.push_back({"Initialize", {gameId}});
    initialized_ = true;
}

bool RecordingVideoAdService::IsReady(std::string_view /*placement*/) const { return ready && !pending_; }

void RecordingVideoAdService::Show(const ShowOptions& options) {
    calls_.push_back({"Show", {}});
    if (pending_) return;  // one ad on screen at a time
    // The outcome is fixed here, so later changes to `ready` or `result` do not touch this ad.
    pending_ = Pending{options, ready ? result : ShowResult::Failed, std::nullopt};
}

void RecordingVideoAdService::Poll(double realtimeSeconds) {
    if (!pending_) return;
    if (!pending_->shownAt) pending_->shownAt = realtimeSeconds;
    // First polled at 10.0 with a delay of 0.5, the ad waits at 10.4 and answers at 10.5; the
    // small term absorbs rounding.
    if (realtimeSeconds - *pending_->shownAt + 1e-9 < answerDelaySeconds) return;
    // Moved out and cleared first, so the callback can show another ad.
    Pending done = std::move(*pending_);
    pending_.reset();
    calls_.push_back({"Answer", {std::string(ShowResultName(done.result))}});
    if (done.options.resultCallback) done.options.resultCallback(done.result);
}

std::size_t RecordingVideoAdService::CountOf(const std::string& op) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; }));
}

}  // namespace game
