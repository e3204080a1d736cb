#include "game/rider/WindEffect.h"

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"

namespace game {

void WindEffect::FindParts() {
    engine::Engine& e = engine();
    if (!cschar) {
        if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
            if (auto* rider = group->GetComponent<CharacterController>()) cschar = rider->handleAs<CharacterController>();
        }
    }
    if (!csCharMove) {
        if (engine::Object* touch = e.Find(CharacterMove::kObjectName)) {
            if (auto* m = touch->GetComponent<CharacterMove>()) csCharMove = m->handleAs<CharacterMove>();
        }
    }
}

void WindEffect::OnEnable() {
    FindParts();
    engine::Engine& e = engine();
    engine::Random* random = e.TryService<engine::Random>();
    side = (random != nullptr && random->Range(0, 2) == 0) ? 1 : -1;
    localScaleVector = glm::vec3(static_cast<float>(side), 1.0f, 1.0f);
    transform().SetLocalScale(localScaleVector);
    if (CharacterMove* move = csCharMove.get()) move->windDirection = side;
    CharacterController* rider = cschar.get();
    const engine::Prefs* prefs = e.TryService<engine::Prefs>();
    const bool tutorialDone = prefs != nullptr && prefs->GetInt("onTutoPrefs_WindEffect", 0) != 0;
    // Zones laid while the lobby shows (or during the reset's fade) must not open the page: it
    // would freeze the game outside a run. The tutorial waits for a zone that appears in a run.
    if (rider != nullptr && rider->isRun && !rider->isCallWindEffectTuto && !tutorialDone) rider->Tuto_WindEffect();
}

}  // namespace game
