#pragma once

namespace game {

// The movement kinds a stage description names. The mover records the kind; every animal moves the
// same way whatever it is.
enum class Move_Type : int {
    Random_Select = -1,  // the spawner turns it into Straight
    Stop = 1,
    Random = 2,
    Straight = 3,
    Right_M_D = 4,
    Left_M_D = 5,
    Left_D = 6,
    Right_D = 7,
    Right_C = 8,
    Left_C = 9,
    Right_C_R = 10,
    Left_C_R = 11,
};

}  // namespace game
