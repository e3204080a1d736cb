/*
 * Gives the game recorded ad answers in place of real ads, at the frames they were recorded for. A
 * service counts as ready when the next recorded answer is of its kind; showing only marks the ad
 * as open, and Poll delivers the answer when Due allows it. Each delivery moves the shared
 * position forward, so answers are used strictly in order.
 */
#include "game/services/ReplayedAdService.h"

#include <utility>

#include "engine/core/Engine.h"
#include "engine/platform/HttpClient.h"
#include "game/services/PlatformServices.h"

namespace game {

void NoteAdAnswer(engine::Engine& e, AdAnswer answer) {
    // The observer is optional; with none set the answer is simply not noted.
    if (const auto& observer = PlatformServices::Of(e).onAdAnswer) observer(answer);
}

AdAnswer AnswerOf(ShowResult result) {
    switch (result) {
        case ShowResult::Failed: return AdAnswer::VideoFailed;
        case ShowResult::Skipped: return AdAnswer::VideoSkipped;
        case ShowResult::Finished: return AdAnswer::VideoFinished;
    }
    // Reached only by a value outside the three named results, which counts as a failure.
    return AdAnswer::VideoFailed;
}

// Undoes AnswerOf for the three video answers; rewarded answers fall to Failed.
ShowResult ResultOf(AdAnswer answer) {
    switch (answer) {
        case AdAnswer::VideoSkipped: return ShowResult::Skipped;
        case AdAnswer::VideoFinished: return ShowResult::Finished;
        default: return ShowResult::Failed;
    }
}

const RecordedAds::Answer* RecordedAds::Due(bool rewarded) const {
    const Answer* a = Next();
    // An answer of the other kind at the front is not skipped: it holds this kind back until it is
    // used.
    if (a == nullptr || IsRewarded(a->answer) != rewarded) return nullptr;
    // The frame running now, counted as the recorder counted it.
    const auto* http = engine.TryService<engine::HttpClient>();
    // With frames() at 5 the running frame is 4: an answer for frame 4 or earlier is due, one for
    // frame 5 waits. Zero is tested first, so 1 is never taken from it.
    if (http == nullptr || http->frames() == 0 || a->frame > http->frames() - 1) return nullptr;
    return a;
}

namespace {

// Gives callers a real object instead of null; its closed handler is dropped and never runs.
class NeverLoaded : public InterstitialAd {
public:
    void Load(const AdRequest&) override {}
    bool IsLoaded() const override { return false; }
    void Show() override {}
    void Destroy() override {}
    void SetClosedHandler(std::function<void()>) override {}
};

}  // namespace

bool ReplayedRewardedAds::IsRewardedLoaded() const {
    // The answer's frame is not checked here, since the ad has to open before its answer is due.
    const RecordedAds::Answer* a = ads_->Next();
    return !showing_ && a != nullptr && RecordedAds::IsRewarded(a->answer);
}

void ReplayedRewardedAds::ShowRewarded() {
    if (!IsRewardedLoaded()) return;
    showing_ = true;
}

std::unique_ptr<InterstitialAd> ReplayedRewardedAds::NewInterstitial(const std::string&) {
    return std::make_unique<NeverLoaded>();
}

void ReplayedRewardedAds::Poll(double) {
    // Several answers may fall in one frame: a paid and a closed answer both due are delivered in
    // the same poll.
    while (showing_) {
        const RecordedAds::Answer* a = ads_->Due(true);
        if (a == nullptr) return;
        const AdAnswer answer = a->answer;
        ++ads_->next;
        // Updated before the listener is told, so it can show the next ad from inside
        // QuestAdsClosed.
        if (answer == AdAnswer::RewardedClosed) showing_ = false;
        // Without a listener the answers are still used up, which keeps the later ones in step.
        if (listener_ == nullptr) continue;
        if (answer == AdAnswer::RewardedPaid) {
            listener_->QuestAdsRewarded(1.0, "reward");
        } else {
            listener_->QuestAdsClosed();
        }
    }
}

bool ReplayedVideoAds::IsReady(std::string_view) const {
    const RecordedAds::Answer* a = ads_->Next();
    return !showing_ && a != nullptr && !RecordedAds::IsRewarded(a->answer);
}

void ReplayedVideoAds::Show(const ShowOptions& options) {
    if (!IsReady()) {
        // Answered at once, without using up a recorded answer.
        if (options.resultCallback) options.resultCallback(ShowResult::Failed);
        return;
    }
    showing_ = std::make_unique<ShowOptions>(options);
}

void ReplayedVideoAds::Poll(double) {
    if (!showing_) return;
    const RecordedAds::Answer* a = ads_->Due(false);
    if (a == nullptr) return;
    const ShowResult result = ResultOf(a->answer);
    ++ads_->next;
    // Taking the options out first lets the callback call Show again while they stay alive until
    // it returns.
    const std::unique_ptr<ShowOptions> shown = std::move(showing_);
    if (shown->resultCallback) shown->resultCallback(result);
}

}  // namespace game
