// The vertical motion: one step of every state of the jump arc, and whole jumps with the shipped
// tuning.
#include <cctype>
#include <cmath>
#include <string>

#include "tests/game/rider/RiderFixture.h"
#include "engine/render/MeshRenderer.h"
#include "game/world/hazards/ParticleEffect.h"

namespace game::rider_test {
namespace {

// One row of the step table: the state before the step, then, in the fields whose names end in an
// underscore, the state expected after it. Directions are plain numbers, so a 1 with an expected 2
// means that the rise turned into a fall within the step.
struct ArcCase {
    const char* name;
    int direction;
    float y, gravity;
    bool invin;
    // expected after one step
    int direction_;
    float y_, gravity_;
    bool maxHeight_, collNPC_;
};

// Tuning for the table: up 0.03, down 0.04, slow 0.01, line 0.1, glide 0.0005, fast drop 0.3,
// fast glide 0.0015, base 0.
const ArcCase kArc[] = {
    {"base, above the rise step: falls by gravity", 0, 0.5f, 0.2f, false, 0, 0.3f, 0.2f, false, true},
    {"base, below the rise step: snaps to base", 0, 0.02f, 0.2f, false, 0, 0.0f, 0.2f, false, true},
    {"base, at base: stays", 0, 0.0f, 0.2f, false, 0, 0.0f, 0.2f, false, true},
    {"rising, fast part", 1, 2.0f, 0.5f, false, 1, 2.5f, 0.47f, false, true},
    {"rising, slow band", 1, 2.0f, 0.08f, false, 1, 2.08f, 0.07f, false, true},
    {"rising, at the top", 1, 2.0f, 0.0f, false, 2, 2.0f, 0.0f, true, false},
    {"rising, past the top", 1, 2.0f, -0.005f, false, 2, 1.995f, -0.005f, true, false},
    {"falling, slow band", 2, 2.0f, 0.05f, false, 2, 1.95f, 0.06f, false, true},
    {"falling, slow band below base does not land", 2, 0.02f, 0.05f, false, 2, -0.03f, 0.06f, false, true},
    {"falling, fast part", 2, 2.0f, 0.3f, false, 2, 1.7f, 0.34f, false, true},
    {"falling, reaches base", 2, 0.2f, 0.3f, false, 0, 0.0f, 0.3f, false, true},
    {"falling, invincibility ends", 2, 2.0f, 0.3f, true, 2, 1.7f, 0.34f, false, true},
    {"gliding", 3, 2.0f, 0.01f, false, 3, 1.99f, 0.0105f, false, true},
    {"gliding, lands", 3, 0.005f, 0.01f, false, 0, 0.0f, 0.01f, false, true},
    {"fast drop", 4, 2.0f, 0.1f, false, 4, 1.9f, 0.4f, false, true},
    {"fast drop, lands", 4, 0.05f, 0.1f, false, 0, 0.0f, 0.1f, false, true},
    {"double jump rising", 5, 3.0f, 0.4f, false, 5, 3.4f, 0.37f, false, true},
    {"fast glide", 6, 2.0f, 0.01f, false, 6, 1.99f, 0.0115f, false, true},
    {"fast glide, lands", 6, 0.0f, 0.01f, false, 0, 0.0f, 0.01f, false, true},
    {"riding the fever animal: no motion", 10, 1.7f, 0.3f, false, 10, 1.7f, 0.3f, false, true},
};

// The plain TEST_F cases below share this fixture without a parameter, so they must not call
// GetParam().
class JumpArcTest : public RiderTest, public ::testing::WithParamInterface<ArcCase> {};

TEST_P(JumpArcTest, OneStep) {
    const ArcCase& c = GetParam();
    Load();
    CharacterController& r = *rider;
    // Set after Load() so that these values, not the shipped ones, drive the step; the expected
    // numbers in the table are worked out from them. Above the 0.1 line a rise from 2.0 at speed
    // 0.5 goes to 2.5, and the speed drops by 0.03 to 0.47. At 0.08 the slow rate applies instead
    // and leaves 0.07.
    r.jump_accell_up = 0.03f;
    r.jump_accell_down = 0.04f;
    r.jump_accell_slow = 0.01f;
    r.jumpDirectionChangeLine = 0.1f;
    r.jump_glide = 0.0005f;
    r.jump_fastDown = 0.3f;
    r.jump_fastGlide = 0.0015f;
    r.y_base = 0.0f;
    r.direction = c.direction;
    r.y = c.y;
    r.gravity = c.gravity;
    r.isInvin = c.invin;
    // The next two flags start opposite to what reaching the top leaves, so the two rows that
    // reach it show both of them change.
    r.isCollNPC = true;
    r.isMaxHeight = false;
    r.isUsingDouble = true;
    // The outline material goes on first, so that finding the default one afterwards proves the
    // step swapped it back.
    if (c.invin) r.charMesh->material = r.char_WhiteOutlineMat;

    // Height moves by the old speed before the speed changes: falling from 2.0 at 0.3 gives 1.7,
    // then a speed of 0.34. A step that lands leaves the speed as it was.
    r.JumpProcess();

    EXPECT_EQ(r.direction.get(), c.direction_);
    EXPECT_NEAR(r.y.get(), c.y_, 1e-5f);
    EXPECT_NEAR(r.gravity.get(), c.gravity_, 1e-5f);
    EXPECT_EQ(static_cast<bool>(r.isMaxHeight), c.maxHeight_);
    EXPECT_EQ(static_cast<bool>(r.isCollNPC), c.collNPC_);
    EXPECT_FALSE(r.isInvin);
    if (c.invin) {
        EXPECT_EQ(r.BodyMaterial(), r.char_DefaultMat);
    }
    // Only a double jump's top clears isUsingDouble.
    EXPECT_EQ(static_cast<bool>(r.isUsingDouble), !(c.direction == 5 && c.direction_ == 2));
}

INSTANTIATE_TEST_SUITE_P(States, JumpArcTest, ::testing::ValuesIn(kArc), [](const auto& param) {
    std::string n = param.param.name;
    // GoogleTest names may hold only letters, digits and underscores, so "rising, slow band"
    // becomes rising__slow_band. Rows must still have distinct names after this.
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
});

// No table row takes a double jump to its top, so that case is checked here. A speed of exactly
// zero already counts as the top.
TEST_F(JumpArcTest, DoubleJumpTopClearsTheRisingFlag) {
    Load();
    rider->direction = CharacterController::kDoubleRising;
    rider->gravity = 0.0f;
    rider->y = 3.0f;
    rider->isUsingDouble = true;
    rider->JumpProcess();
    EXPECT_FALSE(rider->isUsingDouble);
    EXPECT_EQ(rider->direction.get(), CharacterController::kFalling);
}

// With the shipped tuning a jump is a rise of 14 fast steps, a short hang and a mirrored fall; it is
// back at its launch height when the landing marker (80 steps per unit of launch speed, plus its
// drift while falling) says it will be, to within two steps.
TEST_F(JumpArcTest, ShippedTuningBringsTheJumpDownWhereTheMarkerIs) {
    Load();
    CharacterController& r = *rider;
    const float launch = 1.2f;
    r.y = launch;
    r.gravity = r.jumpHeight.get();
    r.direction = CharacterController::kRising;
    float peak = launch;
    float fall = 0.0f;
    int steps = 0;
    // The cap turns a jump that never comes down into a failed assertion instead of an endless
    // loop.
    while (steps < 200) {
        const float before = r.y;
        r.JumpProcess();
        ++steps;
        peak = std::max(peak, r.y.get());
        if (r.direction == CharacterController::kFalling) fall += before - r.y;
        // The flight is measured back to the launch height of 1.2, not to the base, so the arc is
        // still falling when the loop stops.
        if (r.direction == CharacterController::kFalling && r.y <= launch) break;
    }
    ASSERT_LT(steps, 200) << "the rise never ends";
    // A launch speed of 0.5, for instance, would give 40 steps plus one for each unit fallen.
    const float markerSteps = 80.0f * r.jumpHeight.get() + fall;
    EXPECT_NEAR(static_cast<float>(steps), markerSteps, 2.0f);
    EXPECT_GT(peak - launch, 4.0f);
    EXPECT_LT(peak - launch, 5.0f);
}

TEST_F(JumpArcTest, DoubleJumpStartsAFullRiseFromTheCurrentHeight) {
    Load();
    StartRun();
    rider->y = 3.3f;
    rider->gravity = 0.2f;
    rider->direction = CharacterController::kFalling;
    // Counted after StartRun() so that only the sound of the double jump shows up in the
    // difference.
    const auto jumps = Sounds("Jump");
    rider->DoubleJump();
    EXPECT_EQ(rider->direction.get(), CharacterController::kDoubleRising);
    EXPECT_FLOAT_EQ(rider->gravity.get(), rider->jumpHeight.get());
    EXPECT_FLOAT_EQ(rider->y.get(), 3.3f);
    EXPECT_TRUE(rider->isUseDoubleJump);
    EXPECT_TRUE(rider->isUsingDouble);
    EXPECT_EQ(rider->landingEffect_old->playCount(), 1);
    Steps(1);
    EXPECT_EQ(Sounds("Jump"), jumps + 1);
}

}  // namespace
}  // namespace game::rider_test
