#include "game/rider/JumpArc.h"

namespace game {

JumpArc::Events JumpArc::Step(const Shape& s) {
    Events ev;
    auto land = [&] {
        direction = kAtBase;
        y = s.base;
        ev.landed = true;
    };
    switch (direction) {
        case kAtBase:
            // Above the base with no jump (a landing on a higher back): sink to it.
            if (y > s.base) {
                if (y >= s.up) {
                    y -= gravity;
                } else {
                    y = s.base;
                }
            }
            break;
        case kRising:
        case kDoubleRising:
            y += gravity;
            if (gravity <= 0.0f) {
                ev.reachedTop = true;
                ev.endedDouble = direction == kDoubleRising;
                direction = kFalling;
                break;
            }
            gravity -= gravity <= s.changeLine ? s.slow : s.up;
            break;
        case kFalling:
            y -= gravity;
            if (gravity <= s.changeLine) {
                gravity += s.slow;
            } else if (y <= s.base) {
                land();
            } else {
                gravity += s.down;
            }
            break;
        case kGliding:
        case kFastDrop:
        case kFastGlide: {
            // The falls differ only in how fast they speed up.
            const float accel = direction == kGliding ? s.glide : direction == kFastDrop ? s.fastDown : s.fastGlide;
            y -= gravity;
            if (y <= s.base) {
                land();
            } else {
                gravity += accel;
            }
            break;
        }
        default:
            // Riding the fever: the ridden animal carries the rider.
            break;
    }
    return ev;
}

}  // namespace game
