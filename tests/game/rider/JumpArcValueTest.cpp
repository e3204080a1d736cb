// The jump arc as a value, stepped without a scene.
#include <gtest/gtest.h>

#include "game/rider/JumpArc.h"

namespace game {
namespace {

// Only the slow rate is set here; the other values are the defaults of JumpArc::Shape, so changing
// those defaults shifts the step counts below.
JumpArc::Shape HouseShape() {
    JumpArc::Shape s;  // the house jump: rise and fall at 0.03, the slow band at 0.015 below 0.1
    s.slow = 0.015f;
    return s;
}

// Steps until the arc lands (or `limit` steps); the steps taken, -1 when it never landed.
int StepsToLand(JumpArc& arc, const JumpArc::Shape& s, int limit, int* topAt = nullptr) {
    // Counting from 1 makes the result include the landing step. The arc is changed in place, so
    // the caller can check where it ended.
    for (int i = 1; i <= limit; ++i) {
        const JumpArc::Events ev = arc.Step(s);
        if (ev.reachedTop && topAt != nullptr) *topAt = i;
        if (ev.landed) return i;
    }
    return -1;
}

TEST(JumpArcValue, AJumpRisesReachesItsTopOnceAndLandsOnTheBase) {
    // By the rules of the step table, 14 fast steps take the speed from 0.5 to 0.08 and six slow
    // ones take it to -0.01, so step 21 reports the top. The fall takes the other 22.
    JumpArc arc{0.0f, 0.5f, JumpArc::kRising};
    int top = 0;
    const int steps = StepsToLand(arc, HouseShape(), 200, &top);
    EXPECT_EQ(steps, 43) << "the landing marker is placed for a 43-step jump";
    EXPECT_GT(top, 0);
    EXPECT_LT(top, steps);
    EXPECT_EQ(arc.direction, JumpArc::kAtBase);
    EXPECT_FLOAT_EQ(arc.y, 0.0f);
}

TEST(JumpArcValue, OnlyTheEndOfADoubleJumpsRiseSaysSo) {
    for (int phase : {JumpArc::kRising, JumpArc::kDoubleRising}) {
        JumpArc arc{1.0f, 0.0f, phase};
        const JumpArc::Events ev = arc.Step(HouseShape());
        EXPECT_TRUE(ev.reachedTop);
        EXPECT_EQ(ev.endedDouble, phase == JumpArc::kDoubleRising);
        EXPECT_EQ(arc.direction, JumpArc::kFalling);
    }
}

TEST(JumpArcValue, TheThreeFallsDifferOnlyInTheirAcceleration) {
    const JumpArc::Shape s = HouseShape();
    struct Case {
        int phase;
        float accel;
    } cases[] = {{JumpArc::kGliding, s.glide}, {JumpArc::kFastDrop, s.fastDown}, {JumpArc::kFastGlide, s.fastGlide}};
    for (const Case& c : cases) {
        // From rest, the first step moves nothing and only adds the acceleration; the second then
        // moves by that amount.
        JumpArc arc{4.0f, 0.0f, c.phase};
        arc.Step(s);
        EXPECT_FLOAT_EQ(arc.gravity, c.accel) << c.phase;
        EXPECT_FLOAT_EQ(arc.y, 4.0f);
        arc.Step(s);
        EXPECT_FLOAT_EQ(arc.y, 4.0f - c.accel) << c.phase;
    }
    JumpArc fast{4.0f, 0.0f, JumpArc::kFastDrop};
    JumpArc glide{4.0f, 0.0f, JumpArc::kGliding};
    EXPECT_LT(StepsToLand(fast, s, 1000), StepsToLand(glide, s, 1000));
}

TEST(JumpArcValue, AtTheBaseOrRidingTheFeverItStaysPut) {
    // The leftover speed of 0.2 must not move either arc, and an arc already at the base must not
    // report another landing.
    JumpArc atBase{0.0f, 0.2f, JumpArc::kAtBase};
    JumpArc riding{1.4f, 0.2f, JumpArc::kRidingFever};
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(atBase.Step(HouseShape()).landed);
        riding.Step(HouseShape());
    }
    EXPECT_FLOAT_EQ(atBase.y, 0.0f);
    EXPECT_FLOAT_EQ(riding.y, 1.4f);
}

}  // namespace
}  // namespace game
