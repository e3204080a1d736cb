#pragma once
// A game service that is not there: it records every call and answers as an unavailable service
// does (sign-in fails, reports fail). Tests switch it to answer as a working service.
#include <string>
#include <vector>

#include "game/services/GameService.h"

namespace game {

class RecordingGameService : public GameService {
public:
    struct Call {
        std::string op;                 // "Authenticate", "ReportProgress", ...
        std::vector<std::string> args;  // the arguments as text
        bool operator==(const Call&) const = default;
    };

    void Activate() override;
    void Authenticate(std::function<void(bool success)> done) override;
    bool IsAuthenticated() const override { return authenticated_; }
    GameServiceUser LocalUser() const override { return authenticated_ ? user : GameServiceUser{}; }
    void SignOut() override;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool success)> done) override;
    void ReportScore(std::int64_t score, const std::string& leaderboardId,
                     std::function<void(bool success)> done) override;
    void ShowAchievementsUI() override;
    void ShowLeaderboardUI() override;

    const std::vector<Call>& Calls() const { return calls_; }
    // The calls of one operation, in order.
    std::vector<Call> CallsOf(const std::string& op) const;

    // How the service answers. By default it is unavailable: sign-in fails.
    bool signInSucceeds = false;
    GameServiceUser user;  // the local user a successful sign-in gives

private:
    std::vector<Call> calls_;
    bool authenticated_ = false;
};

}  // namespace game
