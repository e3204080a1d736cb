/*
 * Looks up the rider and the lobby among the engine's objects and returns non-owning references,
 * which are empty when the lookup fails.
 */
#include "game/run_ui/RunUiLinks.h"

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "game/lobby/LobbyManager.h"
#include "game/run_ui/LobbyManagerLink.h"

namespace game {

namespace {

// When several components implement the interface, the first in the object's component order wins.
template <class I>
LinkRef<I> FirstOn(const engine::Object& o) {
    for (const auto& c : o.components()) {
        if (dynamic_cast<I*>(c.get()) != nullptr) return LinkRef<I>(c.get());
    }
    return {};
}

}  // namespace

HudRiderRef HudRiderOn(engine::Object& characterGroup) {
    return FirstOn<HudRider>(characterGroup);
}

HudRiderRef FindHudRider(engine::Engine& engine) {
    engine::Object* group = engine.Find("CharacterGroup");
    if (group == nullptr) return {};
    return HudRiderOn(*group);
}

HudLobbyRef FindHudLobby(engine::Engine& engine) {
    // HudLobby is not itself a Component, so the cast crosses over to the component that also
    // implements it.
    if (HudLobby* found = engine.FindObjectOfType<HudLobby>()) return HudLobbyRef(dynamic_cast<engine::Component*>(found));
    LobbyManager* manager = engine.TryManager<LobbyManager>();
    if (manager == nullptr) manager = engine.FindObjectOfType<LobbyManager>();
    if (manager == nullptr) return {};
    return HudLobbyRef(&LobbyManagerLink::On(*manager));
}

}  // namespace game
