#pragma once
// The first ads service when it is not there: every call is recorded, no ad ever loads (each load
// answers "failed to load"), so nothing is shown. Tests switch `fill` on: loads then succeed and a
// shown rewarded ad plays to the end (opened, started, rewarded, closed) unless `watchToEnd` is off.
#include <memory>
#include <string>
#include <vector>

#include "game/services/RewardedAdService.h"

namespace game {

class RecordingRewardedAdService : public RewardedAdService {
public:
    struct Call {
        std::string op;
        std::vector<std::string> args;
        bool operator==(const Call&) const = default;
    };
    static constexpr const char* kNoFill = "No ads service on this device";

    void Initialize(const std::string& appId) override;
    void SetRewardedListener(RewardedAdListener* listener) override { listener_ = listener; }
    bool IsRewardedLoaded() const override { return rewardedLoaded_; }
    void LoadRewarded(const AdRequest& request, const std::string& adUnitId) override;
    void ShowRewarded() override;
    std::unique_ptr<InterstitialAd> NewInterstitial(const std::string& adUnitId) override;

    const std::vector<Call>& Calls() const { return *calls_; }
    std::size_t CountOf(const std::string& op) const;
    const AdRequest& lastRequest() const { return lastRequest_; }
    RewardedAdListener* listener() const { return listener_; }

    // --- how it answers (defaults: unavailable)
    bool fill = false;
    bool watchToEnd = true;
    double rewardAmount = 1.0;
    std::string rewardType = "reward";

    // Closes the full-screen ad on show (as a user would), running its closed handler.
    bool closeInterstitialOnShow = true;

private:
    class Interstitial;
    std::shared_ptr<std::vector<Call>> calls_ = std::make_shared<std::vector<Call>>();
    RewardedAdListener* listener_ = nullptr;
    bool rewardedLoaded_ = false;
    AdRequest lastRequest_;
};

}  // namespace game
