/*
 * Counts a group's members back in, clamping at zero so the count cannot stay negative.
 */
#include "game/world/GroupController.h"

namespace game {

void GroupController::Group_On() { Group_Count = transform().childCount(); }

void GroupController::Group_Off() {
    Group_Count -= 1;
    if (Group_Count <= 0) {
        Group_Count = 0;
        object().SetActive(false);
    }
}

}  // namespace game
