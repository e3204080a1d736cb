/*
 * Logs each Facebook request and answers it at once, inside the call, from public fields that the
 * owner can change beforehand. A login sets the signed-in state, which the header's getters then
 * report, and LogOut clears it.
 */
#include "game/services/RecordingFacebookService.h"

#include <algorithm>
#include <utility>

namespace game {

void RecordingFacebookService::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame) {
    calls_.push_back({"Init", {}});
    onHide_ = std::move(onHideGame);
    // When initialising fails the call and the hide callback are still kept, but onInitComplete is
    // not run.
    if (!initSucceeds) return;
    initialized_ = true;
    if (onInitComplete) onInitComplete();
}

void RecordingFacebookService::ActivateApp() { calls_.push_back({"ActivateApp", {}}); }

void RecordingFacebookService::LogInWithReadPermissions(
    const std::vector<std::string>& permissions, std::function<void(const std::optional<FacebookResult>&)> done) {
    calls_.push_back({"LogInWithReadPermissions", permissions});
    // A copy, so a callback that changes loginResult for the next login does not alter the answer
    // it is reading.
    const auto answer = loginResult;
    // A nullopt, an error text or a cancelled result gives false, which also ends an earlier
    // sign-in.
    loggedIn_ = answer && answer->error.empty() && !answer->cancelled;
    if (done) done(answer);
}

void RecordingFacebookService::GraphGet(const std::string& query, std::function<void(const FacebookResult&)> done) {
    calls_.push_back({"GraphGet", {query}});
    FacebookResult answer{kUnavailable, false, ""};
    if (!graphReplies.empty()) {
        // Taken off the queue before the callback, so a GraphGet made inside it gets the next
        // reply.
        answer = std::move(graphReplies.front());
        graphReplies.pop_front();
    }
    if (done) done(answer);
}

void RecordingFacebookService::LogOut() {
    calls_.push_back({"LogOut", {}});
    loggedIn_ = false;
}

std::size_t RecordingFacebookService::CountOf(const std::string& op) const {
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; }));
}

}  // namespace game
