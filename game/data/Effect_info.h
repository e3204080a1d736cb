#pragma once
// Sits on a lobby effect-list item: the catalogue entry the item shows.
#include "engine/core/Component.h"
#include "game/data/Tail_Info.h"

namespace game {

class Effect_info : public engine::Cloneable<Effect_info, engine::Behaviour> {
public:
    // Points into ChaManager::TailEffects (filled once at start, never resized afterwards).
    Tail_Info* info = nullptr;
};

}  // namespace game
