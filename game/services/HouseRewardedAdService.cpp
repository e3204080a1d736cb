/*
 * Keeps the load state of the rewarded ad and of each full-screen ad, and plays them all through
 * one shared player. A load only queues a closure; Poll runs the queue and then moves the player
 * on, so Poll must be called for anything to load or finish. As the player takes one ad at a time,
 * an ad shown while another plays is answered Failed at once and goes straight to its closed
 * event.
 */
#include "game/services/HouseRewardedAdService.h"

#include <utility>

#include "engine/core/Engine.h"
#include "game/services/Ad_Type.h"
#include "game/services/AdsAccount.h"

namespace game {

constexpr const char* kNoAccount = "no account on the game server yet";

// A missing AdsAccount service counts as having no account.
bool HouseRewardedAdService::Shared::HasAccount() const {
    auto* account = engine.TryService<AdsAccount>();
    return account != nullptr && !account->User().User_Code().empty();
}

// One full-screen ad. Its closures hold a bare this together with a weak reference to alive_,
// which expires with the object, so an answer that comes after its destruction returns before
// touching a member.
class HouseRewardedAdService::Interstitial : public InterstitialAd {
public:
    Interstitial(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    void Load(const AdRequest&) override {
        state_ = State::Loading;
        std::weak_ptr<bool> alive = alive_;
        shared_->due.push_back([this, alive] {
            // A Destroy between Load and the next Poll sets the state to Empty, and the queued
            // answer is then dropped.
            if (alive.expired() || state_ != State::Loading) return;
            state_ = shared_->HasAccount() ? State::Loaded : State::Empty;
        });
    }
    bool IsLoaded() const override { return state_ == State::Loaded; }
    void Show() override {
        if (state_ != State::Loaded) return;
        state_ = State::Showing;
        ShowOptions options;
        options.purpose = static_cast<int>(Ad_Type::Full_Ad);
        std::weak_ptr<bool> alive = alive_;
        // Whatever the answer, the user is back in the game: the ad is closed.
        options.resultCallback = [this, alive](ShowResult) {
            if (alive.expired()) return;
            state_ = State::Empty;
            if (closed_) {
                // Called through a copy, since the handler may set a new one or call Destroy,
                // which would clear closed_ while it runs.
                auto handler = closed_;
                handler();
            }
        };
        shared_->player->Show(options);
    }
    void Destroy() override {
        closed_ = {};
        state_ = State::Empty;
    }
    void SetClosedHandler(std::function<void()> handler) override { closed_ = std::move(handler); }

private:
    std::shared_ptr<Shared> shared_;
    State state_ = State::Empty;
    std::function<void()> closed_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

HouseRewardedAdService::HouseRewardedAdService(engine::Engine& engine) : shared_(std::make_shared<Shared>(engine)) {}

HouseRewardedAdService::~HouseRewardedAdService() = default;

void HouseRewardedAdService::Initialize(const std::string&) {}

void HouseRewardedAdService::LoadRewarded(const AdRequest&, const std::string&) {
    if (rewarded_ == State::Loading || rewarded_ == State::Loaded || rewarded_ == State::Showing) return;
    rewarded_ = State::Loading;
    shared_->due.push_back([this] {
        if (rewarded_ != State::Loading) return;
        if (shared_->HasAccount()) {
            rewarded_ = State::Loaded;
            if (listener_) listener_->QuestAdsLoaded();
        } else {
            rewarded_ = State::Empty;
            if (listener_) listener_->QuestAdsFailedToLoad(kNoAccount);
        }
    });
}

void HouseRewardedAdService::ShowRewarded() {
    if (rewarded_ != State::Loaded) return;
    rewarded_ = State::Showing;
    ShowOptions options;
    options.purpose = purpose_;
    options.resultCallback = [this](ShowResult result) {
        // Emptied before the events go out, so a listener can call LoadRewarded from them and have
        // it accepted.
        rewarded_ = State::Empty;
        RewardedAdListener* l = listener_;
        if (!l) return;
        if (result == ShowResult::Finished) l->QuestAdsRewarded(1.0, "reward");
        l->QuestAdsClosed();
    };
    if (listener_) {
        listener_->QuestAdsOpened();
        listener_->QuestAdsStarted();
    }
    shared_->player->Show(options);
}

std::unique_ptr<InterstitialAd> HouseRewardedAdService::NewInterstitial(const std::string&) {
    return std::make_unique<Interstitial>(shared_);
}

void HouseRewardedAdService::Poll(double realtimeSeconds) {
    // The queue is moved out before it runs, because a listener may start a new load from its
    // event and push to it. Such work waits for the next Poll.
    auto due = std::move(shared_->due);
    shared_->due.clear();
    for (auto& f : due) f();
    shared_->player->Poll(realtimeSeconds);
}

}  // namespace game
