/*
 * Loads and shows two kinds of ad through the platform's ad service and pays out for the rewarded
 * kind. For a rewarded ad, Show_Ad stores the purpose in Current_Type, and the service's later
 * callbacks read it to decide what to grant. Full-screen ads are separate objects held in ms_Ad,
 * and closing one prepares the next. Update polls the service each frame, and OnDestroy detaches
 * the callbacks that point back here.
 */
#include "game/services/GoogleAdManager.h"

#include <sstream>

#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "game/services/AdsAccount.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/PlatformServices.h"
#include "game/services/PlayHooks.h"
#include "game/services/ReplayedAdService.h"
#include "game/services/ServiceSettings.h"

namespace game {

namespace {

// Default stream format drops trailing zeros, so 10.0 logs as "10" and 2.5 as "2.5".
std::string Number(double v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

}  // namespace

// Shared by the paid callback below and by AdsManager, which calls it directly when a perk
// replaces the ad. The lobby or the run screens may be gone by then; in that case a warning is
// logged and nothing is granted.
void GrantAdReward(engine::Engine& e, Ad_Type Type) {
    switch (Type) {
        case Ad_Type::Quest_Refresh:
            if (!AdsAccount::Of(e).Quest_Ads_Complete()) {
                e.log().Warning("Quest refresh ad watched with no lobby up; nothing refreshed.");
            }
            break;
        case Ad_Type::ReStart:
            if (PlayHooks* play = PlayHooks::Find(e)) {
                play->On_Complete_ReStart_Ads();
            } else {
                e.log().Warning("Continue ad watched with no run screens up.");
            }
            break;
        case Ad_Type::Double_Gold:
            AdsAccount::Of(e).Protocol_Gold_Buff();
            break;
        case Ad_Type::Regularly:
            e.log().Info("Regularly Ads Finished. Get Reward.");
            break;
        case Ad_Type::Full_Ad:
        case Ad_Type::Null:
            break;
    }
}

GoogleAdManager& GoogleAdManager::Instance() { return engine::Engine::Current().GetManager<GoogleAdManager>(); }

GoogleAdManager::GoogleAdManager()
    : Quest_Ad_Id(service_ids::kRewardedAdUnit),
      Quest_Ad_IOS_Id(service_ids::kRewardedAdUnitIos),
      Regularly_Ad_Id(service_ids::kFullAdUnit),
      Regularly_Ad_IOS_Id(service_ids::kFullAdUnitIos) {}

// A copy takes the settings; the ad objects belong to the original.
GoogleAdManager::GoogleAdManager(const GoogleAdManager& o)
    : engine::Cloneable<GoogleAdManager, engine::Behaviour>(o),
      RewardedAdListener(),
      Quest_Ad_Id(o.Quest_Ad_Id),
      Quest_Ad_IOS_Id(o.Quest_Ad_IOS_Id),
      Regularly_Ad_Id(o.Regularly_Ad_Id),
      Regularly_Ad_IOS_Id(o.Regularly_Ad_IOS_Id) {}

RewardedAdService& GoogleAdManager::Service() const { return PlatformServices::Of(engine()).RewardedAds(); }

// Rewarded and full-screen loads use this same request with its fixed values.
AdRequest GoogleAdManager::CreateAdRequest() {
    AdRequest r;
    r.keywords = {"game"};
    r.gender = AdRequest::Gender::Male;
    r.birthYear = 1985;
    r.birthMonth = 1;
    r.birthDay = 1;
    r.childDirected = false;
    r.extras = {{"color_bg", "9B30FF"}};
    return r;
}

void GoogleAdManager::Awake() { Service().Initialize(std::string(service_ids::kAdsAppId)); }

void GoogleAdManager::Start() {
    Load_Full_Ad();
    StartSequence("Load_Ads", Load_Ads());
}

void GoogleAdManager::Update() { Service().Poll(engine().time().realtimeSinceStartup); }

void GoogleAdManager::OnDestroy() {
    RewardedAdService& s = Service();
    // The listener is cleared only if this object has taken up the service, so a copy that never
    // used it does not disconnect another manager.
    if (m_Ad == &s) s.SetRewardedListener(nullptr);
    // The closed handler captures this, so it must not outlive the manager.
    if (ms_Ad) ms_Ad->SetClosedHandler({});
}

engine::Sequence GoogleAdManager::Load_Ads() {
    m_Ad = &Service();
    // If an ad is already loaded, no listener is set here; Show_Ad sets it before showing.
    if (!m_Ad->IsRewardedLoaded()) {
        m_Ad->SetRewardedListener(this);
        m_Ad->LoadRewarded(CreateAdRequest(), Quest_Ad_Id);
    }
    co_await engine::WaitForSeconds(1.0);
}

bool GoogleAdManager::Check_Ads() const { return Service().IsRewardedLoaded(); }

void GoogleAdManager::Load_Ad() {
    m_Ad = &Service();
    m_Ad->SetRewardedListener(this);
    m_Ad->LoadRewarded(CreateAdRequest(), Quest_Ad_Id);
}

void GoogleAdManager::Show_Ad(Ad_Type Type) {
    // With nothing loaded the request turns into a load: no ad is shown, Current_Type keeps its
    // old value, and the caller has to ask again.
    if (!Check_Ads()) {
        Load_Ad();
        return;
    }
    // The purpose must be stored before ShowRewarded, because the callbacks carry only an amount
    // and a reward type, not the Ad_Type.
    Current_Type = Type;
    m_Ad = &Service();
    m_Ad->SetRewardedListener(this);
    m_Ad->SetPurpose(static_cast<int>(Type));
    m_Ad->ShowRewarded();
}

void GoogleAdManager::Load_Full_Ad() {
    ms_Ad = Service().NewInterstitial(Regularly_Ad_Id);
    ms_Ad->Load(CreateAdRequest());
    ms_Ad->SetClosedHandler([this] { HandleOnInterstitialAdClosed(); });
}

void GoogleAdManager::Show_Full_Ads() {
    // An ad that is missing or still loading is replaced by a fresh one and nothing is shown this
    // time. The view is logged further down, so it counts only ads that are really put on screen.
    if (!ms_Ad || !ms_Ad->IsLoaded()) {
        engine().log().Info("No full-screen ad loaded; loading one.");
        Load_Full_Ad();
        return;
    }
    AnalyticsManager::Instance().Ad_View(Ad_Type::Full_Ad);
    ms_Ad->Show();
}

void GoogleAdManager::QuestAdsLoaded() { engine().log().Info("QuestAdsLoaded event received"); }

void GoogleAdManager::QuestAdsFailedToLoad(const std::string& message) {
    engine().log().Info("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}

void GoogleAdManager::QuestAdsOpened() { engine().log().Info("QuestAdsOpened event received"); }

void GoogleAdManager::QuestAdsStarted() { engine().log().Info("HandleRewardBasedVideoStarted event received"); }

void GoogleAdManager::QuestAdsClosed() {
    engine().log().Info("HandleRewardBasedVideoClosed event received");
    NoteAdAnswer(engine(), AdAnswer::RewardedClosed);
    if (Current_Type == Ad_Type::ReStart) {
        if (PlayHooks* play = PlayHooks::Find(engine())) play->On_Complete_ReStart_Ads();
    }
}

void GoogleAdManager::QuestAdsRewarded(double amount, const std::string& rewardType) {
    engine().log().Info("HandleRewardBasedVideoRewarded event received for " + Number(amount) + " " + rewardType);
    NoteAdAnswer(engine(), AdAnswer::RewardedPaid);
    // The purpose is copied and Current_Type cleared before the grant, so a close that follows the
    // payment finds Null and does not run the continue a second time.
    const Ad_Type type = Current_Type;
    AnalyticsManager::Instance().Ad_Complete(type);
    Current_Type = Ad_Type::Null;
    GrantAdReward(engine(), type);
}

void GoogleAdManager::QuestAdsLeftApplication() {
    engine().log().Info("HandleRewardBasedVideoLeftApplication event received");
}

void GoogleAdManager::HandleOnInterstitialAdClosed() {
    engine::Engine& e = engine();
    // Restarts the same play count and ad time that AdsManager::Show_Ads resets for rewarded ads.
    e.Service<engine::Prefs>().SetInt("Play_Count", 0);
    AdsAccount::Of(e).User().Regularly_Time(
        common::DateTimeFromSystem(e.Service<engine::Device>().UtcNow()));
    if (ms_Ad) {
        ms_Ad->Destroy();
        // This runs inside the closing ad's own handler, so the object is parked in closedAd_
        // instead of being replaced by Load_Full_Ad while its callback is still on the stack. It
        // stays there until the next full-screen ad closes and takes its place.
        closedAd_ = std::move(ms_Ad);
    }
    Load_Full_Ad();
}

}  // namespace game
