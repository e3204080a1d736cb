// The contact probes: landings (queue, height, perfect, dangerous and coin animals, fever ready),
// the crash probe's tags and invincibility, the fever probe, the passing probe.
#include "tests/game/rider/RiderFixture.h"
#include "engine/platform/Prefs.h"
#include "game/rider/SuccessCollider.h"
#include "game/services/PlatformServices.h"
#include "game/services/RecordingGameService.h"
#include "game/world/AnimationController.h"

namespace game::rider_test {
namespace {

// Places the rider by hand so that a probe's contact happens within a few steps: RunAt sets up a
// slow fall, Hold turns it into hovering, and Block supplies a tagged box to touch.
class ProbeTest : public RiderTest {
protected:
    // A run with the character held at (x, y, z), coming down slowly onto whatever is under it.
    void RunAt(float x, float height, float z) {
        Load();
        StartRun();
        // Without forward speed the rider stays over the z where the test puts its animal.
        rider->moveSpeed_forward = 0.0f;
        Char().SetPosition(glm::vec3(x, height, z));
        // The controller keeps its own height beside the transform's, so both get the same value.
        rider->y = height;
        rider->direction = CharacterController::kFalling;
        rider->gravity = 0.05f;  // the slow band near the top: no base check
        rider->jump_accell_slow = 0.0f;
        // A set flag blocks landings, as NoLandingOnTheWayUp shows, so it must be clear for the
        // fall to count.
        rider->isCollNPC = false;
    }
    // Holds the character still in the air (fever has no vertical motion).
    void Hold() {
        rider->direction = CharacterController::kRidingFever;
        rider->moveSpeed_forward = 0.0f;
    }
    engine::Object& Block(const char* tag, glm::vec3 at, glm::vec3 size = glm::vec3(1.0f)) {
        engine::Object* o = engine.CreateObject(std::string("Block_") + tag);
        o->SetTag(tag);
        o->AddComponent<engine::BoxCollider>(size);
        o->transform().SetPosition(at);
        return *o;
    }
};

// The landing is resolved one step after the contacts, and only the first of the two queued
// animals is used. The rider then rises with isCollNPC set, and the second animal stays alive.
TEST_F(ProbeTest, TwoAnimalsInOneStepGiveOneLandingOnTheFirst) {
    RunAt(0.0f, 1.45f, 20.0f);
    NPCMove& first = MakeAnimal(101, glm::vec3(-0.3f, 0.0f, 20.0f));
    NPCMove& second = MakeAnimal(102, glm::vec3(0.3f, 0.0f, 20.0f));
    Steps(1);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);  // both entered in this step: queued
    Steps(1);
    EXPECT_EQ(rider->totalJumpCount.get(), 1);
    EXPECT_TRUE(first.isDeath);
    EXPECT_FALSE(second.isDeath);
    EXPECT_EQ(rider->direction.get(), CharacterController::kRising);
    EXPECT_TRUE(rider->isCollNPC);
}

TEST_F(ProbeTest, NoLandingAtHeightPointThreeOrBelow) {
    RunAt(0.0f, 0.3f, 20.0f);
    // The fall starts with no speed at 0.3, the edge of the rule, and the animal is sunk by one
    // unit to stay beneath the rider.
    rider->gravity = 0.0f;
    NPCMove& animal = MakeAnimal(101, glm::vec3(0.0f, -1.0f, 20.0f));
    Steps(3);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
    EXPECT_FALSE(animal.isDeath);
}

TEST_F(ProbeTest, NoLandingOnTheWayUp) {
    RunAt(0.0f, 1.45f, 20.0f);
    // A landing sets this flag, as in the two-animal test; here it is set by hand to stand for a
    // rider still rising.
    rider->isCollNPC = true;
    NPCMove& animal = MakeAnimal(101, glm::vec3(0.0f, 0.0f, 20.0f));
    Steps(3);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
    EXPECT_FALSE(animal.isDeath);
}

struct PerfectCase {
    float animalX, riderX;
    bool perfect;
};

class PerfectTest : public ProbeTest, public ::testing::WithParamInterface<PerfectCase> {};

// Perfect compares the absolute values of the two x positions.
TEST_P(PerfectTest, PerfectByAbsoluteX) {
    const PerfectCase& c = GetParam();
    EXPECT_EQ(SuccessCollider::IsPerfect(c.animalX, c.riderX), c.perfect);
    RunAt(c.riderX, 1.45f, 30.0f);
    MakeAnimal(101, glm::vec3(c.animalX, 0.0f, 30.0f));
    Steps(3);
    ASSERT_EQ(rider->totalJumpCount.get(), 1);
    EXPECT_EQ(rider->perfectJumpCount, c.perfect ? 1 : 0);
    EXPECT_EQ(Sounds("Jump_perfect"), c.perfect ? 1u : 0u);
}

// 0.3 and -0.2 lie 0.5 apart, but their absolute values differ by only 0.1, so that landing is
// perfect. A difference of 0.19 still passes, while 0.25 and 0.3 do not.
INSTANTIATE_TEST_SUITE_P(Cases, PerfectTest,
                         ::testing::Values(PerfectCase{0.15f, -0.15f, true}, PerfectCase{0.3f, -0.2f, true},
                                           PerfectCase{0.1f, 0.29f, true}, PerfectCase{0.0f, 0.25f, false},
                                           PerfectCase{-0.4f, 0.1f, false}));

// A ready fever does not save the rider: landing on the lion ends the run without starting fever,
// and the character is hidden as eaten.
TEST_F(ProbeTest, DangerousAnimalEatsEvenAFeverReadyRider) {
    RunAt(0.0f, 1.45f, 20.0f);
    rider->isFeverReady = true;
    NPCMove& lion = MakeAnimal(190, glm::vec3(0.0f, 0.0f, 20.0f), true);
    Steps(3);
    EXPECT_EQ(rider->lastDeathCause, "eaten");
    EXPECT_TRUE(rider->isOver);
    EXPECT_FALSE(rider->isFeverOn);
    EXPECT_EQ(lion.thisNPCAnimator->TriggerCount("EatTrigger"), 1);
    EXPECT_FALSE(rider->character->activeSelf());
    EXPECT_EQ(Sounds("Lion_1T_eat"), 1u);
}

// The landing pays one coin and then turns the animal into the fever mount: it stays alive and nm
// points to it.
TEST_F(ProbeTest, CoinAnimalPaysThenFeverStartsOnIt) {
    RunAt(0.0f, 1.45f, 20.0f);
    rider->isFeverReady = true;
    NPCMove& animal = MakeAnimal(101, glm::vec3(0.0f, 0.0f, 20.0f), false, true);
    Steps(3);
    EXPECT_EQ(rider->getCoinCount.get(), 1);
    EXPECT_TRUE(rider->isFeverOn);
    EXPECT_TRUE(animal.isFever);
    EXPECT_FALSE(animal.isDeath);
    EXPECT_EQ(rider->nm.get(), &animal);
}

struct CrashCase {
    const char* tag;
    bool invincible;
    const char* cause;  // "" stays alive
};

class CrashTest : public ProbeTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashTest, CrashProbeReactsByTag) {
    const CrashCase& c = GetParam();
    RunAt(0.0f, 2.0f, 20.0f);
    Hold();
    rider->isInvin = c.invincible;
    // One step lets the probe follow the held character before its position is read to place the
    // block.
    Steps(1);
    engine::Object& block = Block(c.tag, rider->failColliderObj->transform().position() + glm::vec3(0.0f, 0.5f, 0.0f));
    Steps(1);
    EXPECT_EQ(rider->lastDeathCause, c.cause);
    EXPECT_EQ(static_cast<bool>(rider->isOver), std::string(c.cause) != "");
    if (std::string(c.tag) == "Coin") {
        EXPECT_FALSE(block.activeSelf());
        // A loose coin pays 5 here, against 1 for landing on a coin animal.
        EXPECT_EQ(rider->getCoinCount.get(), 5);
    }
}

// Invincibility helps against walls, holes and the eagle but not against Terrain. The tags
// S_Wall_NPC and NPC leave the rider alive even without it.
INSTANTIATE_TEST_SUITE_P(
    Tags, CrashTest,
    ::testing::Values(CrashCase{"S_Wall", false, "wall"}, CrashCase{"S_Wall", true, ""},
                      CrashCase{"M_Wall", false, "wall"}, CrashCase{"M_Wall", true, ""},
                      CrashCase{"Wall_Player", false, "wall"}, CrashCase{"Wall_Player", true, ""},
                      CrashCase{"S_Hole", false, "hole"}, CrashCase{"S_Hole", true, ""},
                      CrashCase{"eagle", false, "eagle"}, CrashCase{"eagle", true, ""},
                      CrashCase{"Terrain", false, "ground"}, CrashCase{"Terrain", true, "ground"},
                      CrashCase{"Coin", false, ""}, CrashCase{"S_Wall_NPC", false, ""}, CrashCase{"NPC", false, ""}));

TEST_F(ProbeTest, CrashProbeStaysOffForTheRunWithoutTheMissProbeTuning) {
    Load();
    // Changed after Load and before the tap, so that the run start sees it; the continue must not
    // switch the probe on either.
    Config::ins().USE_PLAYER_FAIL_COLLIDER = false;
    StartRun();
    EXPECT_FALSE(rider->failColliderObj->activeSelf());
    EXPECT_TRUE(rider->successColliderObj->activeSelf());
    rider->GameContinue_Start();
    EXPECT_FALSE(rider->failColliderObj->activeSelf());
    // The checks above are EXPECTs, which do not leave the test on failure, so the setting is put
    // back even then.
    Config::ins().USE_PLAYER_FAIL_COLLIDER = true;
}

TEST_F(ProbeTest, FeverProbeKnocksAnimalsAwayAndPaysTheirCoins) {
    RunAt(0.0f, 1.7f, 20.0f);
    Hold();
    // Fever is switched on by hand, flag and probe both, so no landing is needed and the jump
    // count can stay 0.
    rider->isFeverOn = true;
    rider->feverColl->SetActive(true);
    NPCMove& plain = MakeAnimal(101, glm::vec3(0.5f, 0.0f, 20.5f));
    NPCMove& coin = MakeAnimal(102, glm::vec3(-0.5f, 0.0f, 21.0f), false, true);
    Steps(2);
    EXPECT_EQ(rider->getCoinCount.get(), 1);
    EXPECT_EQ(Sounds("Fever_crash"), 2u);
    EXPECT_EQ(plain.chaJumpEffect->activeSelf(), true);
    EXPECT_EQ(coin.chaJumpEffect->activeSelf(), true);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
}

TEST_F(ProbeTest, PassingADangerousAnimalIsCounted) {
    RunAt(0.0f, 2.0f, 20.0f);
    Hold();
    prefs->SetInt("GDnpc_Count", 1499);
    // Three units to the side, the animals are passed without a landing. Only the dangerous one
    // counts, so 1499 becomes 1500, and reaching that value gives one progress report.
    MakeAnimal(190, glm::vec3(3.0f, 0.0f, 20.0f), true);
    MakeAnimal(101, glm::vec3(-3.0f, 0.0f, 20.0f));
    Steps(2);
    EXPECT_EQ(prefs->GetInt("GDnpc_Count"), 1500);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
    auto& games = static_cast<RecordingGameService&>(PlatformServices::Of(engine).Game());
    const auto reports = games.CallsOf("ReportProgress");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].args.at(0), "achievement_dangerous_1500");
}

// The stored counter (whatever the file held) and the value after one more pass.
class ProbeCounterTest : public ProbeTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ProbeCounterTest, ThePassedDangerousAnimalCounterSaturates) {
    RunAt(0.0f, 2.0f, 20.0f);
    Hold();
    prefs->SetInt("GDnpc_Count", GetParam().first);
    MakeAnimal(190, glm::vec3(3.0f, 0.0f, 20.0f), true);
    Steps(2);
    EXPECT_EQ(prefs->GetInt("GDnpc_Count"), GetParam().second);
}

// 2147483646 can still go up by one, to the largest int, where the counter then stays. -5 counts
// from 0 and gives 1.
INSTANTIATE_TEST_SUITE_P(Stored, ProbeCounterTest,
                         ::testing::Values(std::pair{2147483647, 2147483647}, std::pair{2147483646, 2147483647},
                                           std::pair{-5, 1}));

TEST_F(ProbeTest, PassingProbeStartsAndEndsTheWindPush) {
    RunAt(0.0f, 2.0f, 20.0f);
    Hold();
    // The zone is centred on z 30: the rider is outside at 20, inside at 30 and outside again at
    // 60.
    engine::Object& zone = Block("WindEffect", glm::vec3(0.0f, 1.0f, 30.0f), glm::vec3(30.0f, 8.0f, 4.0f));
    Steps(1);
    EXPECT_FALSE(rider->isWindEffect);
    Char().SetPosition(glm::vec3(0.0f, 2.0f, 30.0f));
    Steps(1);
    EXPECT_TRUE(rider->isWindEffect);
    zone.SetActive(false);  // deactivation ends the pair without an exit: the push goes on
    Steps(1);
    EXPECT_TRUE(rider->isWindEffect);
    zone.SetActive(true);
    // The reactivated zone needs a step to pair with the rider again; without it the move away
    // would give no exit to end the push.
    Steps(1);
    Char().SetPosition(glm::vec3(0.0f, 2.0f, 60.0f));
    Steps(1);
    EXPECT_FALSE(rider->isWindEffect);
}

}  // namespace
}  // namespace game::rider_test
