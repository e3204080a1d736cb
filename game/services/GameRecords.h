#pragma once
// Where the game service keeps the account's achievements and leaderboard scores, and reads them
// back for the lobby's achievement and leaderboard screens. Answers come on the main thread (from
// Poll(), or at once).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game {

struct LeaderboardEntry {
    int rank = 0;
    std::string nick;
    std::int64_t score = 0;
    bool mine = false;
};

class GameRecords {
public:
    using Done = std::function<void(bool ok)>;
    virtual ~GameRecords() = default;

    // An achievement reported complete; reporting it again changes nothing.
    virtual void PostAchievement(const std::string& achievementId, Done done) = 0;
    // A score on a leaderboard; the board keeps each player's best.
    virtual void PostScore(const std::string& leaderboardId, std::int64_t score, Done done) = 0;
    // The ids of the account's completed achievements.
    virtual void FetchAchievements(std::function<void(bool ok, std::vector<std::string> ids)> done) = 0;
    // The best entries of a board, best first (the account's own entry marked).
    virtual void FetchLeaderboard(const std::string& leaderboardId,
                                  std::function<void(bool ok, std::vector<LeaderboardEntry> entries)> done) = 0;
    virtual void Poll() {}

    // Friend links by code (kept by the game server; elsewhere not available: ok = false).
    // The account's own code, as the server gives it ("K7Q2M9XD").
    virtual void FetchFriendCode(std::function<void(bool ok, std::string code)> done) {
        if (done) done(false, {});
    }
    // Links the account with the one whose code was typed. `result` is the server's word:
    // "linked", "already_linked", "own_code", "unknown_code", "friend_limit"; empty when no answer.
    virtual void AddFriend(const std::string& typedCode,
                           std::function<void(std::string result, std::string friendName)> done) {
        (void)typedCode;
        if (done) done({}, {});
    }
    // The friend list in the format the friends ranking sends on ({"data":[{"id","name"}, ...]}).
    virtual void FetchFriends(std::function<void(bool ok, std::string listJson)> done) {
        if (done) done(false, {});
    }
};

// Records kept in memory, for this session: the account's achievements and its best score per board.
class MemoryGameRecords : public GameRecords {
public:
    explicit MemoryGameRecords(std::string nick = "me") : nick_(std::move(nick)) {}
    void PostAchievement(const std::string& achievementId, Done done) override;
    void PostScore(const std::string& leaderboardId, std::int64_t score, Done done) override;
    void FetchAchievements(std::function<void(bool ok, std::vector<std::string> ids)> done) override;
    void FetchLeaderboard(const std::string& leaderboardId,
                          std::function<void(bool ok, std::vector<LeaderboardEntry> entries)> done) override;

    // How often an achievement was posted (tests: "reported once").
    int Posts(const std::string& achievementId) const;
    void SetNick(std::string nick) { nick_ = std::move(nick); }

private:
    std::string nick_;
    std::vector<std::pair<std::string, int>> achievements_;  // id, times posted
    std::vector<std::pair<std::string, std::int64_t>> best_;
};

}  // namespace game

namespace game {

// The screens that list the records (the lobby's own), put in by the composition root.
class GameRecordScreens {
public:
    virtual ~GameRecordScreens() = default;
    virtual void ShowAchievements(GameRecords& records) = 0;
    virtual void ShowLeaderboard(GameRecords& records) = 0;
    virtual void ShowFriends(GameRecords& records) = 0;
};

}  // namespace game
