#pragma once
// Sits on a lobby character-list item: the catalogue entry the item shows.
#include "engine/core/Component.h"
#include "game/data/Cha_Info.h"

namespace game {

class Cha_Data : public engine::Cloneable<Cha_Data, engine::Behaviour> {
public:
    // Points into ChaManager::Characters (filled once at start, never resized afterwards).
    Cha_Info* this_Cha = nullptr;
};

}  // namespace game
