#pragma once
// Keeps the ground volume under the character: every physics step it takes the character's z, so
// that a short volume stands for the ground of the whole strip.
#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class TerrainFollow : public engine::Cloneable<TerrainFollow, engine::Behaviour> {
public:
    engine::Handle<engine::Object> target;  // the character

    void FixedUpdate() override;
};

}  // namespace game
