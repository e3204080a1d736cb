#pragma once
// The title scene's controller: brings up the message scene, fades the logo in and then brings
// the game manager to life, which sets the screen up and runs the loading sequence.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace engine::ui {
class Sprite;
}

namespace game {

class TitleManager : public engine::Cloneable<TitleManager, engine::Behaviour> {
public:
    // The logo's alpha rises by this much every kFadeInterval seconds, ten times (0.0 .. 0.9).
    static constexpr float kFadeStep = 0.1f;
    static constexpr int kFadeSteps = 10;
    static constexpr double kFadeInterval = 0.1;
    // Pause after the fade before the game manager starts.
    static constexpr double kHoldSeconds = 0.65;

    engine::Handle<engine::ui::Sprite> Logo_Image;

    void Start() override;
    bool CallMethod(std::string_view name) override;

    engine::Sequence Title_Sequence();
};

}  // namespace game
