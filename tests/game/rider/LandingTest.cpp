// Landings booked by DoJumpNPC: launch values, counters, sounds, the speed-up schedule, the eagle's
// call; coins; the distance label.
#include "tests/game/rider/RiderFixture.h"
#include "game/world/hazards/Air_Obstacle.h"

namespace game::rider_test {
namespace {

class LandingTest : public RiderTest {
protected:
    // Books the landings back to back with no step between them, so the counters and the speed can
    // be checked without flying each arc.
    void Land(int n, bool perfect = false, int id = 101) {
        for (int i = 0; i < n; ++i) rider->DoJumpNPC(id, perfect);
    }
    float Speed() const { return rider->moveSpeed_forward.get(); }
    // The level is kept in the GameManager singleton while the speed belongs to the rider, so the
    // speed-up tests check both.
    static int Level() { return GameManager::Instance().Increased_speed_level; }
};

// Each speed-up adds 0.01 to the starting 0.25, which gives 0.26 at the 5th landing and 0.45 at
// the 100th.
TEST_F(LandingTest, SpeedUpEveryFifthLandingUpToTwenty) {
    Load();
    StartRun();
    Land(1);
    EXPECT_FLOAT_EQ(Speed(), 0.25f);
    Land(3);
    EXPECT_FLOAT_EQ(Speed(), 0.25f);
    Land(1);  // the 5th
    EXPECT_NEAR(Speed(), 0.26f, 1e-6f);
    EXPECT_EQ(Level(), 1);
    Land(94);  // 99 landings
    EXPECT_EQ(Level(), 19);
    Land(1);  // the 100th: the 20th and last speed-up
    EXPECT_EQ(Level(), 20);
    EXPECT_NEAR(Speed(), 0.45f, 1e-5f);
    Land(5);  // the 105th does not speed up
    EXPECT_EQ(Level(), 20);
    EXPECT_NEAR(Speed(), 0.45f, 1e-5f);
    // After 105 landings this count reads 21 while the level stays at 20, so one cannot stand in
    // for the other.
    EXPECT_EQ(rider->speedUpCount.get(), 21);
}

TEST_F(LandingTest, LaunchValuesOfTheSpecialIds) {
    Load();
    StartRun();
    // The opening jump (run start) set these.
    EXPECT_FLOAT_EQ(rider->y.get(), 1.41f);
    EXPECT_EQ(rider->direction.get(), CharacterController::kRising);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);

    // A height other than the opening 1.41 shows that the fever-end jump launches from wherever
    // the rider is. It is not counted as a landing.
    rider->y = 2.0f;
    rider->DoJumpNPC(CharacterController::kFeverEndJumpId, false);
    EXPECT_FLOAT_EQ(rider->y.get(), 2.0f);
    EXPECT_FLOAT_EQ(rider->gravity.get(), 0.6f);
    EXPECT_TRUE(rider->isFeverEnd);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);

    // Must follow the fever-end jump, because that one set isFeverEnd and this one has to clear
    // it. The spring jump does count.
    rider->DoJumpNPC(CharacterController::kSpringJumpId, false);
    EXPECT_FLOAT_EQ(rider->gravity.get(), rider->jumpHeight.get());
    EXPECT_FALSE(rider->isFeverEnd);
    EXPECT_EQ(rider->totalJumpCount.get(), 1);
    EXPECT_TRUE(rider->isCollNPC);
    EXPECT_TRUE(rider->isJumpNpc);
}

TEST_F(LandingTest, ContinueDropChangesNoCounterSoundOrEagle) {
    Load();
    StartRun();
    Land(3);
    rider->isSpawnBirdLand = true;
    // With the eagle allowed and a count far above the needs of 8 to 12 tested below, the drop
    // must still neither call the eagle nor touch the count.
    rider->birdSpawnJumpCount = 50;
    rider->isUseDoubleJump = true;
    rider->isCollNPC = false;
    Steps(1);
    // Taken after a step, like the other sound counts, so that the three earlier landings fall
    // into the baseline and not into the difference.
    const auto jumpSounds = Sounds("Jump");
    rider->DoJumpNPC(CharacterController::kContinueDropId, false);
    EXPECT_FLOAT_EQ(rider->y.get(), 5.0f);
    EXPECT_EQ(rider->direction.get(), CharacterController::kRising);
    EXPECT_FLOAT_EQ(rider->gravity.get(), rider->jumpHeight.get());
    Steps(1);
    EXPECT_EQ(rider->totalJumpCount.get(), 3);
    EXPECT_EQ(rider->birdSpawnJumpCount.get(), 50);
    EXPECT_FALSE(rider->csAirObj->object().activeSelf());
    EXPECT_EQ(Sounds("Jump"), jumpSounds);
    // The flags a landing sets stay as they were; the marker is placed.
    EXPECT_TRUE(rider->isUseDoubleJump);
    EXPECT_FALSE(rider->isCollNPC);
    EXPECT_TRUE(rider->jumpLoc->activeInHierarchy());
}

TEST_F(LandingTest, TenthPerfectLandingPlaysTheFeverSoundAndStartsAgain) {
    Load();
    StartRun();
    Land(9, true);
    Steps(1);
    EXPECT_EQ(Sounds("Jump_perfect"), 9u);
    EXPECT_EQ(Sounds("Jump_fever"), 0u);
    // The tenth perfect landing plays the fever sound in place of the perfect one and sets the
    // fever count back to 0.
    Land(1, true);
    Steps(1);
    EXPECT_EQ(Sounds("Jump_fever"), 1u);
    EXPECT_EQ(rider->feverJumpCount.get(), 0);
    Land(1, true);
    // An ordinary landing neither adds to the fever count nor resets it, so the count stays at the
    // 1 left by the perfect landing before it. The gauge and the perfect count both reach 11, as
    // they include the tenth landing.
    Land(1, false);
    Steps(1);
    EXPECT_EQ(Sounds("Jump_perfect"), 10u);
    EXPECT_EQ(rider->feverJumpCount.get(), 1);
    EXPECT_EQ(hud->feverGaugeUps, 11);
    EXPECT_EQ(rider->perfectJumpCount, 11);
}

struct EagleCase {
    int characterId;  // puts on that theme
    int need;
};

class EagleNeedTest : public LandingTest, public ::testing::WithParamInterface<EagleCase> {};

// For character 4, ten landings bring nothing and the 11th brings the eagle. The jump that opens
// the run is not one of them.
TEST_P(EagleNeedTest, EagleComesAtTheThemesNeedCountThenTheCountRestarts) {
    Load({}, GetParam().characterId);
    StartRun();
    EXPECT_EQ(rider->birdSpawnNeedCount.get(), GetParam().need);
    rider->isSpawnBirdLand = true;
    Air_Obstacle* eagle = rider->csAirObj.get();
    ASSERT_NE(eagle, nullptr);
    Land(GetParam().need - 1);
    EXPECT_FALSE(eagle->object().activeSelf());
    Land(1);
    EXPECT_TRUE(eagle->object().activeSelf());
    EXPECT_EQ(rider->birdSpawnJumpCount.get(), 0);
}

INSTANTIATE_TEST_SUITE_P(Themes, EagleNeedTest,
                         ::testing::Values(EagleCase{0, 8}, EagleCase{4, 11}, EagleCase{8, 12}, EagleCase{12, 10}));

TEST_F(LandingTest, NoEagleWhileTheMapForbidsIt) {
    Load();
    StartRun();
    rider->isSpawnBirdLand = false;
    // Twenty is more than any need in the table above. With no eagle sent the count is not
    // restarted, so it keeps all 20.
    Land(20);
    EXPECT_FALSE(rider->csAirObj->object().activeSelf());
    EXPECT_EQ(rider->birdSpawnJumpCount.get(), 20);
}

struct CoinCase {
    bool buff;
    int coinAnimal;  // pays per coin animal
    int mapCoin;     // pays per map coin
};

class CoinTest : public LandingTest, public ::testing::WithParamInterface<CoinCase> {};

TEST_P(CoinTest, CoinAnimalsAndMapCoinsPay) {
    // The gold and the buff are set before Load() so that the run starts with them;
    // beforeCoinCount then holds the 120.
    User().User_Gold(120);
    User().Gold_buffed(GetParam().buff);
    Load();
    StartRun();
    EXPECT_EQ(rider->beforeCoinCount.get(), 120);
    rider->GetCoin(1);
    EXPECT_EQ(rider->getCoinCount.get(), GetParam().coinAnimal);
    // A map coin touched by the crash probe (the character held still in the air).
    rider->direction = CharacterController::kRidingFever;
    rider->moveSpeed_forward = 0.0f;
    Steps(1);
    engine::Object* coin = engine.CreateObject("Coin");
    coin->SetTag("Coin");
    coin->AddComponent<engine::SphereCollider>(0.6f);
    coin->transform().SetPosition(rider->failColliderObj->transform().position());
    Steps(2);

    EXPECT_FALSE(coin->activeSelf());
    EXPECT_EQ(rider->getCoinCount.get(), GetParam().coinAnimal + GetParam().mapCoin);
    // The label shows the gold from before the run plus the run's coins: 120 + 1 + 5 = 126, or 120
    // + 2 + 10 = 132 with the buff.
    EXPECT_EQ(hud->coinLbl->text(), std::to_string(120 + GetParam().coinAnimal + GetParam().mapCoin));
    EXPECT_EQ(Sounds("GetCoin"), 2u);
    // The buff is announced once for the run, not once for each coin.
    EXPECT_EQ(hud->CountOf("ON_GoldBuff()"), GetParam().buff ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Buff, CoinTest, ::testing::Values(CoinCase{false, 1, 5}, CoinCase{true, 2, 10}));

// A z of 12.5 is 2.5 m and goes down to 2, 17.5 is 3.5 m and goes up to 4, and 12.6 is 2.52 m, no
// half, so it becomes 3.
struct DistanceCase {
    float z;
    const char* label;
};

class DistanceTest : public LandingTest, public ::testing::WithParamInterface<DistanceCase> {};

// Metres are a fifth of the local z, rounded to the nearest whole number, halves to even.
TEST_P(DistanceTest, LabelRoundsHalvesToEven) {
    Load();
    StartRun();
    // With no forward speed, the step refreshes the label without moving the character off the z
    // under test.
    rider->moveSpeed_forward = 0.0f;
    glm::vec3 at = Char().localPosition();
    at.z = GetParam().z;
    Char().SetLocalPosition(at);
    Steps(1);
    EXPECT_EQ(hud->distanceLbl->text(), GetParam().label);
    EXPECT_EQ(CharacterController::DistanceText(rider->moveDistance), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Rounding, DistanceTest,
                         ::testing::Values(DistanceCase{12.5f, "2 m"}, DistanceCase{17.5f, "4 m"},
                                           DistanceCase{12.6f, "3 m"}, DistanceCase{0.0f, "0 m"},
                                           DistanceCase{1502.0f, "300 m"}));

TEST_F(LandingTest, CharacterChangeWithTheSameIdRebuildsNothing) {
    Load({}, 5);
    const engine::Object* model = rider->chaModel.get();
    // Deleting the key first makes its absence afterwards proof that a change to the same id saves
    // nothing.
    prefs->DeleteKey("selectChar");
    rider->Character_Change(5);
    EXPECT_EQ(rider->chaModel.get(), model);
    EXPECT_FALSE(prefs->HasKey("selectChar"));
    rider->Character_Change(9);
    EXPECT_NE(rider->chaModel.get(), model);
    EXPECT_EQ(prefs->GetInt("selectChar", -1), 9);
    EXPECT_EQ(rider->currThemeID.get(), 3);
    EXPECT_EQ(ChaManager::Instance().Current_Theme_ID, 3);
}

TEST_F(LandingTest, UnknownCharacterKeepsTheCurrentModel) {
    Load({}, 2);
    const engine::Object* model = rider->chaModel.get();
    // An unknown id must be turned down before anything is replaced: the model and the current id
    // stay, and the log names the id.
    rider->Character_Change(77);
    EXPECT_EQ(rider->chaModel.get(), model);
    EXPECT_EQ(rider->currCharacterID.get(), 2);
    EXPECT_TRUE(engine.log().Contains("no character with id 77"));
}

TEST_F(LandingTest, ThemeWithoutBestDistanceHidesTheLineAndReportsANewRecord) {
    // The list is indexed by theme id, so the third entry is the best distance of theme 2. A zero
    // means the theme has no best yet.
    User().Theme_Top_Score({0, 0, 250, 0, 0});
    Load({}, 0);
    EXPECT_FALSE(rider->topScoreLine->activeSelf());
    EXPECT_EQ(hud->CountOf("NewRecord()"), 1);
    rider->Character_Change(4);  // theme 2 has 250 m
    EXPECT_TRUE(rider->topScoreLine->activeSelf());
    // One metre is five units of z, so the line for 250 m stands at 1250 + 15 = 1265.
    EXPECT_FLOAT_EQ(rider->topScoreLine->transform().position().z, 250.0f * 5.0f + 15.0f);
    // Still 1 from the load: changing to a theme that has a best distance reports no further
    // record.
    EXPECT_EQ(hud->CountOf("NewRecord()"), 1);
}

}  // namespace
}  // namespace game::rider_test
