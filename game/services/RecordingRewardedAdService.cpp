/*
 * Imitates rewarded and full-screen ads without a network, logging calls and running the listener
 * or closed handler inside the call that causes them. The `fill` switch decides at load time
 * whether an ad is there, and showing it uses it up, so each show needs a load before it.
 */
#include "game/services/RecordingRewardedAdService.h"

#include <algorithm>
#include <utility>

namespace game {

class RecordingRewardedAdService::Interstitial : public InterstitialAd {
public:
    // The log is shared, so an ad can still record its Destroy after the service is gone. Load,
    // and Show of a loaded ad, read switches through the plain owner pointer and need the service
    // alive.
    Interstitial(RecordingRewardedAdService& owner, std::string unit)
        : calls_(owner.calls_), owner_(&owner), unit_(std::move(unit)) {}
    void Load(const AdRequest&) override {
        calls_->push_back({"Interstitial.Load", {unit_}});
        loaded_ = owner_->fill;
    }
    bool IsLoaded() const override { return loaded_; }
    void Show() override {
        calls_->push_back({"Interstitial.Show", {unit_}});
        if (!loaded_) return;
        // Cleared before the handler runs, so that a handler which loads the next ad keeps it
        // loaded.
        loaded_ = false;
        if (owner_->closeInterstitialOnShow && closed_) closed_();
    }
    void Destroy() override { calls_->push_back({"Interstitial.Destroy", {unit_}}); }
    void SetClosedHandler(std::function<void()> handler) override { closed_ = std::move(handler); }

private:
    std::shared_ptr<std::vector<Call>> calls_;
    RecordingRewardedAdService* owner_;
    std::string unit_;
    bool loaded_ = false;
    std::function<void()> closed_;
};

void RecordingRewardedAdService::Initialize(const std::string& appId) { calls_->push_back({"Initialize", {appId}}); }

void RecordingRewardedAdService::LoadRewarded(const AdRequest& request, const std::string& adUnitId) {
    calls_->push_back({"LoadRewarded", {adUnitId}});
    lastRequest_ = request;
    // With no listener to tell, the outcome shows only in IsRewardedLoaded.
    if (listener_ == nullptr) {
        rewardedLoaded_ = fill;
        return;
    }
    if (!fill) {
        listener_->QuestAdsFailedToLoad(kNoFill);
        return;
    }
    // Set before the listener is told, because it may call ShowRewarded from inside
    // QuestAdsLoaded.
    rewardedLoaded_ = true;
    listener_->QuestAdsLoaded();
}

void RecordingRewardedAdService::ShowRewarded() {
    calls_->push_back({"ShowRewarded", {}});
    if (!rewardedLoaded_) return;
    // The ad is used up even without a listener, and clearing it first keeps a load made from one
    // of the callbacks below.
    rewardedLoaded_ = false;
    if (listener_ == nullptr) return;
    listener_->QuestAdsOpened();
    listener_->QuestAdsStarted();
    // The reward comes before the close, so a listener knows at the close whether it was earned.
    // With watchToEnd off the order is opened, started, closed.
    if (watchToEnd) listener_->QuestAdsRewarded(rewardAmount, rewardType);
    listener_->QuestAdsClosed();
}

std::unique_ptr<InterstitialAd> RecordingRewardedAdService::NewInterstitial(const std::string& adUnitId) {
    calls_->push_back({"NewInterstitial", {adUnitId}});
    return std::make_unique<Interstitial>(*this, adUnitId);
}

std::size_t RecordingRewardedAdService::CountOf(const std::string& op) const {
    return static_cast<std::size_t>(
        std::count_if(calls_->begin(), calls_->end(), [&](const Call& c) { return c.op == op; }));
}

}  // namespace game
