/*
 * Keeps achievements and best scores in two small lists, searched from the front, with one entry
 * per id. The methods that take a callback finish their work first and then call it before
 * returning, with ok true; an empty callback is skipped.
 */
#include "game/services/GameRecords.h"

#include <algorithm>

namespace game {

void MemoryGameRecords::PostAchievement(const std::string& achievementId, Done done) {
    auto it = std::find_if(achievements_.begin(), achievements_.end(), [&](const auto& a) { return a.first == achievementId; });
    if (it == achievements_.end()) {
        achievements_.emplace_back(achievementId, 1);
    } else {
        // A repeat raises the count that Posts() reads and adds no second entry, so
        // FetchAchievements lists the id once.
        ++it->second;
    }
    if (done) done(true);
}

void MemoryGameRecords::PostScore(const std::string& leaderboardId, std::int64_t score, Done done) {
    auto it = std::find_if(best_.begin(), best_.end(), [&](const auto& b) { return b.first == leaderboardId; });
    if (it == best_.end()) {
        best_.emplace_back(leaderboardId, score);
    } else {
        // A lower score leaves the entry alone: 500 followed by 300 stays 500.
        it->second = std::max(it->second, score);
    }
    if (done) done(true);
}

void MemoryGameRecords::FetchAchievements(std::function<void(bool ok, std::vector<std::string> ids)> done) {
    std::vector<std::string> ids;
    for (const auto& a : achievements_) ids.push_back(a.first);
    if (done) done(true, std::move(ids));
}

// The account is the sole player here, so a board gives one entry at rank 1, or an empty list,
// still with ok true, when nothing was posted to it.
void MemoryGameRecords::FetchLeaderboard(const std::string& leaderboardId,
                                         std::function<void(bool ok, std::vector<LeaderboardEntry> entries)> done) {
    std::vector<LeaderboardEntry> entries;
    for (const auto& b : best_)
        if (b.first == leaderboardId) entries.push_back({1, nick_, b.second, true});
    if (done) done(true, std::move(entries));
}

int MemoryGameRecords::Posts(const std::string& achievementId) const {
    for (const auto& a : achievements_)
        if (a.first == achievementId) return a.second;
    return 0;
}

}  // namespace game
