#pragma once
// Marks the start-up complete when the lobby scene has started, so the game manager stops taking
// loading steps.
#include "engine/core/Component.h"

namespace game {

class LobbyStart : public engine::Cloneable<LobbyStart, engine::Behaviour> {
public:
    void Start() override;
};

}  // namespace game
