#pragma once
// The rider's vertical motion as a value: the height above the strip, the vertical speed and the
// phase of the arc, advanced one physics step at a time by Step. The controller keeps the fields
// the rest of the game reads (`y`, `gravity`, `direction`) and steps a copy of them; what a step
// changes besides them comes back as events, so the arc can be tested without a scene.
namespace game {

struct JumpArc {
    // The phases of the arc (`direction`).
    enum Phase : int {
        kAtBase = 0,
        kRising = 1,
        kFalling = 2,
        kGliding = 3,
        kFastDrop = 4,
        kDoubleRising = 5,
        kFastGlide = 6,
        kRidingFever = 10,
    };

    // The arc's shape (the controller's jump tuning), in units per physics step.
    struct Shape {
        float base = 0.0f;        // y_base: the height of a landing
        float up = 0.03f;         // jump_accell_up: deceleration while rising
        float down = 0.03f;       // jump_accell_down: acceleration while falling
        float slow = 0.0f;        // jump_accell_slow: the change near the top
        float changeLine = 0.1f;  // jumpDirectionChangeLine: below this speed the slow change applies
        float glide = 0.0005f;    // jump_glide
        float fastDown = 0.3f;    // jump_fastDown
        float fastGlide = 0.0015f;  // jump_fastGlide
    };

    // What one step did besides moving.
    struct Events {
        bool reachedTop = false;  // a rise ended: the arc falls from here
        bool endedDouble = false;  // the rise that ended was a double jump's
        bool landed = false;      // a fall reached the base
    };

    float y = 0.0f;
    float gravity = 0.0f;  // vertical speed: up while rising, down while falling
    int direction = kAtBase;

    // Advances one physics step.
    Events Step(const Shape& shape);
};

}  // namespace game
