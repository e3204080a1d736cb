#pragma once
// A wind zone on the strip. Each time it is shown it picks its side (+1 or -1, equally likely),
// mirrors itself to match and tells the touch controller which way the wind pushes; the first time
// in a start-up that one is shown during a run (until the wind tutorial has been completed) it opens
// the wind tutorial. Zones laid while the lobby shows open nothing: the page would hold the game
// still outside a run. The push itself runs while the passing probe is inside the zone.
#include <glm/vec3.hpp>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class CharacterController;
class CharacterMove;

class WindEffect : public engine::Cloneable<WindEffect, engine::Behaviour> {
public:
    engine::Handle<CharacterController> cschar;
    engine::Handle<CharacterMove> csCharMove;
    glm::vec3 localScaleVector{1.0f};
    int side = 1;  // the side picked last

    void OnEnable() override;

private:
    void FindParts();
};

}  // namespace game
