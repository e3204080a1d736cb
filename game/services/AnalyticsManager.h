#pragma once
// Sends the game's analytics events: ad views and completed ads, box requests, run results and the
// first social sign-up. Each operation builds one event and hands it to the analytics service at once;
// nothing is stored or retried.
#include <string>

#include "engine/core/Component.h"
#include "game/services/Ad_Type.h"

namespace game {

class AnalyticsManager : public engine::Cloneable<AnalyticsManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "AnalyticsManager";
    static AnalyticsManager& Instance();

    // "Ad_View" with "Ad_Type" = the member name.
    void Ad_View(Ad_Type Type);
    // "Ad_Complete" with "Ad_Type" = the member name.
    void Ad_Complete(Ad_Type Type);
    // "Box_Buy" with "Box_Buy" = 1.
    void Box_Buy();
    // The post-score event: score = movemeter, level = the theme's name, "Gold" = gold, character =
    // the selected character id. `theme_id` is the theme index as decimal text.
    void Stage_Clear(const std::string& movemeter, const std::string& theme_id, const std::string& gold);
    // The sign-up event with "Sign_Type" = "Google" (1 and any value but 2 and 3), "Facebook" (2), "Apple" (3).
    void Sign_Up(int Auth_Type);

    void Awake() override;
    // Lets the service deliver what it holds.
    void Update() override;
};

}  // namespace game
