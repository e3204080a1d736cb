#pragma once
// On a group object: how many of its members are out. The group hides itself when the last one is
// taken back.
#include "engine/core/Component.h"

namespace game {

class GroupController : public engine::Cloneable<GroupController, engine::Behaviour> {
public:
    int Group_Count = 0;

    // The group is sent out: every child counts.
    void Group_On();
    // One member was taken back; at 0 the group object is hidden.
    void Group_Off();
};

}  // namespace game
