/*
 * Builds the per-theme achievement and leaderboard ids from a fixed prefix, the theme's number and
 * a suffix.
 */
#include "game/services/ServiceSettings.h"

namespace game::service_ids {

namespace {
std::string PerTheme(std::string_view prefix, int theme, std::string_view suffix) {
    // Theme 3 gives "leaderboard_theme3"; themes 0 and 5 give an empty id.
    if (theme < 1 || theme > 4) return {};
    return std::string(prefix) + std::to_string(theme) + std::string(suffix);
}
}  // namespace

std::string ThemeDistanceAchievement(int theme) { return PerTheme("achievement_theme", theme, "_distance_25000"); }
std::string ThemeLeaderboard(int theme) { return PerTheme("leaderboard_theme", theme, ""); }

}  // namespace game::service_ids
