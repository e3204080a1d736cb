// The spawner: the pool, the start spread, the draw, the check points, limits, cycles, take-backs and
// groups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "engine/physics/Collider.h"
#include "game/world/GroupController.h"
#include "game/world/Stuck_Check.h"
#include "tests/game/world/WorldFixture.h"

namespace game::world_test {
namespace {

// Tests the animal spawner by loading either a full theme or a small stage text built from
// KindSpec rows, then calling the spawner directly or stepping the world and reading its public
// state. Loading already runs the start spread, so a test begins with up to seventeen animals out
// and their kinds counted. The fixture helpers read the pool and the animals' own records, so
// counters such as Alived_NPC and the per-kind counts can be compared with the objects that are
// really active. Tests that need a certain draw result overwrite the spawner's free check points,
// last point or run flag first, because stepping and summoning change them.
struct KindSpec {
    int number;
    int weight;
    int limit;
    bool danger = false;
    float speed = 0.1f;
};

// A stage description with these kinds (all twenty bands get the same weight) and no groups.
std::string StageText(const std::vector<KindSpec>& kinds) {
    // The weights of the kinds should add up to at least 99. A draw runs from 0 to 99 and matches
    // a kind when it is no larger than that kind's running total, so smaller sums leave draws that
    // pick nothing.
    std::string s = "\n  <Stage><NPCList>\n";
    for (const auto& k : kinds) {
        s += "<NPC Number=\"" + std::to_string(k.number) + "\" Can_Appear=\"1\" Pattern=\"-1\" speed=\"" +
             std::to_string(k.speed) + "\" Limit_Count=\"" + std::to_string(k.limit) + "\" isDanger=\"" +
             (k.danger ? "true" : "false") + "\" isObs=\"false\"";
        // The attribute names run from Distance_500 to Distance_10000 in steps of 500. Equal
        // weights in each band keep a test's result independent of how far the rider has come.
        for (int b = 1; b <= 20; ++b) s += " Distance_" + std::to_string(500 * b) + "=\"" + std::to_string(k.weight) + "\"";
        s += "/>\n";
    }
    return s + "</NPCList></Stage>\n  ";
}

// Inherits the base constructors so that a derived fixture can pass its own random seed down. The
// helpers read the spawner afresh on each call and keep nothing between calls.
class SpawnTest : public WorldTest {
protected:
    using WorldTest::WorldTest;
    void LoadStage(const std::vector<KindSpec>& kinds) {
        // The world has to be loaded before its stage text can be replaced. The second
        // NPC_InitSetting then builds the pool and the start spread from the new text, so animals
        // may be out when this returns.
        Load();
        spawner().Stage_Info = StageText(kinds);
        spawner().NPC_InitSetting();
    }
    // Gives a snapshot of the active pool animals, so callers can take animals back while looping
    // over it. Group members are not in NPC_Objs and therefore do not appear here.
    std::vector<engine::Object*> Out() {
        std::vector<engine::Object*> out;
        for (const auto& h : spawner().NPC_Objs) {
            if (h && h->activeSelf()) out.push_back(h.get());
        }
        return out;
    }
    // The record belongs to this one clone. The count shared by a whole kind is on the record that
    // CountRecord returns.
    static const NPC& Record(engine::Object* o) { return *o->GetComponent<NPCMove>()->NPC_Info; }
    // An animal of the start spread that the distance check leaves alone (within 30 of the rider).
    engine::Object* NearAnimal() {
        // Needs the start spread of a full theme: animals stand at z 0, 3, 6 and so on, so the ten
        // from 0 to 27 qualify and the one at 30 does not. Without a match the result is null.
        for (engine::Object* o : Out()) {
            if (o->transform().position().z < 30.0f) return o;
        }
        return nullptr;
    }
    // Serves as a running count of summons that sent an animal: the burst test takes a rise of one
    // between two steps as one send.
    int RangesSum() {
        int n = 0;
        for (int r : spawner().Ranges) n += r;
        return n;
    }
};

// Checks the pool's make-up through the records, since the object names carry just the index and
// not the kind.
TEST_F(SpawnTest, PoolHoldsTwentyHiddenClonesOfEveryKindAndOneCloneOfEveryGroup) {
    LoadTheme(1);
    const StageDescription& stage = SourceContent().stages[0];
    ASSERT_EQ(spawner().NPC_Objs.size(), 20 * stage.kinds.size());
    std::map<int, int> perKind;
    for (std::size_t i = 0; i < spawner().NPC_Objs.size(); ++i) {
        engine::Object* o = spawner().NPC_Objs[i].get();
        EXPECT_EQ(o->name(), "NPC_" + std::to_string(i));
        EXPECT_EQ(o->parent(), spawner().NPCGroup.get());
        perKind[Record(o).npc_id] += 1;
        EXPECT_FALSE(Record(o).isGroup);
    }
    for (const auto& k : stage.kinds) EXPECT_EQ(perKind[k.Number], 20);
    std::size_t members = 0;
    for (const auto& g : stage.groups) members += g.members.size();
    // Group members have records in NPC_Infos too, although their objects live under the groups
    // and not in NPC_Objs.
    EXPECT_EQ(spawner().NPC_Infos.size(), spawner().NPC_Objs.size() + members);
    ASSERT_EQ(spawner().NPC_Groups.size(), stage.groups.size());
    for (const auto& h : spawner().NPC_Groups) {
        EXPECT_FALSE(h->activeSelf());
        for (int i = 0; i < h->transform().childCount(); ++i) {
            const NPC& r = Record(&h->transform().GetChild(i)->object());
            EXPECT_TRUE(r.isGroup);
            EXPECT_GE(static_cast<int>(r.pattern), 1) << "a member's pattern -1 becomes 1 to 10";
            EXPECT_LE(static_cast<int>(r.pattern), 10);
        }
    }
    EXPECT_EQ(spawner().Frequency_Distance.size(), stage.kinds.size());
    // One running total for each of the twenty distance bands.
    EXPECT_EQ(spawner().Frequency_Distance[0].Percent().size(), 20u);
}

TEST_F(SpawnTest, StartSpreadPlacesSeventeenAnimalsThreeUnitsApartAndReportsBack) {
    LoadTheme(1);
    EXPECT_EQ(spawner().Alived_NPC, 17);
    const auto out = Out();
    ASSERT_EQ(out.size(), 17u);
    // A multiset keeps duplicates, so two animals at the same z would show up as a mismatch.
    // Rounding removes float noise before the comparison with 0, 3, up to 48.
    std::multiset<int> zs;
    for (engine::Object* o : out) {
        const glm::vec3 p = o->transform().position();
        zs.insert(static_cast<int>(std::lround(p.z)));
        EXPECT_FLOAT_EQ(p.y, 0.2f);
        EXPECT_FALSE(Record(o).isDanger);
    }
    std::multiset<int> expected;
    for (int i = 0; i < 17; ++i) expected.insert(3 * i);
    EXPECT_EQ(zs, expected);
    EXPECT_EQ(spawner().Spawn_Point->transform().position(), glm::vec3(0.0f, 0.2f, 0.0f));
    EXPECT_EQ(rider->initFinished, 1);
    EXPECT_FALSE(rider->isGameStart);
    // The game start follows the spread with a short delay: the flag is still false right after
    // loading and set by 0.12 s.
    Seconds(0.12);
    EXPECT_TRUE(rider->isGameStart);
    EXPECT_FLOAT_EQ(spawner().Regen_Cycle, 1.45f);
}

// Runs the same check over themes and random seeds, because a single lucky draw could hide a
// dangerous animal in the spread.
class StartSpreadSeeds : public SpawnTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    // The seed must reach the base constructor, before the test body loads the theme and the
    // spread draws its kinds.
    StartSpreadSeeds() : SpawnTest(static_cast<std::uint32_t>(std::get<1>(GetParam()))) {}
};

TEST_P(StartSpreadSeeds, NoDangerousAnimalBeforeTheRun) {
    LoadTheme(std::get<0>(GetParam()));
    for (engine::Object* o : Out()) EXPECT_FALSE(Record(o).isDanger);
    EXPECT_EQ(Out().size(), 17u);
}

// Range leaves out its end, so this gives themes 1 to 4 with five seeds, twenty tests. The
// generated names may hold only letters, digits and underscores and must be unique, hence
// theme1_seed1 and so on.
INSTANTIATE_TEST_SUITE_P(ThemesAndSeeds, StartSpreadSeeds,
                         ::testing::Combine(::testing::Range(1, 5), ::testing::Values(1, 2, 3, 4, 5)),
                         [](const auto& tpi) {
                             return "theme" + std::to_string(std::get<0>(tpi.param)) + "_seed" + std::to_string(std::get<1>(tpi.param));
                         });

// Pins the edges of the draw. A total belongs to its own kind, so 30 still picks 101 and 31 is the
// first draw for 102.
TEST(SpawnDraw, RunningTotalsPickTheKinds) {
    Distance_Spawn_List table;
    table.Npc_id({101, 102, 103});
    table.Percent({30, 60, 100});  // weights 30, 30, 40
    const std::vector<std::pair<int, int>> cases = {{0, 101},  {15, 101}, {30, 101}, {31, 102},
                                                    {60, 102}, {61, 103}, {99, 103}};
    for (const auto& [r, kind] : cases) EXPECT_EQ(SpawnManager::NPC_Pick(table, r), kind) << "r = " << r;
    int first = 0;
    for (int r = 0; r < 100; ++r) first += SpawnManager::NPC_Pick(table, r) == 101 ? 1 : 0;
    // Draws 0 to 30 are 31 values, one more than the weight of 30. The last kind pays for it: 61
    // to 99 is 39 draws for a weight of 40.
    EXPECT_EQ(first, 31);

    Distance_Spawn_List short_;
    short_.Npc_id({101, 102});
    short_.Percent({20, 50});
    EXPECT_EQ(SpawnManager::NPC_Pick(short_, 50), 102);
    EXPECT_EQ(SpawnManager::NPC_Pick(short_, 51), 0) << "weights below 99 leave draws that match no kind";
}

// Expects the shares 31, 30 and 39 in a hundred that follow from the inclusive totals. With 10000
// draws the standard deviation is below 50, so a margin of 250 leaves room for chance and still
// catches a wrong table.
TEST_F(SpawnTest, DrawFollowsTheFirstBandsWeights) {
    LoadStage({{101, 30, 20}, {102, 30, 20}, {103, 40, 20}});
    std::map<int, int> counts;
    for (int i = 0; i < 10000; ++i) counts[spawner().NPC_Check()] += 1;
    EXPECT_NEAR(counts[101], 3100, 250);
    EXPECT_NEAR(counts[102], 3000, 250);
    EXPECT_NEAR(counts[103], 3900, 250);
    // The draw leaves the totals it used in NPC_Percent_Range: 30, 30 + 30 and 60 + 40.
    EXPECT_THAT(spawner().NPC_Percent_Range.Percent(), ::testing::ElementsAre(30, 60, 100));
}

TEST(SpawnPoints, ThePointUsedLastAndItsNeighboursAreRefused) {
    struct Case {
        int last;
        std::set<int> refused;
    };
    // Covers the middle, both ends and the point next to the start. After 7 there is no point 8 to
    // refuse, and after 0 just point 1 is refused, so 0 may come again.
    for (const Case& c : {Case{3, {2, 3, 4}}, Case{0, {1}}, Case{7, {6, 7}}, Case{1, {0, 1, 2}}}) {
        for (int a = 0; a < 8; ++a) {
            EXPECT_EQ(SpawnManager::AcceptsPoint(a, c.last), c.refused.count(a) == 0) << "last " << c.last << ", a " << a;
        }
    }
}

TEST_F(SpawnTest, SetPositionTakesAFreePointAwayFromTheLastOne) {
    LoadTheme(1);
    // With 3 used last, points 2, 3 and 4 are refused, which leaves 6 as the one acceptable free
    // point.
    spawner().Check_indexs = {2, 3, 4, 6};
    for (int i = 0; i < 40; ++i) {
        // Must be set again in each round, because the call stores the point it took. With 6 as
        // the last point, 2, 3 and 4 would be accepted and the expectation would no longer hold.
        spawner().Last_Summmon_Position = 3;
        const glm::vec3 at = spawner().Set_Position();
        EXPECT_EQ(at, spawner().Check_Points[6]->transform().position());
        EXPECT_EQ(spawner().Last_Summmon_Position, 6);
    }
    // Only refused points free: after fifty refusals the last draw is taken.
    spawner().Check_indexs = {2, 3, 4};
    spawner().Last_Summmon_Position = 3;
    spawner().Set_Position();
    EXPECT_THAT(spawner().Last_Summmon_Position, ::testing::AnyOf(2, 3, 4));
    // No point free: the spawn point itself.
    spawner().Check_indexs.clear();
    EXPECT_EQ(spawner().Set_Position(), spawner().Spawn_Point->transform().position());
}

// Follows one kind with a limit of 1 through full, taken back and sent again. Taking the animal
// back is what frees the place, since it lowers the count on the kind's shared record.
TEST_F(SpawnTest, AKindAtItsLimitStaysAtItsLimitUntilOneComesBack) {
    LoadStage({{101, 100, 1}});
    ASSERT_EQ(Out().size(), 1u) << "seventeen summons, one animal";
    EXPECT_EQ(spawner().CountRecord(101)->current_count, 1);
    // A kind that was drawn while full is noted here once, however many draws hit it.
    EXPECT_THAT(spawner().limitCountCheck, ::testing::ElementsAre(101));
    engine::Object* animal = Out()[0];
    spawner().NPC_Remove(*animal);
    EXPECT_EQ(spawner().CountRecord(101)->current_count, 0);
    spawner().NPC_Summon();
    EXPECT_EQ(Out().size(), 1u);
    // The summon that succeeds leaves no full kinds noted, so the earlier entry does not count
    // towards giving up.
    EXPECT_TRUE(spawner().limitCountCheck.empty());
}

TEST_F(SpawnTest, MoreThanFourKindsAtTheirLimitsEndTheSummonEarly) {
    // The five weights of 20 already reach 100, so the sixth kind with weight 0 cannot be drawn
    // and stays below its limit. The summon gives up all the same, as five noted kinds are more
    // than four.
    LoadStage({{101, 20, 1}, {102, 20, 1}, {103, 20, 1}, {104, 20, 1}, {105, 20, 1}, {106, 0, 1}});
    EXPECT_EQ(Out().size(), 5u);
    spawner().NPC_Summon();
    EXPECT_EQ(Out().size(), 5u);
    EXPECT_EQ(spawner().limitCountCheck.size(), 5u);
    EXPECT_LT(spawner().summonDraws, SpawnManager::kMaxDraws) << "given up by the rule, not by the bound";
}

// Four noted kinds do not reach the rule of more than four, so the summon goes on drawing full
// kinds until kMaxDraws stops it. Without that bound this stage would keep it drawing forever.
TEST_F(SpawnTest, FourKindsAtTheirLimitsEndTheSummonAtTheBound) {
    LoadStage({{101, 25, 1}, {102, 25, 1}, {103, 25, 1}, {104, 25, 1}});
    EXPECT_EQ(Out().size(), 4u);
    spawner().NPC_Summon();
    EXPECT_EQ(Out().size(), 4u);
    EXPECT_EQ(spawner().summonDraws, SpawnManager::kMaxDraws);
}

TEST_F(SpawnTest, NoFreeCheckPointSendsNothingAndRestartsTheCycle) {
    LoadStage({{101, 100, 20}});
    const std::size_t before = Out().size();
    spawner().Check_indexs.clear();
    // Starts from a value that is clearly not zero, so the check below shows that the failed
    // summon itself restarted the cycle time.
    spawner().Regen_Time = 5.0f;
    spawner().tempCount = 0;
    spawner().NPC_Summon();
    EXPECT_EQ(Out().size(), before);
    EXPECT_EQ(spawner().Regen_Time, 0.0f);
    EXPECT_EQ(spawner().tempCount, 0);
}

// One sequence of calls with the cycle length in seconds and the number of summons in a burst
// expected after it.
struct CycleCase {
    const char* name;
    std::function<void(SpawnManager&)> act;
    float cycle;
    int burst;
};

TEST_F(SpawnTest, SpawnCycleValues) {
    LoadTheme(1);
    const std::vector<CycleCase> cases = {
        {"start wait", [](SpawnManager& s) { s.Spawn_Cycle_Init_Wait(); }, 1.45f, 2},
        {"run start", [](SpawnManager& s) { s.Spawn_Cycle_Init_Ingame(); }, 0.75f, 2},
        {"six speed-ups",
         [](SpawnManager& s) {
             s.Spawn_Cycle_Init_Ingame();
             // Six speed-ups take 0.18 s off the run's 0.75 s, 0.03 s apiece, which gives 0.57 s.
             // Fever then takes another 0.5 s off, down to 0.07 s.
             for (int i = 0; i < 6; ++i) s.Spawn_Cycle_SpeedUp();
         },
         0.57f, 2},
        {"fever",
         [](SpawnManager& s) {
             s.Spawn_Cycle_Init_Ingame();
             for (int i = 0; i < 6; ++i) s.Spawn_Cycle_SpeedUp();
             s.Spawn_Cycle_Fever_Start();
         },
         0.07f, 2},
        {"fever end",
         [](SpawnManager& s) {
             s.Spawn_Cycle_Init_Ingame();
             s.Spawn_Cycle_Fever_Start();
             s.Spawn_Cycle_Fever_End();
         },
         0.75f, 2},
        {"death", [](SpawnManager& s) { s.Spawn_Cycle_GameOver(); }, 1.05f, 1},
        {"continue", [](SpawnManager& s) {
             s.Spawn_Cycle_GameOver();
             s.Spawn_Cycle_Init_Wait();
         },
         1.45f, 2},
    };
    // The cases share one spawner and run in order, so each starts from the state the one before
    // left behind. That is why most of them begin with an Init call, and why a new case should not
    // rely on a fresh spawner.
    for (const auto& c : cases) {
        c.act(spawner());
        // The speed-ups add up float rounding, so the cycle is compared with a small margin.
        EXPECT_NEAR(spawner().Regen_Cycle, c.cycle, 1e-5f) << c.name;
        EXPECT_EQ(spawner().oneSpawnCount, c.burst) << c.name;
    }
}

// Records the step of each send and then checks the rhythm in pairs: two sends on neighbouring
// steps, then a pause until the next pair.
TEST_F(SpawnTest, ABurstIsTwoSummonsOnConsecutiveStepsThenACycle) {
    LoadTheme(1);
    Seconds(0.2);  // start ready: waiting cycle 1.45 s, burst 2
    ASSERT_TRUE(rider->isGameStart);
    std::vector<int> sendSteps;
    int previous = RangesSum();
    for (int step = 0; step < 1200; ++step) {
        Steps(1);
        const int now = RangesSum();
        // Two sends within one step would enter that step twice and fail the check for consecutive
        // steps.
        for (int k = previous; k < now; ++k) sendSteps.push_back(step);
        previous = now;
    }
    ASSERT_GE(sendSteps.size(), 20u);
    // The start spread may leave a burst half done: its second summon comes first, alone.
    if (sendSteps[1] != sendSteps[0] + 1) sendSteps.erase(sendSteps.begin());
    for (std::size_t i = 0; i + 1 < sendSteps.size(); i += 2) {
        EXPECT_EQ(sendSteps[i + 1], sendSteps[i] + 1) << "burst " << i / 2;
        if (i + 2 < sendSteps.size()) {
            // At 50 steps a second, 1.45 s is 72.5 steps, so 73 whole ones are needed. The
            // distance between first summons is one step more than that.
            EXPECT_EQ(sendSteps[i + 2] - sendSteps[i], 74) << "burst " << i / 2;
        }
    }
}

TEST_F(SpawnTest, TakingAnAnimalBackTwiceCountsOnce) {
    LoadTheme(1);
    engine::Object* animal = NearAnimal();
    const int number = Record(animal).npc_id;
    const int count = spawner().CountRecord(number)->current_count;
    const int alive = spawner().Alived_NPC;
    spawner().NPC_Remove(*animal);
    // The second call meets an animal that is already hidden and must leave both counters alone,
    // or the kind would seem to have more room than it has.
    spawner().NPC_Remove(*animal);
    EXPECT_FALSE(animal->activeSelf());
    EXPECT_EQ(spawner().Alived_NPC, alive - 1);
    EXPECT_EQ(spawner().CountRecord(number)->current_count, count - 1);
}

TEST_F(SpawnTest, AnAnimalThatCarriedTheRiderInFeverIsTakenBackOnce) {
    LoadTheme(1);
    // Stops new sends, so that nothing but the take-back under test can change the counters during
    // the wait.
    spawner().Regen_State = false;
    engine::Object* animal = NearAnimal();
    for (engine::Object* o : Out()) {
        if (o != animal) spawner().NPC_Remove(*o);
    }
    NPCMove& mover = *animal->GetComponent<NPCMove>();
    const int number = Record(animal).npc_id;
    // Read after the other animals are gone, since taking them back may have lowered the count of
    // the same kind.
    const int count = spawner().CountRecord(number)->current_count;
    const int alive = spawner().Alived_NPC;
    mover.NPC_FeverOn();
    Steps(5);
    mover.NPC_FeverOff();
    Seconds(0.4);
    EXPECT_TRUE(animal->activeSelf());
    Seconds(0.1);
    EXPECT_FALSE(animal->activeSelf()) << "taken back 0.45 s after the fever ended";
    // Leaves time for a second take-back to show up, which would lower the counters by two.
    Seconds(1.0);
    EXPECT_EQ(spawner().CountRecord(number)->current_count, count - 1);
    EXPECT_EQ(spawner().Alived_NPC, alive - 1);
}

TEST_F(SpawnTest, ADangerousAnimalInARunOpensTheLionTutorialOnce) {
    LoadStage({{190, 100, 5, true}});
    EXPECT_TRUE(Out().empty()) << "dangerous animals wait for the run";
    // The run flag alone is set here: it is what lets dangerous animals be sent, and the seventeen
    // summons of the spread gave none without it.
    rider->isRun = true;
    spawner().NPC_Summon();
    spawner().NPC_Summon();
    ASSERT_EQ(Out().size(), 2u);
    EXPECT_EQ(rider->lionTutorials, 1);
    for (engine::Object* o : Out()) {
        EXPECT_FALSE(Record(o).isCoin);
        EXPECT_TRUE(o->transform().Find(NPCMove::kDangerMarkName)->object().activeSelf());
    }
}

TEST_F(SpawnTest, TheLionTutorialWaitsForItsPreference) {
    // With 1 stored under this key the dangerous animal still goes out, but the tutorial is not
    // opened.
    engine.Service<engine::Prefs>().SetInt("onTutoPrefs_Lion", 1);
    LoadStage({{190, 100, 5, true}});
    rider->isRun = true;
    spawner().NPC_Summon();
    EXPECT_EQ(Out().size(), 1u);
    EXPECT_EQ(rider->lionTutorials, 0);
}

TEST_F(SpawnTest, AboutOneAnimalInFiveCarriesACoin) {
    LoadStage({{101, 100, 20}});
    int coins = 0;
    int sent = 0;
    for (int i = 0; i < 400; ++i) {
        // Empties the field before each summon, so the limit of 20 is not reached and exactly one
        // animal is out afterwards.
        for (engine::Object* o : Out()) spawner().NPC_Remove(*o);
        // Frees the eight points again, because a summon without a free point would send nothing
        // and the total of 400 would be missed.
        spawner().Check_indexs = {0, 1, 2, 3, 4, 5, 6, 7};
        spawner().NPC_Summon();
        for (engine::Object* o : Out()) {
            ++sent;
            const bool coin = Record(o).isCoin;
            coins += coin ? 1 : 0;
            // The pool has 20 clones for 400 sends, so clones are reused. A clone that carried a
            // coin last time must have it hidden and its scale back at 1 when it goes out without
            // one.
            EXPECT_EQ(o->transform().Find(NPCMove::kCoinName)->object().activeSelf(), coin);
            EXPECT_FLOAT_EQ(o->transform().localScale().x, coin ? 0.8f : 1.0f);
        }
    }
    EXPECT_EQ(sent, 400);
    // One in five of 400 is 80, with a standard deviation of 8, so the margin of 30 is nearly four
    // deviations.
    EXPECT_NEAR(coins, 80, 30);
}

TEST_F(SpawnTest, AGroupGoesOutAtTheSpawnPointAndHidesWhenItsLastMemberIsBack) {
    LoadTheme(1);
    rider->isRun = true;
    spawner().Check_indexs = {0, 1, 2, 3, 4, 5, 6, 7};
    const int alive = spawner().Alived_NPC;
    std::map<int, int> before;
    // Several records share a kind number, and each of them writes the same shared count, so the
    // repeats do no harm.
    for (const auto& r : spawner().NPC_Infos) before[r->npc_id] = spawner().CountRecord(r->npc_id)->current_count;
    ASSERT_TRUE(spawner().NPC_Group_Summon());
    engine::Object* group = nullptr;
    for (const auto& h : spawner().NPC_Groups) {
        if (h->activeSelf()) group = h.get();
    }
    ASSERT_NE(group, nullptr);
    const int members = group->transform().childCount();
    EXPECT_EQ(group->GetComponent<GroupController>()->Group_Count, members);
    EXPECT_EQ(group->transform().position(), spawner().Spawn_Point->transform().position());
    EXPECT_EQ(spawner().Alived_NPC, alive + members);
    // Counts members by kind, since a group may hold several of one kind and then raises that
    // kind's count by more than one.
    std::map<int, int> raised;
    for (int i = 0; i < members; ++i) {
        engine::Object& m = group->transform().GetChild(i)->object();
        EXPECT_TRUE(m.activeSelf());
        EXPECT_EQ(m.transform().localPosition(), m.GetComponent<NPCMove>()->Base_Position);
        raised[Record(&m).npc_id] += 1;
    }
    for (const auto& [number, n] : raised) EXPECT_EQ(spawner().CountRecord(number)->current_count, before[number] + n);
    for (int i = 0; i < members; ++i) {
        // Checked before each take-back, so the group has to stay active down to its last member.
        EXPECT_TRUE(group->activeSelf());
        spawner().NPC_Remove(group->transform().GetChild(i)->object());
    }
    EXPECT_FALSE(group->activeSelf());
    EXPECT_EQ(spawner().Alived_NPC, alive);
    for (const auto& [number, n] : raised) EXPECT_EQ(spawner().CountRecord(number)->current_count, before[number]);
}

TEST_F(SpawnTest, AGroupWaitsWhileOneOfItsKindsIsAtItsLimit) {
    LoadTheme(1);
    rider->isRun = true;
    spawner().Check_indexs = {0, 1, 2, 3, 4, 5, 6, 7};
    for (const auto& h : spawner().NPC_Groups) {
        const NPC& first = Record(&h->transform().GetChild(0)->object());
        NPC* count = spawner().CountRecord(first.npc_id);
        // Fills the kind of each group's first member by setting the count directly, without
        // sending animals. One full kind is enough to hold back a whole group.
        count->current_count = count->limit_count;
    }
    EXPECT_FALSE(spawner().NPC_Group_Summon());
    for (const auto& h : spawner().NPC_Groups) EXPECT_FALSE(h->activeSelf());
}

TEST_F(SpawnTest, GroupsGoOutNowAndThenDuringARun) {
    LoadTheme(2);
    Seconds(0.2);
    rider->StartRun();
    int groupSends = 0;
    std::vector<bool> wasOut(spawner().NPC_Groups.size(), false);
    // 50 steps a second for 90 seconds.
    for (int step = 0; step < 50 * 90; ++step) {
        Steps(1);
        for (std::size_t g = 0; g < wasOut.size(); ++g) {
            const bool out = spawner().NPC_Groups[g]->activeSelf();
            // Counts the change from hidden to active, so a group that stays out over many steps
            // is one send.
            if (out && !wasOut[g]) ++groupSends;
            wasOut[g] = out;
        }
    }
    EXPECT_GE(groupSends, 3) << "in a minute and a half";
    EXPECT_LE(groupSends, 30);
}

TEST_F(SpawnTest, ABlockingObjectInACheckPointTakesItOutOfTheDraw) {
    LoadTheme(1);
    spawner().Regen_State = false;  // no animal of our own in the points
    Seconds(0.2);
    engine::Object* cp = spawner().Check_Points[3].get();
    const glm::vec3 at = cp->transform().position();
    engine::Object* wall = engine.CreateObject("TestWall");
    wall->SetTag("S_Wall");
    // Starts 100 units away from the point, so the first check sees it free before the wall moves
    // in.
    wall->transform().SetLocalPosition(at + glm::vec3(0.0f, 0.0f, 100.0f));
    wall->AddComponent<engine::BoxCollider>(glm::vec3(1.0f));
    engine::Object* prop = engine.CreateObject("TestProp");  // untagged: no effect
    prop->transform().SetLocalPosition(spawner().Check_Points[5]->transform().position());
    prop->AddComponent<engine::BoxCollider>(glm::vec3(1.0f));
    Steps(2);
    auto has = [&](int i) {
        return std::find(spawner().Check_indexs.begin(), spawner().Check_indexs.end(), i) != spawner().Check_indexs.end();
    };
    ASSERT_TRUE(has(3));
    EXPECT_TRUE(has(5));
    // The rider stands still, so the spawn point does too; move the wall in and out.
    wall->transform().SetPosition(spawner().Check_Points[3]->transform().position());
    Steps(1);
    EXPECT_FALSE(has(3));
    EXPECT_EQ(cp->GetComponent<Stuck_Check>()->obj_count, 1);
    wall->transform().SetPosition(at + glm::vec3(0.0f, 0.0f, 100.0f));
    Steps(1);
    EXPECT_TRUE(has(3));
    EXPECT_EQ(cp->GetComponent<Stuck_Check>()->obj_count, 0);
    cp->GetComponent<Stuck_Check>()->obj_count = -2;
    Steps(1);
    EXPECT_EQ(cp->GetComponent<Stuck_Check>()->obj_count, 0) << "a negative count is reset at the next step";
}

TEST_F(SpawnTest, ResetTakesEveryAnimalBackAndSpreadsAFreshStart) {
    LoadTheme(1);
    Seconds(0.2);
    rider->StartRun();
    Seconds(20.0);
    // Puts the rider back into the state before a run. With isRun still true the new spread could
    // include dangerous animals.
    rider->isRun = false;
    rider->isGameStart = false;
    rider->SetZ(0.0f);
    spawner().NPC_Reset();
    EXPECT_EQ(spawner().Alived_NPC, 17);
    EXPECT_EQ(Out().size(), 17u);
    for (const auto& h : spawner().NPC_Groups) EXPECT_FALSE(h->activeSelf());
    EXPECT_EQ(spawner().Check_indexs.size(), spawner().Check_Points.size());
    // The first finish was reported by loading, the second by the reset.
    EXPECT_EQ(rider->initFinished, 2);
    int counted = 0;
    for (const auto& k : SourceContent().stages[0].kinds) counted += spawner().CountRecord(k.Number)->current_count;
    // Group members are counted on the same records, so a group that was not taken back would push
    // this sum above 17.
    EXPECT_EQ(counted, 17);
}

TEST_F(SpawnTest, ThemeChangeBuildsANewPool) {
    LoadTheme(1);
    // The handle does not keep the object alive: it turns false once the pool is destroyed, which
    // the check below relies on.
    engine::Handle<engine::Object> oldGroup = spawner().NPCGroup;
    // Themes are numbered from 1 while Theme_NPC is indexed from 0, so theme 3 goes with entry 2.
    rider->Map_Change(3, world.Theme_NPC[2]);
    Steps(1);
    EXPECT_FALSE(oldGroup) << "the old pool is destroyed";
    // Kind numbers carry the theme in the hundreds, so 3 here means the clone comes from theme 3.
    for (const auto& h : spawner().NPC_Objs) EXPECT_EQ(Record(h.get()).npc_id / 100, 3);
    EXPECT_EQ(spawner().Alived_NPC, 17);
    EXPECT_EQ(rider->initFinished, 2);
    // The animals sent out since are the new pool's, each counted on its own kind's record.
    std::map<int, int> out;
    for (engine::Object* o : Out()) out[Record(o).npc_id] += 1;
    int total = 0;
    for (const auto& [number, n] : out) {
        // Compares the active animals with the shared record of their kind. An animal counted on a
        // record of the old pool would leave the new count too low.
        EXPECT_EQ(spawner().CountRecord(number)->current_count, n) << "kind " << number;
        total += n;
    }
    EXPECT_EQ(total, 17);
}

}  // namespace
}  // namespace game::world_test
