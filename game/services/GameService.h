#pragma once
// The platform's game service (Google Play Games on Android, Game Center on iOS): sign-in of the
// local user, achievements, leaderboards and their screens. Answers come through callbacks on the
// main thread.
#include <cstdint>
#include <functional>
#include <string>

namespace game {

class GameRecords;

struct GameServiceUser {
    std::string id;        // the player id
    std::string userName;  // the display name
    std::string email;
};

class GameService {
public:
    virtual ~GameService() = default;

    // Makes this service the game's game service.
    virtual void Activate() = 0;
    // Signs the local user in; `done(true)` once signed in, `done(false)` when that failed.
    virtual void Authenticate(std::function<void(bool success)> done) = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual GameServiceUser LocalUser() const = 0;
    virtual void SignOut() = 0;

    // Progress 100 completes the achievement. `done` may be empty.
    virtual void ReportProgress(const std::string& achievementId, double progress,
                                std::function<void(bool success)> done) = 0;
    virtual void ReportScore(std::int64_t score, const std::string& leaderboardId,
                             std::function<void(bool success)> done) = 0;

    virtual void ShowAchievementsUI() = 0;
    virtual void ShowLeaderboardUI() = 0;

    // False when this build or set-up has no such service (no sign-in provider configured): the
    // lobby says so on its button instead of offering a sign-in that cannot work.
    virtual bool IsAvailable() const { return true; }
    // The signed-in user's ID token, shown to the game server as "Authorization: Bearer <token>";
    // empty when the service gives none.
    virtual std::string IdToken() const { return {}; }
    // Hands over answers that finished off the main thread (the host calls it once a frame).
    virtual void Poll() {}
    // Blocks until a running sign-in has answered (headless runs keep frames independent of the
    // machine's speed), then polls.
    virtual void WaitForSignIn() {}
    // Where the service keeps achievements, scores and friend links, when it is the game's own
    // (GameRecords.h); null for a platform service with its own screens.
    virtual GameRecords* Records() { return nullptr; }
};

}  // namespace game
