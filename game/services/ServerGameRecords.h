#pragma once
// The account's achievements and leaderboard scores kept by the game server (ZB_Game/Achieve,
// Achievements, Score, Leaderboard), and its friend links (ZB_Social/Friend_Code, Friend_Add, Friends): posted like the protocol's commands, with the account's
// User_Code and, once signed in, its ID token in the Authorization header. The game's own ids are
// turned into the server's here (boards are the themes). Replies are read on Poll(); a refused or
// failed request answers `ok = false` and never ends the game: a record that did not get through
// is not worth the player's session.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/HttpRequest.h"
#include "game/services/GameRecords.h"

namespace engine {
class Engine;
}

namespace game {

class ServerGameRecords : public GameRecords {
public:
    // Who is asking: the record's User_Code and the ID token to show (empty: none).
    struct Identity {
        std::string userCode;
        std::string idToken;
    };
    using IdentitySource = std::function<Identity()>;

    ServerGameRecords(engine::Engine& engine, IdentitySource identity);

    void PostAchievement(const std::string& achievementId, Done done) override;
    void PostScore(const std::string& leaderboardId, std::int64_t score, Done done) override;
    void FetchAchievements(std::function<void(bool ok, std::vector<std::string> ids)> done) override;
    void FetchLeaderboard(const std::string& leaderboardId,
                          std::function<void(bool ok, std::vector<LeaderboardEntry> entries)> done) override;
    void Poll() override;
    void FetchFriendCode(std::function<void(bool ok, std::string code)> done) override;
    void AddFriend(const std::string& typedCode, std::function<void(std::string result, std::string friendName)> done) override;
    void FetchFriends(std::function<void(bool ok, std::string listJson)> done) override;

    // The server's id of one of the game's achievements; empty when the server keeps no such one.
    static std::string ServerAchievementId(const std::string& gameId);
    static std::string GameAchievementId(const std::string& serverId);
    // The board (theme 1 to 4) of one of the game's leaderboards; 0 when none.
    static int Board(const std::string& leaderboardId);

private:
    using Handler = std::function<void(const std::optional<std::string>& replyText)>;
    void Post(std::string_view path, engine::HttpFields fields, Handler handler);

    engine::Engine& engine_;
    IdentitySource identity_;
    std::vector<std::pair<std::shared_ptr<engine::HttpRequest>, Handler>> pending_;
};

}  // namespace game
