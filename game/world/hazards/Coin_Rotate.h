#pragma once
// Spins a coin standing on the strip: every frame it turns about its own up axis by `rotateSpeed`
// degrees, scaled by the time scale (so it stands still while the game is paused).
#include "engine/core/Component.h"

namespace game {

class Coin_Rotate : public engine::Cloneable<Coin_Rotate, engine::Behaviour> {
public:
    float rotateSpeed = 3.0f;  // degrees per frame

    void Update() override;
};

// Put on a piece of the strip that carries coins: each time the piece is laid again (shown), the
// coins the rider took on its last pass stand there again.
class CoinRefill : public engine::Cloneable<CoinRefill, engine::Behaviour> {
public:
    void OnEnable() override;
};

}  // namespace game
