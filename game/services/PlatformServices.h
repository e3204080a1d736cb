#pragma once
// The outside services the game talks to, one set per engine: the game service (sign-in,
// achievements, leaderboards), Facebook, the two ads services, analytics, local notifications and
// the screenshot share target. Until a build plugs in
// real ones, each is a stand-in that records its calls and answers as an unavailable service would
// (the second ads service plays test ads). Tests put their own in with the setters.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "game/services/AnalyticsService.h"
#include "game/services/FacebookService.h"
#include "game/services/GameService.h"
#include "game/services/LocalNotificationService.h"
#include "game/services/RewardedAdService.h"
#include "game/services/ScreenShareService.h"
#include "game/services/VideoAdService.h"

namespace engine {
class Engine;
}

namespace game {

enum class AdAnswer : std::uint8_t;

class PlatformServices {
public:
    PlatformServices();
    ~PlatformServices();
    PlatformServices(const PlatformServices&) = delete;
    PlatformServices& operator=(const PlatformServices&) = delete;

    // The set of this engine, made with the stand-ins on first use.
    static PlatformServices& Of(engine::Engine& engine);
    // The set of the current engine.
    static PlatformServices& Current();

    GameService& Game() { return *game_; }
    FacebookService& Facebook() { return *facebook_; }
    RewardedAdService& RewardedAds() { return *rewardedAds_; }
    VideoAdService& VideoAds() { return *videoAds_; }
    AnalyticsService& Analytics() { return *analytics_; }
    LocalNotificationService& Notifications() { return *notifications_; }
    ScreenShareService& Share() { return *share_; }

    // Told every answer an ads service gives the game (NoteAdAnswer), as it is given: a replay
    // recorder writes them down, since they come from outside the simulation.
    std::function<void(AdAnswer)> onAdAnswer;

    // Each returns the service put in; a null pointer throws std::invalid_argument.
    template <class T>
    T& SetGame(std::unique_ptr<T> s) { return Put(game_, std::move(s)); }
    template <class T>
    T& SetFacebook(std::unique_ptr<T> s) { return Put(facebook_, std::move(s)); }
    template <class T>
    T& SetRewardedAds(std::unique_ptr<T> s) { return Put(rewardedAds_, std::move(s)); }
    template <class T>
    T& SetVideoAds(std::unique_ptr<T> s) { return Put(videoAds_, std::move(s)); }
    template <class T>
    T& SetAnalytics(std::unique_ptr<T> s) { return Put(analytics_, std::move(s)); }
    template <class T>
    T& SetNotifications(std::unique_ptr<T> s) { return Put(notifications_, std::move(s)); }
    template <class T>
    T& SetShare(std::unique_ptr<T> s) { return Put(share_, std::move(s)); }

private:
    template <class Slot, class T>
    static T& Put(std::unique_ptr<Slot>& slot, std::unique_ptr<T> s) {
        if (!s) throw std::invalid_argument("a platform service cannot be null");
        T& ref = *s;
        slot = std::move(s);
        return ref;
    }

    std::unique_ptr<GameService> game_;
    std::unique_ptr<FacebookService> facebook_;
    std::unique_ptr<RewardedAdService> rewardedAds_;
    std::unique_ptr<VideoAdService> videoAds_;
    std::unique_ptr<AnalyticsService> analytics_;
    std::unique_ptr<LocalNotificationService> notifications_;
    std::unique_ptr<ScreenShareService> share_;
};

// Reports an achievement as complete (progress 100) to the game service, with no completion callback.
// An empty id (a theme without one) reports nothing.
void ReportAchievement(std::string_view achievementId);

}  // namespace game
