// Animal movement: speeds, neighbours, the landing marker, wall turns, straightening, the distance
// check, coins and the reactions, directly and through the sensors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "engine/physics/Collider.h"
#include "game/world/AnimationController.h"
#include "game/world/Wall_Detect.h"
#include "tests/game/world/WorldFixture.h"

namespace game::world_test {
namespace {

constexpr float kAt = 1000.0f;  // far from the start line's zones

// Yaw in degrees, positive towards +x.
float Yaw(const engine::Object& o) {
    // Turns the forward axis and measures it in the ground plane, which gives 0 for straight ahead
    // and a range of -180 to 180. A yaw of 320 degrees therefore reads as -40.
    const glm::vec3 f = o.transform().rotation() * glm::vec3(0.0f, 0.0f, 1.0f);
    return glm::degrees(std::atan2(f.x, f.z));
}

glm::quat YawQuat(float degrees) { return engine::Transform::FromEuler(glm::vec3(0.0f, degrees, 0.0f)); }

class MoveTest : public WorldTest {
protected:
    // Theme 1's pool without the strip, every animal back in the pool, no spawning; the rider at kAt.
    void SetUp() override {
        Load();
        spawner().Stage_Info = world.Theme_NPC[0];
        spawner().NPC_InitSetting();
        // Regeneration is switched off before the pool is emptied, so that no new animal is sent
        // out during the frames that follow. Tests then see just the animals they launch.
        spawner().Regen_State = false;
        for (const auto& h : spawner().NPC_Objs) {
            if (h->activeSelf()) spawner().NPC_Remove(*h);
        }
        rider->SetZ(kAt);
        Seconds(0.2);
        rider->carrySpawnPoint = false;
    }
    // Sends a hidden animal of that number out at `at`, as the spawner would, with an exact speed.
    NPCMove& Launch(int number, glm::vec3 at, float speed = 0.1f) {
        // Takes the first hidden animal with the number, so the same object can come back once it
        // has been removed. The two counters are raised by hand because the spawner's own send-out
        // is bypassed; NPC_Remove lowers the live count again.
        for (const auto& h : spawner().NPC_Objs) {
            engine::Object* o = h.get();
            NPCMove* m = o->GetComponent<NPCMove>();
            if (o->activeSelf() || m->NPC_Info->npc_id != number) continue;
            spawner().Alived_NPC += 1;
            spawner().CountRecord(number)->current_count += 1;
            o->transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
            // The place is set while the animal is still hidden, so it does not appear for a
            // moment where it was last used.
            o->transform().SetPosition(at);
            o->SetActive(true);
            m->Set_Move_Info(Move_Type::Straight, speed, rider->Character(), &spawner(), false, false);
            // Both speeds are written after Set_Move_Info so that the expected distances follow
            // from `speed` exactly, whatever that call made of it.
            m->base_speed = speed;
            m->move_speed = speed;
            return *m;
        }
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded and some animal is returned to keep the reference valid.
        ADD_FAILURE() << "no hidden animal " << number;
        return *spawner().NPC_Objs[0]->GetComponent<NPCMove>();
    }
    // The tag decides how the animals' sensors treat the object. It stays in the scene until the
    // test ends, so tests with several groups keep them well apart in x.
    engine::Object* Marker(glm::vec3 at, const char* tag) {
        engine::Object* o = engine.CreateObject(tag);
        o->SetTag(tag);
        o->transform().SetLocalPosition(at);
        o->AddComponent<engine::BoxCollider>(glm::vec3(1.0f));
        return o;
    }
    // Tests the condition before stepping, so 0 means it held at once. With steps of 0.02 s, a
    // limit of 13 covers a check made every 0.25 s.
    int StepsUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i <= limit; ++i) {
            if (done()) return i;
            Steps(1);
        }
        return -1;
    }
};

struct SpeedCase {
    int level;
    int loctype;
    double timeScale;
    float factor;
};

// The factor is 1 + 0.05 per speed level + 0.1 per point of marker bonus, times the time scale.
// Level 4 with bonus 17 gives 1 + 0.2 + 1.7 = 2.9, and a bonus of -5 gives 0.5.
TEST_F(MoveTest, ForwardStepFollowsTheSpeedLevelAndTheMarkerBonus) {
    const std::vector<SpeedCase> cases = {
        {0, 0, 1.0, 1.0f}, {4, 0, 1.0, 1.2f}, {4, 17, 1.0, 2.9f}, {0, 12, 1.0, 2.2f}, {0, -5, 1.0, 0.5f},
        {20, 0, 1.0, 2.0f}, {4, 0, 0.5, 0.6f},
    };
    for (const auto& c : cases) {
        NPCMove& m = Launch(101, {0.0f, 0.2f, kAt});
        rider->speedLevel = c.level;
        engine.SetTimeScale(c.timeScale);
        m.isLoctype = c.loctype;
        const float z0 = m.transform().position().z;
        // One physics step: 0.02 s of game time.
        const int frames = static_cast<int>(std::lround(1.0 / c.timeScale));
        Steps(frames);
        EXPECT_NEAR(m.transform().position().z - z0, 0.1f * c.factor, 1e-4f)
            << "level " << c.level << ", bonus " << c.loctype << ", time scale " << c.timeScale;
        // Reset before the next launch, since the scale belongs to the engine and would carry over
        // into the next case.
        engine.SetTimeScale(1.0);
        spawner().NPC_Remove(m.object());
    }
}

// A yaw of 20 degrees loses 4 a frame and snaps to 0 in the fifth, so ten steps are ample. The
// position is compared exactly, because before the start no movement at all is allowed.
TEST_F(MoveTest, AnimalsStandStillBeforeTheStartButStillStraightenUp) {
    NPCMove& m = Launch(102, {3.0f, 0.2f, kAt});
    rider->isGameStart = false;
    m.transform().SetRotation(YawQuat(20.0f));
    m.isAvoidWall = false;
    const glm::vec3 p0 = m.transform().position();
    Steps(10);
    EXPECT_EQ(m.transform().position(), p0);
    EXPECT_NEAR(Yaw(m.object()), 0.0f, 1e-3f);
}

struct NeighbourCase {
    float dz;        // the other animal's sensor relative to this animal
    float expected;  // move_speed for base_speed 1
};

// For a neighbour ahead, s = 1 - 2 / dz with a floor of 0.4, and the speed becomes base * (1 - s).
// At dz 30, s is 14/15 and the speed 2/30, so there is no matching upper limit. For a neighbour
// behind, the speed is base * 1.3.
TEST_F(MoveTest, NeighbourSpeedIsClamped) {
    NPCMove& m = Launch(101, {0.0f, 0.2f, kAt}, 1.0f);
    engine::Object* other = engine.CreateObject("Other");
    const std::vector<NeighbourCase> cases = {
        {2.0f, 0.6f},     // s = 1 - 1 = 0: clamped to 0.4
        {0.5f, 0.6f},     // s negative: clamped
        {30.0f, 2.0f / 30.0f},  // s = 1 - 1/15 above the clamp
        {-2.0f, 1.3f},    // behind: s clamped to 0.3
        {-30.0f, 1.3f},   // whatever the distance
    };
    for (const auto& c : cases) {
        m.move_speed = 1.0f;
        other->transform().SetPosition(m.transform().position() + glm::vec3(0.0f, 0.0f, c.dz));
        m.Change_Speed(*other);
        EXPECT_NEAR(m.move_speed, c.expected, 1e-5f) << "other at dz " << c.dz;
    }
    // 0.7 is a value that none of the cases yields, so it shows that a neighbour at the same z
    // leaves the speed alone. Out_Object then goes back to base_speed, not to the speed before the
    // meeting.
    m.move_speed = 0.7f;
    other->transform().SetPosition(m.transform().position() + glm::vec3(2.0f, 0.0f, 0.0f));
    m.Change_Speed(*other);
    EXPECT_FLOAT_EQ(m.move_speed, 0.7f) << "level with it: no change";
    m.Out_Object(*other);
    EXPECT_FLOAT_EQ(m.move_speed, 1.0f);
}

struct WallCase {
    const char* name;
    glm::vec3 wall;  // relative to the animal
    float animalX;
    bool middle;
    int side;
    float yaw;       // degrees after the turn, + towards +x
};

// The turn is (10 - distance) * 0.3 + 4 degrees: 5.8 at 4 units and 4.0 at 10. At 45 units the
// formula would give -6.5, and the expected turn is 5.0 instead. A wall behind causes no turn.
TEST_F(MoveTest, WallTurns) {
    // The distance is measured across the ground, here sqrt(1 + 16) = 4.12, which gives about 5.76
    // degrees. The side on which a middle wall stands decides the direction, away from it.
    const float slanted = (10.0f - std::sqrt(17.0f)) * 0.3f + 4.0f;  // a wall 1 across and 4 ahead
    const std::vector<WallCase> cases = {
        {"4 ahead", {0, 0, 4}, 0.0f, true, 0, -5.8f},
        {"behind", {0, 0, -4}, 0.0f, true, 0, 0.0f},
        {"45 ahead", {0, 0, 45}, 0.0f, true, 0, -5.0f},
        {"10 ahead", {0, 0, 10}, 0.0f, true, 0, -4.0f},
        {"middle wall to the left", {-1, 0, 4}, 0.0f, true, 0, slanted},
        {"middle wall to the right", {1, 0, 4}, 0.0f, true, 0, -slanted},
        {"side wall, animal right of the middle", {0, 0, 4}, 5.0f, false, 0, -5.8f},
        {"side wall, animal left of the middle", {0, 0, 4}, -5.0f, false, 0, 5.8f},
        {"left side wall", {0, 0, 4}, 0.0f, true, 1, 5.8f},
        {"right side wall", {0, 0, 4}, 0.0f, true, 2, -5.8f},
    };
    engine::Object* wall = engine.CreateObject("Wall");
    for (const auto& c : cases) {
        NPCMove& m = Launch(101, {c.animalX, 0.2f, kAt});
        wall->transform().SetPosition(m.transform().position() + c.wall);
        // Side 1 or 2 fixes the direction by itself, even with the middle flag set. With side 0 a
        // middle wall is judged by where it stands and a side wall by the animal's own x, turning
        // it towards the middle. A middle wall dead ahead turns it left.
        m.Avoid_Wall_stay({wall->handle()}, c.middle, c.side);
        // Set even when the wall is behind and no turn follows. isRotateLeft is left unchecked in
        // that case, as there is no direction to compare.
        EXPECT_TRUE(m.isAvoidWall) << c.name;
        EXPECT_NEAR(Yaw(m.object()), c.yaw, 1e-3f) << c.name;
        if (c.yaw != 0.0f) {
            EXPECT_EQ(m.isRotateLeft, c.yaw < 0) << c.name;
        }
        spawner().NPC_Remove(m.object());
    }
}

// The near misses differ in one character, in case or in length, so a match on length or on a
// prefix alone would be caught.
TEST(WallSensorTags, EachTagItKnowsAndNoOther) {
    using K = Wall_Detect::TagKind;
    const struct {
        const char* tag;
        K kind;
    } cases[] = {
        {"NPC_Start", K::Middle},    {"M_Wall", K::Middle},       {"M_Wall_NPC", K::Middle},
        {"GoldSpring", K::Middle},   {"S_Wall", K::Side},         {"S_Hole", K::Side},
        {"S_Wall_NPC", K::Side},     {"SL_Wall_NPC", K::Left},    {"SR_Wall_NPC", K::Right},
        {"Startline_ChangeVectorZone", K::Startline},
        // Names of the same lengths, near misses and the other tags of the strip.
        {"", K::None},               {"M_Wal", K::None},          {"M_Wall ", K::None},
        {"S_Wal_", K::None},         {"s_wall", K::None},         {"NPC_Start2", K::None},
        {"NPC_Stars", K::None},      {"GoldSpring_", K::None},    {"SM_Wall_NPC", K::None},
        {"S_Wall_NPX", K::None},     {"Startline_ChangeVectorZonE", K::None},
        {"Wall", K::None},           {"Wall_Player", K::None},    {"Terrain", K::None},
        {"NPC", K::None},            {"NPC_Detect", K::None},     {"Coin", K::None},
        {"Player", K::None},         {"Jump_Loc", K::None},       {"Untagged", K::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wall_Detect::KindOf(c.tag), c.kind) << '"' << c.tag << '"';
        // The start line zone has a kind of its own but is not a wall, so the two functions must
        // disagree on it.
        EXPECT_EQ(Wall_Detect::IsWallTag(c.tag), c.kind != K::None && c.kind != K::Startline) << '"' << c.tag << '"';
    }
}

// The farther wall comes first in the list: taking the first entry would turn the animal (10 - 8)
// * 0.3 + 4 = 4.6 degrees, while the nearest gives 5.8. The empty handle at the end has to be
// skipped, as a wall may be gone by the time the list is read.
TEST_F(MoveTest, NoWallTurnsInFeverAndTheNearestWallCounts) {
    NPCMove& m = Launch(101, {0.0f, 0.2f, kAt});
    engine::Object* far = engine.CreateObject("Far");
    engine::Object* near = engine.CreateObject("Near");
    far->transform().SetPosition(m.transform().position() + glm::vec3(0.0f, 0.0f, 8.0f));
    near->transform().SetPosition(m.transform().position() + glm::vec3(0.0f, 0.0f, 4.0f));
    m.isFever = true;
    m.Avoid_Wall_stay({far->handle(), near->handle()}, true, 0);
    EXPECT_NEAR(Yaw(m.object()), 0.0f, 1e-4f);
    m.isFever = false;
    m.Avoid_Wall_stay({far->handle(), near->handle(), engine::Handle<engine::Object>()}, true, 0);
    EXPECT_NEAR(Yaw(m.object()), -5.8f, 1e-3f);
}

TEST_F(MoveTest, StraighteningThresholds) {
    struct Case {
        float q;        // the rotation's y component
        float after;    // yaw after one straightening step
        bool snapped;
    };
    for (const Case& c : {Case{0.049f, 0.0f, true}, Case{-0.049f, 0.0f, true}, Case{0.051f, 0.0f, false},
                          Case{-0.051f, 0.0f, false}}) {
        NPCMove& m = Launch(103, {0.0f, 0.2f, kAt});
        const float yaw = glm::degrees(2.0f * std::asin(c.q));
        m.transform().SetRotation(YawQuat(yaw));
        // The values lie just 0.001 from the limit, so the trip through degrees is checked first.
        // Rounding there could otherwise put a case on the wrong side.
        ASSERT_NEAR(m.transform().rotation().y, c.q, 1e-6f);
        m.isAvoidWall = false;
        m.StraightenStep();
        if (c.snapped) {
            EXPECT_EQ(m.transform().rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) << c.q;
            // Snapping sets the flag, which ends the straightening until something clears it
            // again.
            EXPECT_TRUE(m.isAvoidWall);
        } else {
            EXPECT_NEAR(Yaw(m.object()), yaw - std::copysign(4.0f, c.q), 1e-3f) << c.q;
            EXPECT_FALSE(m.isAvoidWall);
        }
        spawner().NPC_Remove(m.object());
    }
}

TEST_F(MoveTest, StraighteningTurnsOnceAFrameOnlyWhileShown) {
    rider->isGameStart = false;  // nothing moves and nothing else turns the animal
    NPCMove& m = Launch(102, {0.0f, 0.2f, kAt});
    m.transform().SetRotation(YawQuat(20.0f));
    m.isAvoidWall = false;
    Steps(1);
    EXPECT_NEAR(Yaw(m.object()), 16.0f, 1e-3f) << "one turn a frame";
    Steps(2);
    EXPECT_NEAR(Yaw(m.object()), 8.0f, 1e-3f);
    m.isAvoidWall = true;  // steering off a wall: no straightening
    Steps(2);
    EXPECT_NEAR(Yaw(m.object()), 8.0f, 1e-3f);

    m.object().SetActive(false);
    m.transform().SetRotation(YawQuat(-20.0f));
    m.isAvoidWall = false;
    Steps(3);
    EXPECT_NEAR(Yaw(m.object()), -20.0f, 1e-3f) << "hidden animals do not turn";
    // Showing the animal runs one turn immediately, before any frame, so the yaw goes from -20 to
    // -16 here.
    m.object().SetActive(true);
    EXPECT_NEAR(Yaw(m.object()), -16.0f, 1e-3f) << "shown again: one turn at once";
    Steps(1);
    EXPECT_NEAR(Yaw(m.object()), -12.0f, 1e-3f) << "and one in each frame after";
    // The three frames give -8, then -4, then the snap: at 4 degrees the quaternion's y is about
    // 0.035, under the limit of 0.05.
    Steps(3);
    EXPECT_EQ(m.transform().rotation(), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)) << "snapped straight at last";
    EXPECT_TRUE(m.isAvoidWall);
}

// The limit is inclusive and works both ways along z: 39.9 stays and 40.0 goes. The distance is
// checked at intervals and not every frame, hence the wait of up to 13 steps.
TEST_F(MoveTest, TakenBackFortyUnitsFromTheRider) {
    rider->isGameStart = false;  // nothing moves
    NPCMove& behind = Launch(101, {0.0f, 0.2f, kAt - 39.9f});
    Seconds(1.0);
    EXPECT_TRUE(behind.object().activeSelf()) << "39.9 behind stays";
    behind.transform().SetPosition({0.0f, 0.2f, kAt - 40.0f});
    EXPECT_GE(StepsUntil([&] { return !behind.object().activeSelf(); }, 13), 0) << "taken back within 0.25 s";

    NPCMove& ahead = Launch(102, {0.0f, 0.2f, kAt + 40.0f});
    EXPECT_GE(StepsUntil([&] { return !ahead.object().activeSelf(); }, 13), 0);
    // Both launches raised the live count, so 0 shows that each animal left through the spawner's
    // removal and was not merely hidden.
    EXPECT_EQ(spawner().Alived_NPC, 0);

    // While an eagle holds the rider, the distance runs from where it died.
    NPCMove& held = Launch(103, {0.0f, 0.2f, kAt});
    rider->deathPos = glm::vec3(0.0f, 0.0f, kAt);
    rider->isCollEagle = true;
    // The rider is now 500 units away but deathPos is right at the animal, so it stays. Once the
    // eagle flag is cleared the real distance counts and the animal goes.
    rider->SetZ(kAt + 500.0f);
    Seconds(1.0);
    EXPECT_TRUE(held.object().activeSelf());
    rider->isCollEagle = false;
    EXPECT_GE(StepsUntil([&] { return !held.object().activeSelf(); }, 13), 0);
}

TEST_F(MoveTest, CoinAnimalShrinksAndItsCoinGrowsAwayWhenTaken) {
    NPCMove& m = Launch(101, {0.0f, 0.2f, kAt});
    engine::Object& coin = m.transform().Find(NPCMove::kCoinName)->object();
    m.SetCoinNPC(true);
    EXPECT_TRUE(m.NPC_Info->isCoin);
    EXPECT_TRUE(coin.activeSelf());
    EXPECT_FLOAT_EQ(m.transform().localScale().x, 0.8f);
    std::vector<float> scales;
    m.NPC_GetCoin();
    // The scale is read before each step, so the first value, 1.25, shows that NPC_GetCoin itself
    // makes the first growth. Ten sizes 0.25 apart follow up to 3.5, then the coin hides. The cap
    // of 12 leaves room for extra sizes to show up. Multiples of 0.25 are exact in a float, so
    // plain equality works.
    for (int i = 0; i < 12 && coin.activeSelf(); ++i) {
        scales.push_back(coin.transform().localScale().x);
        Steps(1);
    }
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_THAT(scales, ::testing::ElementsAre(1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 2.5f, 2.75f, 3.0f, 3.25f, 3.5f));
    m.SetCoinNPC(false);
    EXPECT_FALSE(m.NPC_Info->isCoin);
    EXPECT_FLOAT_EQ(m.transform().localScale().x, 1.0f);
}

// The take-back is bracketed from both sides: still shown after 0.5 s, hidden by 0.62 s. Until
// then the animal stays in place so that its death animation can be seen.
TEST_F(MoveTest, DeathStopsTheAnimalAndTakesItBackAfterAMoment) {
    NPCMove& m = Launch(104, {0.0f, 0.2f, kAt});
    m.NPC_Death();
    EXPECT_TRUE(m.isDeath);
    EXPECT_EQ(m.move_speed, 0.0f);
    EXPECT_EQ(m.thisNPCAnimator->TriggerCount("DeathTrigger"), 1);
    const glm::vec3 p = m.transform().position();
    Seconds(0.5);
    EXPECT_TRUE(m.object().activeSelf());
    EXPECT_EQ(m.transform().position(), p);
    Seconds(0.12);
    EXPECT_FALSE(m.object().activeSelf());
    m.NPC_EatAnim();
    EXPECT_EQ(m.thisNPCAnimator->TriggerCount("EatTrigger"), 1);
}

// In fever the animal follows the character's x, z and yaw but keeps its own height, 0.2 and not
// 3.0. Its collider is off for as long as it is carried along.
TEST_F(MoveTest, FeverCarriesTheRiderThenEndsInADeath) {
    NPCMove& m = Launch(105, {4.0f, 0.2f, kAt + 5.0f});
    engine::Object* cha = rider->Character();
    cha->transform().SetPosition({-2.0f, 3.0f, kAt + 1.0f});
    cha->transform().SetRotation(YawQuat(10.0f));
    m.NPC_FeverOn();
    EXPECT_FALSE(m.thisBoxColl->enabled());
    Steps(1);
    EXPECT_EQ(m.transform().position(), glm::vec3(-2.0f, 0.2f, kAt + 1.0f));
    EXPECT_NEAR(Yaw(m.object()), 10.0f, 1e-3f);
    m.NPC_FeverOff();
    EXPECT_FALSE(m.isFever);
    EXPECT_TRUE(m.isDeath);
    EXPECT_TRUE(m.chaJumpEffect->activeSelf());
    // The death at the end of fever has a shorter delay than an ordinary one: shown at 0.4 s,
    // hidden by 0.5 s.
    Seconds(0.4);
    EXPECT_TRUE(m.object().activeSelf());
    Seconds(0.1);
    EXPECT_FALSE(m.object().activeSelf());
    // Shown again, it is a fresh animal: collider on, effect off, alive.
    NPCMove& again = Launch(105, {0.0f, 0.2f, kAt});
    // The animal is back in the pool, so Launch finds the same object. That makes the checks below
    // a test of the reset and not of an unused animal.
    EXPECT_EQ(&again, &m);
    EXPECT_TRUE(again.thisBoxColl->enabled());
    EXPECT_FALSE(again.chaJumpEffect->activeSelf());
    EXPECT_FALSE(again.isDeath);
}

// Animal 190 is a dangerous one and carries the mark from the moment it is shown. After the hit it
// stays longer than after a plain death, between 0.7 and 0.82 s.
TEST_F(MoveTest, AHitInFeverTakesTheDangerMarkOff) {
    NPCMove& m = Launch(190, {0.0f, 0.2f, kAt});
    EXPECT_TRUE(m.dangerMarkObj->activeSelf());
    m.NPC_CollFever();
    EXPECT_FALSE(m.dangerMarkObj->activeSelf());
    EXPECT_EQ(m.feverAnim->lastClip(), NPCMove::kFeverHitClip);
    Seconds(0.7);
    EXPECT_TRUE(m.object().activeSelf());
    Seconds(0.12);
    EXPECT_FALSE(m.object().activeSelf());
}

// The bonus is drawn at random, 12 to 17 for a marker ahead and -5 to -2 for one behind. With 300
// draws a side, missing a value is practically impossible, so the sets can be compared for
// equality.
TEST_F(MoveTest, LandingMarkerBonus) {
    NPCMove& m = Launch(101, {0.0f, 0.2f, kAt});
    engine::Object* marker = engine.CreateObject("Marker");
    std::set<int> ahead, behind;
    for (int i = 0; i < 300; ++i) {
        marker->transform().SetPosition(m.transform().position() + glm::vec3(0.0f, 0.0f, 3.0f));
        m.Is_Loc_In(*marker);
        ahead.insert(m.isLoctype);
        marker->transform().SetPosition(m.transform().position() + glm::vec3(0.0f, 0.0f, -3.0f));
        m.Is_Loc_In(*marker);
        behind.insert(m.isLoctype);
    }
    EXPECT_EQ(ahead, (std::set<int>{12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(behind, (std::set<int>{-5, -4, -3, -2}));
    // 7 lies outside both ranges, so any draw would be noticed.
    m.isLoctype = 7;
    marker->transform().SetPosition(m.transform().position() + glm::vec3(1.0f, 0.0f, 0.0f));
    m.Is_Loc_In(*marker);
    EXPECT_EQ(m.isLoctype, 7) << "level with it: unchanged";
    m.Is_Loc_out();
    EXPECT_EQ(m.isLoctype, 0);

    NPCMove& lion = Launch(190, {6.0f, 0.2f, kAt});
    marker->transform().SetPosition(lion.transform().position() + glm::vec3(0.0f, 0.0f, 3.0f));
    lion.Is_Loc_In(*marker);
    EXPECT_EQ(lion.isLoctype, 0) << "dangerous animals ignore the marker";
    m.isLoctype = 15;
    spawner().NPC_Remove(m.object());
    EXPECT_EQ(m.isLoctype, 0) << "hiding clears the bonus";
}

// The groups stand 10 units apart in x so that their sensors do not reach each other. For the
// pair, 3 units ahead gives s = 1 - 2/3, raised to 0.4, so 0.1 becomes 0.06; the one in front gets
// 0.1 * 1.3 = 0.13.
TEST_F(MoveTest, SensorsFeelTheMarkerTheNeighboursAndTheWalls) {
    rider->isGameStart = false;  // keep everything in place; sensors still report
    NPCMove& back = Launch(101, {0.0f, 0.2f, kAt}, 0.1f);
    NPCMove& front = Launch(101, {0.0f, 0.2f, kAt + 3.0f}, 0.1f);
    Steps(2);  // the sensors enter, then stay
    EXPECT_NEAR(back.move_speed, 0.06f, 1e-5f) << "the animal behind slows down";
    EXPECT_NEAR(front.move_speed, 0.13f, 1e-5f) << "the one ahead speeds up";

    NPCMove& lone = Launch(102, {10.0f, 0.2f, kAt});
    Marker({10.0f, 0.5f, kAt + 3.0f}, "Jump_Loc");
    Steps(2);
    EXPECT_GE(lone.isLoctype, 12);
    EXPECT_LE(lone.isLoctype, 17);

    NPCMove& walker = Launch(103, {-10.0f, 0.2f, kAt});
    // An S_Wall is a side wall, so the animal's own x picks the direction: at -10 it turns right,
    // towards the middle.
    engine::Object* wall = Marker({-10.0f, 1.0f, kAt + 6.0f}, "S_Wall");
    Steps(2);  // enters, then stays
    ASSERT_EQ(walker.Wd->Closed_Objects.size(), 1u);
    EXPECT_TRUE(walker.isAvoidWall);
    EXPECT_GT(Yaw(walker.object()), 0.0f) << "on the left of the strip, it turns right, away from the wall";
    // Moving the wall away has to empty the sensor's list and also release the wall flag, because
    // straightening waits while that flag is set.
    wall->transform().SetPosition({-10.0f, 1.0f, kAt + 500.0f});
    Steps(1);
    EXPECT_TRUE(walker.Wd->Closed_Objects.empty());
    Steps(5);
    EXPECT_NEAR(Yaw(walker.object()), 0.0f, 1e-4f) << "with the wall gone it straightens up";
}

TEST_F(MoveTest, TheStartAreaPushesAnimalsOutwards) {
    rider->isGameStart = false;
    NPCMove& right = Launch(101, {1.0f, 0.2f, kAt});
    NPCMove& left = Launch(102, {-1.0f, 0.2f, kAt + 10.0f});
    // The one-unit cube is stretched to reach from kAt - 2 to kAt + 12 and 2 units to either side,
    // so it covers both animals. After one step each has gone from 1 to 4 units off the middle, on
    // its own side and clear of the box.
    Marker({0.0f, 0.5f, kAt + 5.0f}, "NPC_StartSpawn")->GetComponent<engine::BoxCollider>()->SetSize({4.0f, 1.0f, 14.0f});
    Steps(1);
    EXPECT_NEAR(right.transform().position().x, 4.0f, 1e-4f);
    EXPECT_NEAR(left.transform().position().x, -4.0f, 1e-4f);
}

TEST_F(MoveTest, StartLineSteerTurnsTowardsTheMiddle) {
    rider->isGameStart = false;
    NPCMove& m = Launch(101, {6.0f, 0.2f, kAt});
    // Without this the straightening would take back 4 degrees in each frame and hide the steer.
    m.isAvoidWall = true;  // the straightening waits
    m.Startline_ChangeVector();
    EXPECT_TRUE(m.rotateVector);
    Steps(2);
    EXPECT_NEAR(Yaw(m.object()), -8.0f, 1e-3f) << "once at the start, once at the first pass";
    // Ten more passes of 4 degrees would reach about -48, so the lower bound shows that the steer
    // stops near 320 degrees, which is -40. It allows for one turn beyond that.
    Seconds(1.0);
    EXPECT_LT(Yaw(m.object()), -8.0f);
    EXPECT_GT(Yaw(m.object()), -44.1f) << "down to a yaw of 320 degrees";
    // The steer counts frame durations, one per pass of 0.1 s: 1.5 s takes 75 passes.
    Seconds(8.0);
    // 75 passes of 0.1 s last 7.5 s of game time, and about 9 s have gone by at this point.
    EXPECT_FALSE(m.IsSequenceRunning("StartlineSteer"));
}

}  // namespace
}  // namespace game::world_test
