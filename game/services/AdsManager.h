#pragma once
// The front of the ads: every rewarded ad is asked for here. A purpose that the user's account
// already pays for is granted at once; otherwise the first ads service shows it when it has one
// loaded (never for the continue), else the second service does. Keeps the first service loaded.
#include "engine/core/Component.h"
#include "game/services/Ad_Type.h"

namespace game {

class AdsManager : public engine::Cloneable<AdsManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "AdsManager";
    static AdsManager& Instance();

    void Show_Ads(Ad_Type Type);
    void Show_Banner_Ads() {}

    void Awake() override;

private:
    engine::Sequence Load_Ads();
};

}  // namespace game
