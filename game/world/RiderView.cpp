#include "game/world/RiderView.h"

#include "engine/core/Engine.h"

namespace game {

RiderRef FindRider(engine::Engine& engine) {
    engine::Object* group = engine.Find("CharacterGroup");
    if (group == nullptr) return {};
    for (const auto& c : group->components()) {
        if (dynamic_cast<RiderView*>(c.get()) != nullptr) return RiderRef(c.get());
    }
    return {};
}

}  // namespace game
