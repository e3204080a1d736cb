#pragma once
// The first ads service backed by the game server's house ads: the rewarded video ad and the
// full-screen ads. A load succeeds once the game has an account on the server (every account has
// fill: the catalogue is the server's own); the answer comes on the next Poll, as a network service's
// would. Showing plays the ad through a HouseAdService (the server starts the view, the ad runs its
// length, the view is redeemed) and turns its answer into the listener's events: watched to the end,
// rewarded then closed; skipped or failed, closed only. A shown ad is used up: the next one is loaded.
#include <functional>
#include <memory>
#include <string>

#include "game/services/HouseAdService.h"
#include "game/services/RewardedAdService.h"

namespace engine {
class Engine;
}

namespace game {

class HouseRewardedAdService : public RewardedAdService {
public:
    explicit HouseRewardedAdService(engine::Engine& engine);
    ~HouseRewardedAdService() override;

    void Initialize(const std::string& appId) override;
    void SetRewardedListener(RewardedAdListener* listener) override { listener_ = listener; }
    bool IsRewardedLoaded() const override { return rewarded_ == State::Loaded; }
    void LoadRewarded(const AdRequest& request, const std::string& adUnitId) override;
    void SetPurpose(int purpose) override { purpose_ = purpose; }
    void ShowRewarded() override;
    std::unique_ptr<InterstitialAd> NewInterstitial(const std::string& adUnitId) override;
    void Poll(double realtimeSeconds) override;

    // The ad on screen, for tests and the dump (one at a time, rewarded or full-screen).
    HouseAdService& player() { return *shared_->player; }

    enum class State { Empty, Loading, Loaded, Showing };
    State rewardedState() const { return rewarded_; }

private:
    class Interstitial;
    struct Shared {
        explicit Shared(engine::Engine& e) : engine(e), player(std::make_unique<HouseAdService>(e)) {}
        engine::Engine& engine;
        std::unique_ptr<HouseAdService> player;
        // Work for the next Poll: load answers are not given inside the load call.
        std::vector<std::function<void()>> due;
        // An account to ask the server for ads with.
        bool HasAccount() const;
    };

    std::shared_ptr<Shared> shared_;
    RewardedAdListener* listener_ = nullptr;
    State rewarded_ = State::Empty;
    int purpose_ = -1;
};

}  // namespace game
