/*
 * Turns the probe's entry into the record line's trigger into a NewRecord call on PlayUIManager.
 */
#include "game/run_ui/NewRecordCheck.h"

#include "engine/physics/Collider.h"
#include "game/run_ui/PlayUIManager.h"

namespace game {

void NewRecordCheck::OnTriggerEnter(engine::Collider& other) {
    if (other.object().CompareTag(newRecordTag)) PlayUIManager::Instance().NewRecord();
}

}  // namespace game
