#pragma once
// The crash probe around the character's body. It tests the tags of what it touches in this order:
// walls ("S_Wall", "M_Wall"), holes ("S_Hole"), walls only the rider hits ("Wall_Player"), the eagle,
// the ground ("Terrain"), coins ("Coin"). Walls, holes and the eagle kill unless the rider is
// invincible; the ground always kills; a coin is taken (5 coins).
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;

class FailCollider : public engine::Cloneable<FailCollider, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "FailCollider";
    static constexpr int kMapCoinValue = 5;

    engine::Handle<CharacterController> csCharCon;

    void Start() override;
    void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace game
