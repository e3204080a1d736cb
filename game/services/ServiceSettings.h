#pragma once
// Identifiers the game uses on the outside services: app and ad unit ids, the Facebook application,
// and the game-service ids of every achievement and leaderboard. They are settings of this build;
// a store build replaces them with the ids registered on each service.
#include <string>
#include <string_view>

namespace game::service_ids {

// Ads: the first service (rewarded video and full-screen ads) and the second (video ads).
inline constexpr std::string_view kAdsAppId = "herdhop-ads-app";
inline constexpr std::string_view kRewardedAdUnit = "herdhop-rewarded-video";
inline constexpr std::string_view kRewardedAdUnitIos = "herdhop-rewarded-video-ios";
inline constexpr std::string_view kFullAdUnit = "herdhop-interstitial";
inline constexpr std::string_view kFullAdUnitIos = "herdhop-interstitial-ios";
inline constexpr std::string_view kVideoAdsGameId = "herdhop-video-ads";
inline constexpr std::string_view kVideoAdsPlacement = "rewardedVideo";

// Facebook and the share pages.
inline constexpr std::string_view kFacebookAppId = "herdhop-facebook-app";
inline constexpr std::string_view kGamePage = "https://herdhopper.example/";
inline constexpr std::string_view kSharePicture = "https://herdhopper.example/share.png";
inline constexpr std::string_view kFacebookHome = "https://www.facebook.com/";
inline constexpr std::string_view kFacebookFeedDialog = "https://www.facebook.com/dialog/feed";
inline constexpr std::string_view kTwitterTweetIntent = "https://twitter.com/intent/tweet";

// Game-service achievements and leaderboards. Themes are 1 to 4; any other theme has no id (empty).
// The fever and landing achievements are with the quest manager, which counts them.
std::string ThemeDistanceAchievement(int theme);  // the theme's distance total reached 25000
std::string ThemeLeaderboard(int theme);          // best distances of the theme
inline constexpr std::string_view kBox10Achievement = "achievement_box_10";
inline constexpr std::string_view kBox30Achievement = "achievement_box_30";
inline constexpr std::string_view kEagleAchievement = "achievement_eagle_1500";
inline constexpr std::string_view kDangerousAnimalAchievement = "achievement_dangerous_1500";

}  // namespace game::service_ids
