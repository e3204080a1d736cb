/*
 * Joins two parts into one game service: the OpenID Connect account says who the player is, and
 * the records object takes achievements and scores. Sign-in and posting answer through callbacks,
 * and the header's Poll drives the account first, then the records.
 */
#include "game/services/OidcGameService.h"

#include "engine/core/Engine.h"

namespace game {

// A null records pointer becomes an in-memory store, so records_ can be dereferenced everywhere
// without a check.
OidcGameService::OidcGameService(engine::Engine& engine, engine::signin::OidcProvider provider,
                                 engine::signin::BrowserOpener open, std::shared_ptr<GameRecords> records)
    : engine_(engine),
      account_(engine, std::move(provider), kRefreshKey, std::move(open)),
      records_(records ? std::move(records) : std::make_shared<MemoryGameRecords>()) {}

void OidcGameService::Activate() {}

void OidcGameService::Authenticate(std::function<void(bool success)> done) {
    account_.SignIn([done = std::move(done)](const OidcAccount::Outcome& outcome) {
        if (done) done(outcome.signedIn());
    });
}

GameServiceUser OidcGameService::LocalUser() const {
    // Signed out gives a default user; the claims are read only during a sign-in.
    if (!account_.signedIn()) return {};
    const auto& c = account_.claims();
    return GameServiceUser{c.subject, c.name, c.email};
}

void OidcGameService::SignOut() { account_.SignOut(); }

void OidcGameService::ReportProgress(const std::string& achievementId, double progress,
                                     std::function<void(bool success)> done) {
    // Only a completed achievement is kept.
    if (progress < 100.0) {
        // A progress of 99.9 ends here with false and leaves the records untouched, while 100.0
        // goes on to them.
        if (done) done(false);
        return;
    }
    records_->PostAchievement(achievementId, std::move(done));
}

void OidcGameService::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                  std::function<void(bool success)> done) {
    // Without a sign-in the callback hears false before this method returns, and nothing is
    // posted.
    if (!account_.signedIn()) {
        if (done) done(false);
        return;
    }
    records_->PostScore(leaderboardId, score, std::move(done));
}

void OidcGameService::ShowAchievementsUI() {
    // The screens are an optional engine service: with none registered the call does nothing.
    if (auto* screens = engine_.TryService<GameRecordScreens>()) screens->ShowAchievements(*records_);
}

void OidcGameService::ShowLeaderboardUI() {
    if (auto* screens = engine_.TryService<GameRecordScreens>()) screens->ShowLeaderboard(*records_);
}

}  // namespace game
