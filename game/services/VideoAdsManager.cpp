/*
 * Shows video ads for the game's different purposes and carries out what follows from each answer.
 * Show_Ads chooses a result handler by ad type and passes it to the service; Update polls that
 * service every time it runs, which is how due answers reach the handler. A finished ad leads to
 * its reward, while a continue ad also has to settle the waiting run when it fails or is skipped.
 */
#include "game/services/VideoAdsManager.h"

#include <string>

#include "engine/core/Engine.h"
#include "game/services/AdsAccount.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/GoogleAdManager.h"
#include "game/services/PlatformServices.h"
#include "game/services/PlayHooks.h"
#include "game/services/ReplayedAdService.h"
#include "game/services/ServiceSettings.h"

namespace game {

VideoAdsManager& VideoAdsManager::Instance() { return engine::Engine::Current().GetManager<VideoAdsManager>(); }

VideoAdService& VideoAdsManager::Service() const { return PlatformServices::Of(engine()).VideoAds(); }

void VideoAdsManager::Start() {
    // A service that already reports itself initialized is left alone, as the one of a playback
    // does from the start.
    if (!Service().IsInitialized()) Service().Initialize(std::string(service_ids::kVideoAdsGameId));
}

void VideoAdsManager::Update() { Service().Poll(engine().time().realtimeSinceStartup); }

bool VideoAdsManager::Check_Ads() const { return Service().IsReady(service_ids::kVideoAdsPlacement); }

void VideoAdsManager::Show_Ads(Ad_Type Type) {
    AnalyticsManager::Instance().Ad_View(Type);
    if (!Service().IsReady()) {
        // No ad to show: a continue that waits for its ad would never end, so the run ends with the
        // result panel.
        if (Type == Ad_Type::ReStart) EndRunWithoutAd();
        return;
    }
    switch (Type) {
        case Ad_Type::Quest_Refresh: _ShowOpt.resultCallback = [this](ShowResult r) { OnQuestRefreshCallBack(r); }; break;
        case Ad_Type::ReStart: _ShowOpt.resultCallback = [this](ShowResult r) { OnReStartCallBack(r); }; break;
        case Ad_Type::Double_Gold: _ShowOpt.resultCallback = [this](ShowResult r) { OnDoubleGoldCallBack(r); }; break;
        case Ad_Type::Regularly: _ShowOpt.resultCallback = [this](ShowResult r) { OnRegularlyCallBack(r); }; break;
        case Ad_Type::Full_Ad:
        case Ad_Type::Null: break;
    }
    // Set for each show, since _ShowOpt is reused from one ad to the next.
    _ShowOpt.purpose = static_cast<int>(Type);
    // The answer is noted before the game acts on it (a recorder writes it down).
    ShowOptions shown = _ShowOpt;
    // The wrapper holds its own copy of the handler, so a later Show_Ads that changes _ShowOpt
    // does not alter what this ad's answer runs.
    shown.resultCallback = [this, handle = _ShowOpt.resultCallback](ShowResult r) {
        NoteAdAnswer(engine(), AnswerOf(r));
        if (handle) handle(r);
    };
    Service().Show(shown);
}

// Used both when no ad is ready and when a continue ad fails. With no run to end, it does nothing.
void VideoAdsManager::EndRunWithoutAd() {
    engine::Engine& e = engine();
    if (PlayHooks* play = PlayHooks::Find(e)) {
        e.log().Info("No continue ad can be shown; the run ends.");
        play->On_Complete_ReStart_Ads();
    }
}

// Each result has to move the run on, because the run is waiting for this ad: a failure ends it, a
// skip goes back to the continue panel, and a finished ad grants the continue.
void VideoAdsManager::OnReStartCallBack(ShowResult result) {
    engine::Engine& e = engine();
    e.log().Info("OnReStartCallBack result : " + std::string(ShowResultName(result)));
    switch (result) {
        case ShowResult::Failed:
            e.log().Info("Show Ads Failed.");
            EndRunWithoutAd();
            break;
        case ShowResult::Skipped:
            if (PlayHooks* play = PlayHooks::Find(e)) {
                play->ContinuePanel_Open(true);
            } else {
                e.log().Warning("Continue ad skipped with no run screens up.");
            }
            break;
        case ShowResult::Finished:
            // Completion is reported for finished ads only, before the reward is granted.
            AnalyticsManager::Instance().Ad_Complete(Ad_Type::ReStart);
            GrantAdReward(e, Ad_Type::ReStart);
            break;
    }
}

// A failed or skipped ad only leaves a log line, as nothing waits for this answer.
void VideoAdsManager::OnDoubleGoldCallBack(ShowResult result) {
    engine::Engine& e = engine();
    switch (result) {
        case ShowResult::Failed: e.log().Info("Show Ads Failed."); break;
        case ShowResult::Skipped: e.log().Info("Ads Skipped."); break;
        case ShowResult::Finished:
            AnalyticsManager::Instance().Ad_Complete(Ad_Type::Double_Gold);
            // This reward goes through the account's own request instead of GrantAdReward, which
            // the continue and quest ads use.
            AdsAccount::Of(e).Protocol_Gold_Buff();
            e.log().Info("DoubleGold Ads Finished. Get Reward.");
            break;
    }
}

// Only a finished ad grants the refresh; the other results are just logged.
void VideoAdsManager::OnQuestRefreshCallBack(ShowResult result) {
    engine::Engine& e = engine();
    switch (result) {
        case ShowResult::Failed: e.log().Info("Show Ads Failed."); break;
        case ShowResult::Skipped: e.log().Info("Ads Skipped."); break;
        case ShowResult::Finished:
            AnalyticsManager::Instance().Ad_Complete(Ad_Type::Quest_Refresh);
            GrantAdReward(e, Ad_Type::Quest_Refresh);
            e.log().Info("QuestRefresh Ads Finished. Get Reward.");
            break;
    }
}

// Each result just writes a log line: no reward is granted here and no completion is reported.
void VideoAdsManager::OnRegularlyCallBack(ShowResult result) {
    engine::Engine& e = engine();
    switch (result) {
        case ShowResult::Failed: e.log().Info("Show Ads Failed."); break;
        case ShowResult::Skipped: e.log().Info("Ads Skipped."); break;
        case ShowResult::Finished: e.log().Info("Regularly Ads Finished. Get Reward."); break;
    }
}

}  // namespace game
