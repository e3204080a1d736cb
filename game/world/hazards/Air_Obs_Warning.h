#pragma once
// The eagle's warning mark: each time it is shown, it hides itself half a second later.
#include "engine/core/Component.h"

namespace game {

class Air_Obs_Warning : public engine::Cloneable<Air_Obs_Warning, engine::Behaviour> {
public:
    static constexpr double kShowSeconds = 0.5;

    void OnEnable() override;

private:
    engine::Sequence HideLater();
};

}  // namespace game
