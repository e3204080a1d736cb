#pragma once
// An empty marker on the lobby's character selector.
#include "engine/core/Component.h"

namespace game {

class Cha_Selecter : public engine::Cloneable<Cha_Selecter, engine::Behaviour> {};

}  // namespace game
