#pragma once
// The game service on the desktop: the user signs in with an OpenID Connect provider (the Google
// kind), whose ID token names the player (`sub` is the player id, `name` and `email` come with it);
// achievements and leaderboard scores go to the records it is given (the game server's,
// ServerGameRecords.h; without any, memory for the session), and the screens that list them are the
// lobby's own (GameRecordScreens).
#include <memory>
#include <string>

#include "game/services/GameRecords.h"
#include "game/services/GameService.h"
#include "game/services/OidcAccount.h"

namespace game {

class OidcGameService : public GameService {
public:
    // The preference that keeps the refresh token between starts.
    static constexpr const char* kRefreshKey = "Google_Refresh_Token";

    OidcGameService(engine::Engine& engine, engine::signin::OidcProvider provider, engine::signin::BrowserOpener open,
                    std::shared_ptr<GameRecords> records);

    void Activate() override;
    void Authenticate(std::function<void(bool success)> done) override;
    bool IsAuthenticated() const override { return account_.signedIn(); }
    GameServiceUser LocalUser() const override;
    void SignOut() override;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool success)> done) override;
    void ReportScore(std::int64_t score, const std::string& leaderboardId,
                     std::function<void(bool success)> done) override;
    void ShowAchievementsUI() override;
    void ShowLeaderboardUI() override;
    bool IsAvailable() const override { return account_.configured(); }
    std::string IdToken() const override { return account_.idToken(); }
    void Poll() override {
        account_.Poll();
        records_->Poll();
    }
    void WaitForSignIn() override { account_.Wait(); }
    GameRecords* Records() override { return records_.get(); }

    OidcAccount& account() { return account_; }
    GameRecords& records() { return *records_; }
    const std::shared_ptr<GameRecords>& sharedRecords() const { return records_; }
    // Replaces where the records go (null: kept in memory for the session).
    void SetRecords(std::shared_ptr<GameRecords> records) {
        records_ = records ? std::move(records) : std::make_shared<MemoryGameRecords>();
    }

private:
    engine::Engine& engine_;
    OidcAccount account_;
    std::shared_ptr<GameRecords> records_;
};

}  // namespace game
