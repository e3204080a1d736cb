// Deaths, the continue, the end of a run and the reset.
#include "tests/game/rider/RiderFixture.h"
#include "engine/render/MeshRenderer.h"
#include "game/services/VideoAdsManager.h"
#include "game/world/AnimationController.h"

namespace game::rider_test {
namespace {

// Drives a rider to its death in several ways and checks what follows: slow motion, the one
// continue, the result and the reset. StartAndHold freezes the character at a known place; tests
// then call the death methods directly or let the run end by itself. After that, time is what
// moves things on: the continue panel and the result come by timers, so each test runs enough
// frames or seconds before it looks. The clock's scale and physics step belong to the engine and
// are changed by the death and the pause, so they are read from it through two helpers.
class DeathTest : public RiderTest {
protected:
    // Leaves a started run with the character fixed at x 3, height 2 and the given z. The rider
    // keeps its height in y as well as in the transform, so both are set. The kRidingFever
    // direction has no vertical motion and the forward speed is 0, so nothing moves the character
    // before the test acts.
    void StartAndHold(float z = 50.0f) {
        Load();
        StartRun();
        Char().SetPosition(glm::vec3(3.0f, 2.0f, z));
        rider->y = 2.0f;
        rider->direction = CharacterController::kRidingFever;
        rider->moveSpeed_forward = 0.0f;
    }
    double TimeScale() const { return engine.time().timeScale; }
    double FixedStep() const { return engine.time().fixedDeltaTime; }
};

TEST_F(DeathTest, CrashSequenceAndSlowMotion) {
    StartAndHold();
    rider->Collision();
    EXPECT_EQ(rider->lastDeathCause, "wall");
    EXPECT_TRUE(rider->isOver);
    EXPECT_FALSE(rider->isRun);
    EXPECT_FALSE(rider->failColliderObj->activeSelf());
    EXPECT_FALSE(rider->successColliderObj->activeSelf());
    EXPECT_FALSE(rider->jumpLoc->activeSelf());
    EXPECT_FALSE(rider->charAnim->enabled());
    // No state is current after a death; the pause test sees 2 while paused and 1 after resuming.
    EXPECT_EQ(StateIndex(), -1);
    EXPECT_EQ(hud->CountOf("Collision_WhiteFilter()"), 1);
    EXPECT_FALSE(hud->pauseBtn->activeSelf());
    EXPECT_EQ(rider->deathPos, glm::vec3(3.0f, 2.0f, 50.0f));
    EXPECT_FLOAT_EQ(move->shake, 0.08f);
    // Slow motion: 0.2, at once 0.3, then a tenth more every 0.2 s of game time, eight rises to 1,
    // the physics step shortened with it.
    EXPECT_NEAR(TimeScale(), 0.3, 1e-6);
    // The step is 0.02 times the scale: 0.02 * 0.3 = 0.006.
    EXPECT_NEAR(FixedStep(), 0.006, 1e-6);
    int rises = 0;
    double last = TimeScale();
    // The seven waits from 0.3 to 1 last 0.2/0.3 + 0.2/0.4 and so on to 0.2/0.9, about 2.66 s of
    // real time or 160 frames. The limit of 400 only stops a scale that never gets back to 1.
    for (int frame = 0; frame < 400 && TimeScale() < 1.0; ++frame) {
        engine.Frame(1.0 / 60.0);
        if (TimeScale() != last) {
            ++rises;
            EXPECT_NEAR(FixedStep(), TimeScale() >= 1.0 ? 0.02 : TimeScale() * 0.02, 1e-6);
            last = TimeScale();
        }
    }
    EXPECT_EQ(rises + 1, 8);  // the first one was at once
    EXPECT_DOUBLE_EQ(TimeScale(), 1.0);
    EXPECT_DOUBLE_EQ(FixedStep(), 0.02);
    EXPECT_EQ(move->shake, 0.0f);
    // A second after the death (game time) the continue panel opened.
    EXPECT_EQ(hud->CountOf("ContinuePanel_Open(true)"), 1);
    EXPECT_EQ(Sounds("crash"), 1u);
}

TEST_F(DeathTest, GroundKillsAfterTheFallWithoutInput) {
    Load();
    StartRun();
    int steps = 0;
    // The limit keeps a rider that never dies from hanging the test; the checks below then fail
    // instead.
    while (rider->isRun && steps < 500) {
        Steps(1);
        ++steps;
    }
    EXPECT_EQ(rider->lastDeathCause, "ground");
    EXPECT_LT(steps, 100);
    EXPECT_FLOAT_EQ(rider->y.get(), 0.0f);
}

TEST_F(DeathTest, HoleFallDropsHalfAUnitAFrameToMinusThirty) {
    StartAndHold();
    rider->terrainCollider->SetActive(true);
    rider->Hole();
    EXPECT_EQ(rider->lastDeathCause, "hole");
    EXPECT_FALSE(rider->terrainCollider->activeSelf());
    EXPECT_FALSE(rider->charCircleGuide->activeSelf());
    EXPECT_FLOAT_EQ(Char().localPosition().y, 0.0f);
    engine.Frame(1.0 / 60.0);
    EXPECT_FLOAT_EQ(Char().localPosition().y, -0.5f);
    // With the frame above this makes 60, and 60 * 0.5 = 30.
    for (int i = 0; i < 59; ++i) engine.Frame(1.0 / 60.0);
    EXPECT_FLOAT_EQ(Char().localPosition().y, -30.0f);
    engine.Frame(1.0 / 60.0);
    EXPECT_FLOAT_EQ(Char().localPosition().y, -30.0f);
    EXPECT_FLOAT_EQ(Char().localPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(Char().localPosition().z, 50.0f);
}

TEST_F(DeathTest, EatenByTheThemesPredator) {
    // A run loaded with 12 is in theme 4, as the log line below shows; the theme decides which
    // sound is played.
    Load({}, 12);
    StartRun();
    rider->EatCharacter();
    EXPECT_EQ(rider->lastDeathCause, "eaten");
    EXPECT_FALSE(rider->character->activeSelf());
    Steps(1);
    EXPECT_EQ(Sounds("Tyranno_4T_eat"), 1u);
    EXPECT_TRUE(engine.log().Contains("Eat Character, Theme : 4"));
}

TEST_F(DeathTest, OneContinuePerRun) {
    StartAndHold(80.0f);
    rider->Collision();
    // Seconds counts real time. One second of game time at scales 0.3 to 0.7, 0.2 s each, takes
    // about 2.19 real seconds, so 3 are enough for the panel to open.
    Seconds(3.0);
    ASSERT_EQ(hud->CountOf("ContinuePanel_Open(true)"), 1);
    // Accepted (the panel's accept button does this).
    hud->isContinueAdsOn = true;
    rider->Continue_ads();
    EXPECT_TRUE(rider->isUseContinue);
    EXPECT_TRUE(rider->isContinueReady);
    EXPECT_FALSE(rider->isOver);
    // Only z is kept from the place of death; x goes to the middle and the height to 5.
    EXPECT_EQ(Char().position(), glm::vec3(0.0f, 5.0f, 80.0f));
    EXPECT_TRUE(hud->tapToStartShown);
    EXPECT_TRUE(hud->continueAdsText->activeSelf());
    EXPECT_TRUE(hud->pauseBtn->activeSelf());
    // The next tap drops it back in, invincible until the drop falls.
    ui->Tap(0.0f, 0.0f);
    // The tap is taken up by the next step, so the state is checked after it.
    Steps(1);
    EXPECT_TRUE(rider->isRun);
    EXPECT_FALSE(rider->isContinueReady);
    EXPECT_TRUE(rider->isInvin);
    EXPECT_EQ(rider->BodyMaterial(), rider->char_WhiteOutlineMat);
    EXPECT_FALSE(hud->continueAdsText->activeSelf());
    EXPECT_TRUE(rider->failColliderObj->activeSelf());
    EXPECT_EQ(Sounds("Revival"), 1u);
    // The second death goes straight to the end of the run and the continue's ad.
    rider->isInvin = false;
    rider->Collision();
    Seconds(4.0);  // a second of game time, slowed down
    EXPECT_TRUE(rider->isGameOver);
    // Still the one opening from the first death: with isUseContinue set, no second offer is made.
    EXPECT_EQ(hud->CountOf("ContinuePanel_Open(true)"), 1);
    EXPECT_EQ(GameManager::Instance().Increased_speed_level, 0);
    // The ad stand-in answers watched; the result follows a second later.
    Seconds(8.0);
    EXPECT_TRUE(hud->Called("On_Complete_ReStart_Ads()"));
    EXPECT_TRUE(hud->resultPanelShown);
}

TEST_F(DeathTest, DeclinedContinueEndsTheRunWithTheResult) {
    StartAndHold(100.0f);
    glm::vec3 at = Char().localPosition();
    at.z = 100.0f;
    // Sets the local z too and runs one step with isRun on, so the run has registered z 100 before
    // the death.
    Char().SetLocalPosition(at);
    rider->isRun = true;
    Steps(1);
    rider->Collision();
    // Long enough for the slow motion, about 2.66 s, to be over, so the 1.1 s below pass at normal
    // speed.
    Seconds(4.0);
    rider->Continue_Cancel();
    EXPECT_TRUE(rider->isGameOver);
    EXPECT_FALSE(rider->isContinueReady);
    // The cancel ends the run at once, but the result waits about a second.
    EXPECT_FALSE(hud->resultPanelShown);
    Seconds(1.1);
    ASSERT_TRUE(hud->resultPanelShown);
    // A death at z 100 is shown as 20, so the panel's distance is not the raw z.
    EXPECT_FLOAT_EQ(hud->resultDistance, 20.0f);
    EXPECT_EQ(hud->resultCoin, 0);
}

TEST_F(DeathTest, RevivedCharacterIsPlacedAtXZeroHeightFive) {
    StartAndHold(60.0f);
    Char().SetPosition(glm::vec3(-12.0f, 0.0f, 60.0f));
    rider->Hole();
    Seconds(2.0);
    rider->Continue_ads();
    // The steps show that the revived character hovers at this place until a tap, with the fall
    // into the hole no longer pulling it down.
    Steps(3);
    EXPECT_EQ(Char().position(), glm::vec3(0.0f, 5.0f, 60.0f));
}

TEST_F(DeathTest, ResetWhileFeverIsOnLeavesTheNextRunInvincible) {
    Load();
    StartRun();
    // Makes the jump count non-zero, so the 0 expected after the reset proves that it was cleared.
    rider->DoJumpNPC(101, true);
    rider->FeverReady();
    NPCMove& animal = MakeAnimal(101, glm::vec3(0.0f, 0.0f, 20.0f));
    rider->FeverOn(animal, animal.transform());
    Steps(5);
    const auto jumps = Sounds("Jump");
    rider->GameReset();
    Steps(1);
    EXPECT_FALSE(rider->isFeverOn);
    EXPECT_FALSE(rider->isFeverReady);
    EXPECT_TRUE(rider->isInvin);  // FeverEnd ran after the flags were cleared
    EXPECT_EQ(rider->BodyMaterial(), rider->char_WhiteOutlineMat);
    // The extra jump is the one that FeverEnd launches; the count was taken just before the reset.
    EXPECT_EQ(Sounds("Jump"), jumps + 1);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
    // The starting speed, not the one that fever saved. The sideways limit below is likewise back
    // at 18, from the 10 that holds during fever.
    EXPECT_FLOAT_EQ(rider->moveSpeed_forward.get(), 0.25f);
    EXPECT_FLOAT_EQ(move->limitXPos.get(), 18.0f);
    EXPECT_FALSE(rider->jumpLoc->activeSelf());
    EXPECT_EQ(Char().localPosition(), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(hud->Called("GameRestart_UIInit()"));
    EXPECT_FALSE(rider->isGameStartReady);
    EXPECT_FALSE(rider->isGameStart);
    // The next run starts invincible until its opening jump falls.
    rider->isGameStartReady = true;
    ui->Tap(0.0f, -200.0f);
    Steps(1);
    EXPECT_TRUE(rider->isRun);
    EXPECT_TRUE(rider->isInvin);
}

TEST_F(DeathTest, ResetClearsTheRunAndPutsTheEagleAway) {
    Load();
    StartRun();
    // The landings, the coins, the called eagle and the death give the reset counters, flags and
    // objects to clear. The checks follow it without a step, so the clearing must happen inside
    // the call.
    for (int i = 0; i < 7; ++i) rider->DoJumpNPC(101, true);
    rider->GetCoin(3);
    rider->csAirObj->Call_Eagle();
    rider->Collision();
    Seconds(2.0);
    rider->Continue_Cancel();
    Seconds(1.5);
    rider->GameReset();
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
    EXPECT_EQ(rider->getCoinCount.get(), 0);
    EXPECT_EQ(rider->speedUpCount.get(), 0);
    EXPECT_EQ(rider->birdSpawnJumpCount.get(), 0);
    EXPECT_EQ(rider->feverJumpCount.get(), 0);
    EXPECT_FLOAT_EQ(rider->moveDistance.get(), 0.0f);
    EXPECT_FALSE(rider->isGameOver);
    EXPECT_FALSE(rider->isOver);
    EXPECT_FALSE(rider->isUseContinue);
    EXPECT_FALSE(rider->csAirObj->object().activeSelf());
    EXPECT_FALSE(rider->perfectIcon->activeSelf());
    EXPECT_TRUE(rider->character->activeSelf());
}

TEST_F(DeathTest, PauseStopsTimeAndResumes) {
    Load();
    StartRun();
    rider->Game_Pause();
    EXPECT_EQ(StateIndex(), 2);
    EXPECT_TRUE(rider->isPause);
    EXPECT_DOUBLE_EQ(TimeScale(), 0.0);
    const float y = rider->y.get();
    // Ten steps at time scale 0 must leave the height as it was.
    Steps(10);
    EXPECT_FLOAT_EQ(rider->y.get(), y);
    ui->Tap(0.0f, 0.0f);  // a tap while paused does nothing
    Steps(1);
    EXPECT_FALSE(rider->isUseDoubleJump);
    rider->Game_Pause_Start();
    EXPECT_EQ(StateIndex(), 1);
    EXPECT_DOUBLE_EQ(TimeScale(), 1.0);
    Steps(1);
    // One step after resuming already changes the height, so the vertical motion went on from
    // where it stopped.
    EXPECT_NE(rider->y.get(), y);
}

}  // namespace
}  // namespace game::rider_test
