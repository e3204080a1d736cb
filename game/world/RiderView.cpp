#include "game/world/RiderView.h"

#include "engine/core/Engine.h"

namespace game {

RiderRef FindRider(engine::Engine& engine) {
    engine::Object* group = engine.Find("CharacterGroup");
    if (group == nullptr) return {};
    for (const auto& c : group->components()) {
        // Asked by every animal as it wakes: the cast's answer is kept per component type.
        if (engine::detail::CastComponent<RiderView>(c.get()) != nullptr) return RiderRef(c.get());
    }
    return {};
}

}  // namespace game
