/*
 * Routes a request for a rewarded ad: it logs the view, stamps the account, grants at once if a
 * perk covers the purpose, and otherwise hands over to one of two ad services. A sequence started
 * in Awake runs beside this and keeps asking the first service to hold an ad.
 */
#include "game/services/AdsManager.h"

#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "game/services/AdsAccount.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/GoogleAdManager.h"
#include "game/services/PlayHooks.h"
#include "game/services/VideoAdsManager.h"

namespace game {

AdsManager& AdsManager::Instance() { return engine::Engine::Current().GetManager<AdsManager>(); }

void AdsManager::Awake() { StartSequence("Load_Ads", Load_Ads()); }

engine::Sequence AdsManager::Load_Ads() {
    for (;;) {
        GoogleAdManager& google = GoogleAdManager::Instance();
        // With an ad ready the next check comes ten seconds later; without one a load is requested
        // and checked after five.
        if (google.Check_Ads()) {
            co_await engine::WaitForSeconds(5.0);
            co_await engine::WaitForSeconds(5.0);
        } else {
            google.Load_Ad();
            co_await engine::WaitForSeconds(5.0);
        }
    }
}

void AdsManager::Show_Ads(Ad_Type Type) {
    engine::Engine& e = engine();
    AnalyticsManager::Instance().Ad_View(Type);

    User_Info& user = AdsAccount::Of(e).User();
    // The time stamp and the zeroed Play_Count come before the perk checks, so a request that ends
    // without an ad resets them too.
    user.Regularly_Time(common::DateTimeFromSystem(e.Service<engine::Device>().UtcNow()));
    e.Service<engine::Prefs>().SetInt("Play_Count", 0);

    // Purposes the account already pays for.
    if (Type == Ad_Type::Quest_Refresh && user.Quest_reset() == 1) {
        GrantAdReward(e, Ad_Type::Quest_Refresh);
        return;
    }
    if (Type == Ad_Type::ReStart && user.Restart() == 1) {
        GrantAdReward(e, Ad_Type::ReStart);
        return;
    }
    if (Type == Ad_Type::Double_Gold && user.Double_gold() == 1) return;  // the buff is permanent already

    GoogleAdManager& google = GoogleAdManager::Instance();
    const bool loaded = google.Check_Ads();
    // A continue goes to the second service even when the first has an ad ready, and that ad then
    // stays for a later request.
    if (loaded && Type != Ad_Type::ReStart) {
        google.Show_Ad(Type);
        return;
    }
    if (!loaded) google.Load_Ad();
    VideoAdsManager::Instance().Show_Ads(Type);
}

}  // namespace game
