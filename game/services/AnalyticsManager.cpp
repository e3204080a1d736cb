/*
 * Turns moments of the game into named events and passes them straight to the platform's analytics
 * service. Parameter values are either text or 64-bit integers, and the methods here convert to
 * one of the two. Update gives the service its turn each frame to deliver what it holds back.
 */
#include "game/services/AnalyticsManager.h"

#include <charconv>

#include "engine/core/Engine.h"
#include "game/data/ChaManager.h"
#include "game/services/PlatformServices.h"
#include "game/shell/GlobalVar.h"

namespace game {

namespace {

AnalyticsService& Service() { return PlatformServices::Current().Analytics(); }

// The whole text has to be a number: "3" gives theme 3, while "", "3a" or a value too large for
// int fall back to theme 0. A negative such as "-1" parses and is passed on as it stands.
std::string ThemeName(const std::string& themeId) {
    int theme = -1;
    const char* end = themeId.data() + themeId.size();
    const auto [p, ec] = std::from_chars(themeId.data(), end, theme);
    if (ec != std::errc() || p != end) theme = 0;
    return GlobalVar::theme_name(engine::Engine::Current(), theme);
}

}  // namespace

AnalyticsManager& AnalyticsManager::Instance() { return engine::Engine::Current().GetManager<AnalyticsManager>(); }

void AnalyticsManager::Awake() {
    Service().LogEvent(analytics::kEventLogin, {});
    engine().log().Info("Analytics Service Started.");
}

void AnalyticsManager::Ad_View(Ad_Type Type) {
    // The explicit std::string is needed because Ad_TypeName returns a string_view, which does not
    // turn into a string implicitly.
    Service().LogEvent("Ad_View", {{"Ad_Type", std::string(Ad_TypeName(Type))}});
}

void AnalyticsManager::Ad_Complete(Ad_Type Type) {
    Service().LogEvent("Ad_Complete", {{"Ad_Type", std::string(Ad_TypeName(Type))}});
}

void AnalyticsManager::Box_Buy() { Service().LogEvent("Box_Buy", {{"Box_Buy", std::int64_t{1}}}); }

void AnalyticsManager::Stage_Clear(const std::string& movemeter, const std::string& theme_id, const std::string& gold) {
    // The character id goes out as an integer, whereas score and gold are sent as the text the
    // caller gave.
    const std::int64_t character = ChaManager::Instance().Current_Cha_ID;
    Service().LogEvent(analytics::kEventPostScore, {{analytics::kParamScore, movemeter},
                                                    {analytics::kParamLevel, ThemeName(theme_id)},
                                                    {"Gold", gold},
                                                    {analytics::kParamCharacter, character}});
    engine().log().Info("Zebrook Analytics LogEvented");
}

void AnalyticsManager::Sign_Up(int Auth_Type) {
    const char* kind = Auth_Type == 2 ? "Facebook" : Auth_Type == 3 ? "Apple" : "Google";
    Service().LogEvent(analytics::kEventSignUp, {{"Sign_Type", std::string(kind)}});
}

}  // namespace game

namespace game {
void AnalyticsManager::Update() { PlatformServices::Of(engine()).Analytics().Poll(engine().time().realtimeSinceStartup); }
}  // namespace game
