// Fever: its start on a landing, the ride, the outline blink, its end with the fever-end jump and
// the short invincibility.
#include "tests/game/rider/RiderFixture.h"
#include "engine/render/MeshRenderer.h"

namespace game::rider_test {
namespace {

class FeverTest : public RiderTest {
protected:
    // A run that is fever ready, the character over a fresh animal.
    NPCMove& StartFever(int landingsBefore = 0) {
        Load();
        StartRun();
        for (int i = 0; i < landingsBefore; ++i) rider->DoJumpNPC(101, false);
        rider->FeverReady();
        rider->moveSpeed_forward = 0.0f;
        NPCMove& animal = MakeAnimal(101, glm::vec3(0.0f, 0.0f, 20.0f));
        rider->moveSpeed_forward = 0.3f;
        rider->FeverOn(animal, animal.transform());
        return animal;
    }
    float OutlineAlpha() const {
        return rider->charMesh->GetColor(CharacterController::kOutlineColorProperty).a * 255.0f;
    }
};

TEST_F(FeverTest, FeverStartsOnTheAnimalAndRidesIt) {
    NPCMove& animal = StartFever(2);
    EXPECT_TRUE(rider->isFeverOn);
    EXPECT_FALSE(rider->isFeverReady);
    EXPECT_EQ(rider->direction.get(), CharacterController::kRidingFever);
    EXPECT_FLOAT_EQ(rider->y.get(), animal.ridePos);
    EXPECT_FLOAT_EQ(rider->moveSpeed_forward.get(), 0.7f);
    EXPECT_FLOAT_EQ(rider->tempMoveSpeed.get(), 0.3f);
    EXPECT_FLOAT_EQ(move->limitXPos.get(), 10.0f);
    EXPECT_EQ(rider->totalJumpCount.get(), 3);
    EXPECT_EQ(rider->speedUpCount.get(), 0);  // the fever start takes no speed-up test
    EXPECT_TRUE(animal.isFever);
    EXPECT_FALSE(rider->successColliderObj->activeSelf());
    EXPECT_FALSE(rider->failColliderObj->activeSelf());
    EXPECT_TRUE(rider->feverColl->activeSelf());
    EXPECT_TRUE(rider->feverEffect->activeSelf());
    EXPECT_FALSE(rider->jumpLoc->activeSelf());
    EXPECT_EQ(rider->BodyMaterial(), rider->char_WhiteOutlineMat);
    EXPECT_EQ(hud->CountOf("Fever_FeverStart()"), 1);
    EXPECT_EQ(rider->charAnim->TriggerCount("isFever"), 1);
    Steps(10);
    EXPECT_FLOAT_EQ(rider->y.get(), animal.ridePos);  // no vertical motion while riding
    EXPECT_EQ(rider->feverCount, 1);
}

TEST_F(FeverTest, OutlineBlinksDownAndUpInStepsOfTen) {
    StartFever();
    EXPECT_FLOAT_EQ(OutlineAlpha(), 255.0f);
    engine.Frame(kStep);
    EXPECT_FLOAT_EQ(OutlineAlpha(), 245.0f);
    for (int i = 0; i < 25; ++i) engine.Frame(kStep);
    EXPECT_FLOAT_EQ(OutlineAlpha(), 0.0f);  // 26 frames down: 255 - 260 is held at 0
    engine.Frame(kStep);
    EXPECT_FLOAT_EQ(OutlineAlpha(), 10.0f);
}

TEST_F(FeverTest, FeverEndJumpsOffWithItsOwnSpeedAndIsInvincibleUntilFalling) {
    NPCMove& animal = StartFever();
    const auto jumps = Sounds("Jump");
    rider->FeverEnd();
    EXPECT_FALSE(rider->isFeverOn);
    EXPECT_TRUE(rider->isInvin);
    EXPECT_TRUE(rider->isFeverEnd);
    EXPECT_FLOAT_EQ(rider->gravity.get(), 0.6f);
    EXPECT_EQ(rider->direction.get(), CharacterController::kRising);
    EXPECT_FLOAT_EQ(rider->moveSpeed_forward.get(), 0.3f);
    EXPECT_FLOAT_EQ(move->limitXPos.get(), 18.0f);
    EXPECT_TRUE(rider->successColliderObj->activeSelf());
    EXPECT_TRUE(rider->failColliderObj->activeSelf());
    EXPECT_FALSE(rider->feverColl->activeSelf());
    EXPECT_FALSE(rider->feverEffect->activeSelf());
    EXPECT_EQ(rider->BodyMaterial(), rider->char_WhiteOutlineMat);
    EXPECT_FALSE(animal.isFever);
    EXPECT_TRUE(animal.isDeath);
    // The marker by the fever rule: 48 steps per unit of launch speed, at the fever's speed (the
    // jump is launched before the speed is restored).
    EXPECT_NEAR(rider->jumpLoc->transform().position().z, Char().position().z + 0.7f * 48.0f * 0.6f, 1e-3f);
    Steps(1);
    EXPECT_EQ(Sounds("Jump"), jumps + 1);
    EXPECT_FLOAT_EQ(OutlineAlpha(), 255.0f);  // steady: the blink stopped
    int steps = 0;
    while (rider->direction == CharacterController::kRising && steps < 100) {
        Steps(1);
        ++steps;
        if (rider->direction == CharacterController::kRising) {
            EXPECT_TRUE(rider->isInvin);
        }
    }
    Steps(1);  // the first step of the fall ends the invincibility
    EXPECT_FALSE(rider->isInvin);
    EXPECT_EQ(rider->BodyMaterial(), rider->char_DefaultMat);
}

TEST_F(FeverTest, FeverThatBeganOnAFifthLandingSpeedsUpAtItsEnd) {
    StartFever(4);  // the fever landing is the 5th
    EXPECT_EQ(rider->totalJumpCount.get(), 5);
    EXPECT_EQ(rider->speedUpCount.get(), 0);
    rider->FeverEnd();
    EXPECT_EQ(rider->speedUpCount.get(), 1);
    EXPECT_NEAR(rider->moveSpeed_forward.get(), 0.31f, 1e-6f);
    EXPECT_EQ(GameManager::Instance().Increased_speed_level, 1);
}

TEST_F(FeverTest, LandingWhileFeverReadyStartsFeverInsteadOfABounce) {
    Load();
    StartRun();
    rider->FeverReady();
    rider->moveSpeed_forward = 0.0f;
    Char().SetPosition(glm::vec3(0.0f, 1.45f, 20.0f));
    rider->y = 1.45f;
    rider->direction = CharacterController::kFalling;
    rider->gravity = 0.05f;
    rider->jump_accell_slow = 0.0f;
    rider->isCollNPC = false;
    NPCMove& animal = MakeAnimal(101, glm::vec3(0.0f, 0.0f, 20.0f));
    Steps(3);
    EXPECT_TRUE(rider->isFeverOn);
    EXPECT_FALSE(animal.isDeath);
    EXPECT_EQ(Sounds("Fever"), 1u);
}

}  // namespace
}  // namespace game::rider_test
