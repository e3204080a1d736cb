#pragma once
// Spins a coin standing on the strip: every frame it turns about its own up axis by `rotateSpeed`
// degrees, scaled by the time scale (so it stands still while the game is paused).
//
// Where the turn cannot change what the coin touches (its only volumes are spheres about its
// origin, and it carries no children whose places would turn with it) and the coin has a look, the
// look turns instead of the transform: the coin is drawn spinning just the same, while its pose,
// and so its volume, stays as it is and the physics pass need not look at it again every step.
// Otherwise (a box-shaped coin, an off-centre volume) the transform turns.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class ShapeLook;

class Coin_Rotate : public engine::Cloneable<Coin_Rotate, engine::Behaviour> {
public:
    float rotateSpeed = 3.0f;  // degrees per frame

    void Start() override;
    void Update() override;

    // Whether the spin is the look's alone (decided at Start from the coin's make-up).
    bool spinsLookOnly() const { return static_cast<bool>(look_); }

private:
    engine::Handle<ShapeLook> look_;  // set when only the look turns
};

// Put on a piece of the strip that carries coins: each time the piece is laid again (shown), the
// coins the rider took on its last pass stand there again.
class CoinRefill : public engine::Cloneable<CoinRefill, engine::Behaviour> {
public:
    void OnEnable() override;
};

}  // namespace game
