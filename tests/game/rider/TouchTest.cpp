// The touch controller: press rules, drags (clamp, dead zone, first-drag rule, limits, turn), the
// wind push, the camera target, the spawn point, and the landing marker.
#include <cmath>

#include "tests/game/rider/RiderFixture.h"
#include "engine/ui/TouchArea.h"
#include "game/lobby/LobbyManager.h"
#include "game/rider/JumpCalculator.h"

namespace game::rider_test {
namespace {

class TouchTest : public RiderTest {
protected:
    // Starts a run and keeps the finger down, the first drag already made.
    void RunAndHold() {
        Load(SceneOptions().WithLobby());
        ui->Press(0.0f, -200.0f);
        Steps(1);
        ASSERT_TRUE(rider->isRun);
        ui->Drag(10.0f, 0.0f);  // the first drag after a press moves nothing
        Steps(1);
        Hover();
    }
    // Holds the character where it is (no forward or vertical motion) so that it stays in the run.
    void Hover() {
        rider->moveSpeed_forward = 0.0f;
        rider->direction = CharacterController::kRidingFever;
    }
    float X() { return Char().position().x; }
    float step() const { return move->xAxisMoveSpeed.get(); }
};

struct DragCase {
    float dx;
    float expectedMoveUnits;  // in drag units, after clamp and dead zone
};

class DragTest : public TouchTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTest, DragIsClampedAndSmallDragsIgnored) {
    RunAndHold();
    const float before = X();
    ui->Drag(GetParam().dx, 4.0f);
    Steps(1);
    EXPECT_NEAR(X() - before, GetParam().expectedMoveUnits * step(), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, DragTest,
                         ::testing::Values(DragCase{70.0f, 50.0f}, DragCase{-70.0f, -50.0f}, DragCase{50.0f, 50.0f},
                                           DragCase{1.5f, 0.0f}, DragCase{-2.0f, 0.0f}, DragCase{2.5f, 2.5f},
                                           DragCase{-30.0f, -30.0f}));

TEST_F(TouchTest, FirstDragAfterAPressNeverMoves) {
    Load(SceneOptions().WithLobby());
    ui->Press(0.0f, -200.0f);
    ui->Drag(40.0f, 0.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(X(), 0.0f);
    EXPECT_TRUE(move->isTouchStart);
    ui->Release();
    ui->Press(0.0f, 0.0f);  // a double jump, and a new press: the next drag arms again
    ui->Drag(40.0f, 0.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(X(), 0.0f);
    ui->Drag(40.0f, 0.0f);
    Steps(1);
    EXPECT_NEAR(X(), 40.0f * step(), 1e-4f);
}

TEST_F(TouchTest, DragsAndWindStopAtTheSideLimits) {
    RunAndHold();
    for (int i = 0; i < 40; ++i) {
        ui->Drag(50.0f, 0.0f);
        Steps(1);
    }
    EXPECT_FLOAT_EQ(X(), 18.0f);
    move->windDirection = 1;
    move->WindEffect();
    Steps(20);
    EXPECT_FLOAT_EQ(X(), 18.0f);
    move->WindEffectOff();
    for (int i = 0; i < 80; ++i) {
        ui->Drag(-50.0f, 0.0f);
        Steps(1);
    }
    EXPECT_FLOAT_EQ(X(), -18.0f);
    move->limitXPos = CharacterMove::kFeverLimitX;
    ui->Drag(-50.0f, 0.0f);
    Steps(1);
    EXPECT_FLOAT_EQ(X(), -10.0f);
}

TEST_F(TouchTest, WindPushesATenthPerStepUntilOff) {
    RunAndHold();
    move->windDirection = -1;
    move->WindEffect();
    EXPECT_TRUE(rider->isWindEffect);
    Steps(5);
    EXPECT_NEAR(X(), -0.5f, 1e-4f);
    move->WindEffectOff();
    EXPECT_FALSE(rider->isWindEffect);
    Steps(5);
    EXPECT_NEAR(X(), -0.5f, 1e-4f);
}

TEST_F(TouchTest, DragTurnsTheCharacterAndTheTurnSnapsBackWithoutNewDrags) {
    RunAndHold();
    ui->Drag(20.0f, 0.0f);
    Steps(1);
    EXPECT_NEAR(Char().localEulerAngles().y, 6.0f, 1e-3f);
    Steps(1);  // the first step keeps the turn, the next one without a new drag straightens
    Steps(1);
    EXPECT_NEAR(std::fabs(Char().localRotation().y), 0.0f, 1e-6f);
}

TEST_F(TouchTest, PressBeforeTheDragTutorialOpensItInstead) {
    prefs->SetInt("onTutoPrefs_Drag", 0);
    Load(SceneOptions().WithLobby());
    LobbyManager* lobby = LobbyManager::Find();
    ASSERT_NE(lobby, nullptr);
    ui->Tap(0.0f, -200.0f);
    Steps(1);
    EXPECT_FALSE(rider->isRun);
    ASSERT_EQ(tuto->pages.size(), 1u);
    EXPECT_EQ(tuto->pages[0], 0);
    EXPECT_FALSE(tuto->fromLobby[0]);
    EXPECT_FALSE(lobby->Lobby_Canvas->activeSelf());
    EXPECT_FALSE(hud->tapToStartShown);
    rider->Tuto_DragTerrainFeverClose();
    EXPECT_TRUE(lobby->Lobby_Canvas->activeSelf());
    EXPECT_TRUE(hud->tapToStartShown);
}

TEST_F(TouchTest, PressRulesInOrder) {
    Load(SceneOptions().WithLobby());
    // A tutorial on show swallows the tap.
    rider->isOnTutorial = true;
    ui->Tap(0.0f, -200.0f);
    Steps(1);
    EXPECT_FALSE(rider->isRun);
    rider->isOnTutorial = false;
    // Not ready: nothing.
    rider->isGameStartReady = false;
    ui->Tap(0.0f, -200.0f);
    Steps(1);
    EXPECT_FALSE(rider->isRun);
    rider->isGameStartReady = true;
    // A tap outside the small start area does not reach the touch control.
    ui->Tap(0.0f, 400.0f);
    Steps(1);
    EXPECT_FALSE(rider->isRun);
    ui->Tap(0.0f, -200.0f);
    Steps(1);
    EXPECT_TRUE(rider->isRun);
    EXPECT_FALSE(LobbyManager::Find()->Lobby_Canvas->activeSelf());
    const auto* area = move->GetComponent<engine::ui::TouchArea>();
    EXPECT_FLOAT_EQ(area->size.x, 720.0f);
    EXPECT_FLOAT_EQ(area->size.y, 1280.0f);
}

TEST_F(TouchTest, DoubleJumpOncePerJumpAndOnlyWithTheOption) {
    Load(SceneOptions().WithLobby());
    StartRun();
    LobbyManager::Find()->isDoubleJump = false;
    ui->Tap(0.0f, 0.0f);
    Steps(1);
    EXPECT_FALSE(rider->isUseDoubleJump);
    LobbyManager::Find()->isDoubleJump = true;
    ui->Tap(0.0f, 0.0f);
    Steps(1);
    EXPECT_TRUE(rider->isUseDoubleJump);
    EXPECT_EQ(rider->direction.get(), CharacterController::kDoubleRising);
    const float g = rider->gravity.get();
    ui->Tap(0.0f, 0.0f);
    Steps(1);
    EXPECT_LT(rider->gravity.get(), g);  // a second tap in the same jump does nothing
    rider->DoJumpNPC(101, false);
    ui->Tap(0.0f, 0.0f);
    Steps(1);
    EXPECT_EQ(rider->direction.get(), CharacterController::kDoubleRising);
}

TEST_F(TouchTest, CameraTargetKeepsWithinItsBoundsAndTheSpawnPointFollows) {
    Load(SceneOptions().WithLobby());
    engine::Object* spawn = engine.CreateObject("SpawnPoint");
    move->spawnPoint = spawn->handle();
    Steps(1);
    EXPECT_FLOAT_EQ(spawn->transform().position().z, Char().position().z - 15.0f);
    StartRun();
    Hover();
    Char().SetPosition(glm::vec3(18.0f, Char().position().y, 40.0f));
    Steps(60);
    EXPECT_FLOAT_EQ(move->moveCamTargetTrans()->position().x, 16.0f);
    EXPECT_FLOAT_EQ(move->moveCamTargetTrans()->position().y, 0.0f);
    EXPECT_FLOAT_EQ(spawn->transform().position().z, 75.0f);
    Char().SetPosition(glm::vec3(-18.0f, Char().position().y, 40.0f));
    Steps(60);
    EXPECT_FLOAT_EQ(move->moveCamTargetTrans()->position().x, -14.0f);
}

TEST_F(TouchTest, LandingMarkerIsPlacedByTheLaunchSpeedAndFollowsSideways) {
    Load();
    StartRun();
    const glm::vec3 c = Char().position();
    rider->moveSpeed_forward = 0.3f;
    rider->gravity = 0.5f;
    rider->Jump_Cal->Set_Jump_Loc();
    EXPECT_NEAR(rider->jumpLoc->transform().position().z, c.z + 0.3f * 80.0f * 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(rider->jumpLoc->transform().position().y, 0.15f);
    rider->gravity = 0.6f;
    rider->Jump_Cal->Set_Jump_Loc_Fever();
    EXPECT_NEAR(rider->jumpLoc->transform().position().z, c.z + 0.3f * 48.0f * 0.6f, 1e-4f);
    rider->Jump_Cal->Off_Jump_Loc();
    EXPECT_FALSE(rider->jumpLoc->activeSelf());
    EXPECT_FALSE(rider->Jump_Cal->isTracking);
}

}  // namespace
}  // namespace game::rider_test
