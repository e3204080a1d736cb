#pragma once
// What an ad's service answered, as a replay holds it, and the ads a playback shows instead of the
// outside services: none on screen, each recorded answer given in its recorded frame through the
// same listener or callback the live service used, so the game reacts (and asks its server) as it
// did live. A live game notes every answer with NoteAdAnswer; a recorder writes them down.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/services/RewardedAdService.h"
#include "game/services/VideoAdService.h"

namespace engine {
class Engine;
}

namespace game {

enum class AdAnswer : std::uint8_t {
    RewardedClosed = 0,  // the rewarded video ad closed
    RewardedPaid = 1,    // the rewarded video ad paid its reward
    VideoFailed = 2,     // the video ad answered Failed, Skipped or Finished
    VideoSkipped = 3,
    VideoFinished = 4,
};

// Tells the engine's ad-answer observer (PlatformServices::onAdAnswer) of an answer the game is given.
void NoteAdAnswer(engine::Engine& e, AdAnswer answer);
// The video ad's answer as an AdAnswer, and back.
AdAnswer AnswerOf(ShowResult result);
ShowResult ResultOf(AdAnswer answer);

// The recorded answers, shared by the two replayed services.
struct RecordedAds {
    struct Answer {
        std::uint32_t frame = 0;  // the frame it was given in (HTTP client frames, 0 the first)
        AdAnswer answer = AdAnswer::RewardedClosed;
    };
    explicit RecordedAds(engine::Engine& e, std::vector<Answer> answers) : engine(e), answers(std::move(answers)) {}
    engine::Engine& engine;
    std::vector<Answer> answers;
    std::size_t next = 0;
    // The next answer not given yet; null when none is left.
    const Answer* Next() const { return next < answers.size() ? &answers[next] : nullptr; }
    // The next answer when it is of the rewarded ad (or not) and due in the frame running now.
    const Answer* Due(bool rewarded) const;
    static bool IsRewarded(AdAnswer a) { return a == AdAnswer::RewardedClosed || a == AdAnswer::RewardedPaid; }
};

// The rewarded video ad of a playback: loaded when the next recorded answer is the rewarded ad's.
class ReplayedRewardedAds : public RewardedAdService {
public:
    explicit ReplayedRewardedAds(std::shared_ptr<RecordedAds> ads) : ads_(std::move(ads)) {}
    void Initialize(const std::string&) override {}
    void SetRewardedListener(RewardedAdListener* listener) override { listener_ = listener; }
    bool IsRewardedLoaded() const override;
    void LoadRewarded(const AdRequest&, const std::string&) override {}
    void ShowRewarded() override;
    // Full-screen ads never load in a playback.
    std::unique_ptr<InterstitialAd> NewInterstitial(const std::string& adUnitId) override;
    void Poll(double realtimeSeconds) override;

private:
    std::shared_ptr<RecordedAds> ads_;
    RewardedAdListener* listener_ = nullptr;
    bool showing_ = false;
};

// The video ad of a playback: ready when the next recorded answer is a video ad's.
class ReplayedVideoAds : public VideoAdService {
public:
    explicit ReplayedVideoAds(std::shared_ptr<RecordedAds> ads) : ads_(std::move(ads)) {}
    bool IsInitialized() const override { return true; }
    void Initialize(const std::string&) override {}
    bool IsReady(std::string_view placement = {}) const override;
    void Show(const ShowOptions& options) override;
    void Poll(double realtimeSeconds) override;

private:
    std::shared_ptr<RecordedAds> ads_;
    std::unique_ptr<ShowOptions> showing_;
};

}  // namespace game
