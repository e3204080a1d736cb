/*
 * Builds an engine's set of outside services and finds it again. Every slot is filled at
 * construction and the setters refuse null, so the accessors dereference without a check.
 */
#include "game/services/PlatformServices.h"

#include <string>

#include "engine/core/Engine.h"
#include "game/services/RecordingFacebookService.h"
#include "game/services/RecordingGameService.h"
#include "game/services/RecordingRewardedAdService.h"
#include "game/services/RecordingVideoAdService.h"

namespace game {

PlatformServices::PlatformServices()
    : game_(std::make_unique<RecordingGameService>()),
      facebook_(std::make_unique<RecordingFacebookService>()),
      rewardedAds_(std::make_unique<RecordingRewardedAdService>()),
      videoAds_(std::make_unique<RecordingVideoAdService>()),
      analytics_(std::make_unique<RecordingAnalyticsService>()),
      notifications_(std::make_unique<RecordingNotificationService>()),
      share_(std::make_unique<RecordingScreenShareService>()) {}

PlatformServices::~PlatformServices() = default;

PlatformServices& PlatformServices::Of(engine::Engine& engine) {
    if (auto* s = engine.TryService<PlatformServices>()) return *s;
    // Registering the set with the engine lets the next Of call find it through TryService.
    return engine.AddService(std::make_unique<PlatformServices>());
}

PlatformServices& PlatformServices::Current() { return Of(engine::Engine::Current()); }

void ReportAchievement(std::string_view achievementId) {
    if (achievementId.empty()) return;
    // OidcGameService posts an achievement only from 100.0 up. The empty callback means that the
    // outcome goes unheard, so a service must test it before calling.
    PlatformServices::Current().Game().ReportProgress(std::string(achievementId), 100.0, {});
}

}  // namespace game
