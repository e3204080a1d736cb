/*
 * Enabling the object starts a sequence that deactivates it again, ready for the next showing.
 */
#include "game/world/hazards/Air_Obs_Warning.h"

#include "engine/core/Engine.h"

namespace game {

void Air_Obs_Warning::OnEnable() { StartSequence("HideLater", HideLater()); }

engine::Sequence Air_Obs_Warning::HideLater() {
    co_await engine::WaitForSeconds(kShowSeconds);
    object().SetActive(false);
}

}  // namespace game
