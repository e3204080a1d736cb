#pragma once
// An arrow of the position guide under the character: turns about its own up axis by `angleSpeed`
// degrees every physics step.
#include "engine/core/Component.h"

namespace game {

class ChaLocCircleArrow : public engine::Cloneable<ChaLocCircleArrow, engine::Behaviour> {
public:
    float angleSpeed = 1.5f;

    void FixedUpdate() override;
};

}  // namespace game
