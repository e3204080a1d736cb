/*
 * Logs game service calls with their arguments as text and answers immediately from one piece of
 * state, whether the player is signed in. Authenticate sets that state from a switch, SignOut
 * clears it, and both kinds of report return it as their success.
 */
#include "game/services/RecordingGameService.h"

#include <sstream>
#include <utility>

namespace game {

namespace {
// Default stream formatting keeps six significant digits and drops trailing zeros: 100.0 is logged
// as "100" and 33.3333333 as "33.3333", so comparisons with the log must use that form.
std::string Number(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}
}  // namespace

void RecordingGameService::Activate() { calls_.push_back({"Activate", {}}); }

void RecordingGameService::Authenticate(std::function<void(bool success)> done) {
    calls_.push_back({"Authenticate", {}});
    // Stored before the callback, which can therefore already ask for LocalUser. A failed attempt
    // also ends an earlier sign-in.
    authenticated_ = signInSucceeds;
    if (done) done(authenticated_);
}

void RecordingGameService::SignOut() {
    calls_.push_back({"SignOut", {}});
    authenticated_ = false;
}

void RecordingGameService::ReportProgress(const std::string& achievementId, double progress,
                                          std::function<void(bool success)> done) {
    calls_.push_back({"ReportProgress", {achievementId, Number(progress)}});
    // The progress value plays no part in the answer.
    if (done) done(authenticated_);
}

void RecordingGameService::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                       std::function<void(bool success)> done) {
    calls_.push_back({"ReportScore", {std::to_string(score), leaderboardId}});
    if (done) done(authenticated_);
}

void RecordingGameService::ShowAchievementsUI() { calls_.push_back({"ShowAchievementsUI", {}}); }
void RecordingGameService::ShowLeaderboardUI() { calls_.push_back({"ShowLeaderboardUI", {}}); }

std::vector<RecordingGameService::Call> RecordingGameService::CallsOf(const std::string& op) const {
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.op == op) out.push_back(c);
    return out;
}

}  // namespace game
