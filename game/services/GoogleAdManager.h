#pragma once
// Drives the first ads service: the rewarded video ad (loaded in the background, shown on request,
// paying the reward of its purpose) and the full-screen ads shown after some run results.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "game/services/Ad_Type.h"
#include "game/services/RewardedAdService.h"

namespace game {

class GoogleAdManager : public engine::Cloneable<GoogleAdManager, engine::Behaviour>, public RewardedAdListener {
public:
    static constexpr const char* kObjectName = "GoogleAdManager";
    static GoogleAdManager& Instance();

    GoogleAdManager();
    GoogleAdManager(const GoogleAdManager& o);

    std::string Quest_Ad_Id;
    std::string Quest_Ad_IOS_Id;
    std::string Regularly_Ad_Id;
    std::string Regularly_Ad_IOS_Id;
    // The purpose of the rewarded ad on screen; Null when none.
    Ad_Type Current_Type = Ad_Type::Null;
    // The service's rewarded video ad (the service itself holds the one object).
    RewardedAdService* m_Ad = nullptr;
    // The current full-screen ad.
    std::unique_ptr<InterstitialAd> ms_Ad;

    // The targeting of every ad load.
    static AdRequest CreateAdRequest();

    // A rewarded video ad is loaded.
    bool Check_Ads() const;
    void Load_Ad();
    // Shows the rewarded ad for `Type`; with none loaded, asks for one and shows nothing.
    void Show_Ad(Ad_Type Type);
    void Load_Full_Ad();
    // Shows the full-screen ad; with none loaded, asks for a new one and shows nothing.
    void Show_Full_Ads();

    // Rewarded-ad events.
    void QuestAdsLoaded() override;
    void QuestAdsFailedToLoad(const std::string& message) override;
    void QuestAdsOpened() override;
    void QuestAdsStarted() override;
    void QuestAdsClosed() override;
    void QuestAdsRewarded(double amount, const std::string& rewardType) override;
    void QuestAdsLeftApplication() override;
    void HandleOnInterstitialAdClosed();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    engine::Sequence Load_Ads();
    // A closed full-screen ad is kept until the next one closes: its own close handler is what
    // replaces it, so it must outlive that call.
    std::unique_ptr<InterstitialAd> closedAd_;
    RewardedAdService& Service() const;
};

// Pays the reward of a watched rewarded ad of that purpose (the ads layer's common step).
void GrantAdReward(engine::Engine& e, Ad_Type Type);

}  // namespace game
