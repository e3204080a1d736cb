/*
 * Turns the tag of whatever touches the trigger into one call on the rider, such as a collision, a
 * fall into a hole or a coin. The else-if chain runs at most one branch per contact, and an
 * unlisted tag does nothing.
 */
#include "game/rider/FailCollider.h"

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/rider/CharacterController.h"

namespace game {

void FailCollider::Start() {
    if (engine::Object* group = engine().Find(CharacterController::kObjectName)) {
        if (auto* rider = group->GetComponent<CharacterController>()) csCharCon = rider->handleAs<CharacterController>();
    }
}

void FailCollider::OnTriggerEnter(engine::Collider& other) {
    CharacterController* rider = csCharCon.get();
    if (rider == nullptr) {
        // Repeats the lookup in case the rider wasn't found earlier; if it fails again this
        // contact is dropped and the next one retries.
        Start();
        rider = csCharCon.get();
        if (rider == nullptr) return;
    }
    engine::Object& o = other.object();
    if (o.CompareTag("S_Wall") || o.CompareTag("M_Wall")) {
        if (!rider->isInvin) rider->Collision();
    } else if (o.CompareTag("S_Hole")) {
        if (!rider->isInvin) rider->Hole();
    } else if (o.CompareTag("Wall_Player")) {
        if (!rider->isInvin) rider->Collision();
    } else if (o.CompareTag("eagle")) {
        if (!rider->isInvin) rider->CollisionBird();
    } else if (o.CompareTag("Terrain")) {
        // Set before Collision so that the hint is already in place when the crash is handled.
        rider->deathCauseHint = "ground";
        rider->Collision();
    } else if (o.CompareTag("Coin")) {
        o.SetActive(false);
        rider->GetCoin(kMapCoinValue);
    }
}

}  // namespace game
