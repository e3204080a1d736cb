#pragma once
// Drives the second ads service: video ads that answer failed, skipped or finished, each purpose with
// its own result callback.
#include "engine/core/Component.h"
#include "game/services/Ad_Type.h"
#include "game/services/VideoAdService.h"

namespace game {

class VideoAdsManager : public engine::Cloneable<VideoAdsManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "VideoAdsManager";
    static VideoAdsManager& Instance();

    ShowOptions _ShowOpt;

    // Whether the placement "rewardedVideo" is ready.
    bool Check_Ads() const;
    void Show_Ads(Ad_Type Type);

    void OnReStartCallBack(ShowResult result);
    void OnDoubleGoldCallBack(ShowResult result);
    void OnQuestRefreshCallBack(ShowResult result);
    void OnRegularlyCallBack(ShowResult result);

    void Start() override;
    // Delivers the service's answers on the main thread.
    void Update() override;

private:
    VideoAdService& Service() const;
    // The continue's ad cannot be shown (none ready, or it failed): the run ends with its result.
    void EndRunWithoutAd();
};

}  // namespace game
