#pragma once
// A marker object with no behaviour of its own.
#include "engine/core/Component.h"

namespace game {

class Loc_Detect : public engine::Cloneable<Loc_Detect, engine::Behaviour> {};

}  // namespace game
