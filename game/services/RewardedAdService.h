#pragma once
// The first ads service: one rewarded video ad object and full-screen (interstitial) ads. Events
// come back through listeners on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace game {

// The targeting sent with every ad load.
struct AdRequest {
    std::vector<std::string> keywords;
    enum class Gender { Unknown, Male, Female } gender = Gender::Unknown;
    int birthYear = 0, birthMonth = 0, birthDay = 0;
    bool childDirected = false;
    std::vector<std::pair<std::string, std::string>> extras;
};

// The events of the rewarded video ad.
class RewardedAdListener {
public:
    virtual ~RewardedAdListener() = default;
    virtual void QuestAdsLoaded() = 0;
    virtual void QuestAdsFailedToLoad(const std::string& message) = 0;
    virtual void QuestAdsOpened() = 0;
    virtual void QuestAdsStarted() = 0;
    virtual void QuestAdsClosed() = 0;
    virtual void QuestAdsRewarded(double amount, const std::string& rewardType) = 0;
    virtual void QuestAdsLeftApplication() = 0;
};

// One full-screen ad.
class InterstitialAd {
public:
    virtual ~InterstitialAd() = default;
    virtual void Load(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
    // Called when the user closes the ad.
    virtual void SetClosedHandler(std::function<void()> handler) = 0;
};

class RewardedAdService {
public:
    virtual ~RewardedAdService() = default;
    virtual void Initialize(const std::string& appId) = 0;
    // The single rewarded video ad.
    virtual void SetRewardedListener(RewardedAdListener* listener) = 0;
    virtual bool IsRewardedLoaded() const = 0;
    virtual void LoadRewarded(const AdRequest& request, const std::string& adUnitId) = 0;
    // The purpose (an Ad_Type value) of the rewarded ad shown next; a service that verifies views
    // with the game server starts the view for it.
    virtual void SetPurpose(int purpose) { (void)purpose; }
    virtual void ShowRewarded() = 0;
    // A new full-screen ad object for an ad unit.
    virtual std::unique_ptr<InterstitialAd> NewInterstitial(const std::string& adUnitId) = 0;
    // Delivers answers that are due; the owning manager calls it once a frame with the real time.
    virtual void Poll(double realtimeSeconds) { (void)realtimeSeconds; }
};

}  // namespace game
