// The run's reports counted into the daily list: landings, coins, fevers, passing, distance, the
// end-of-run reset, the lifetime counters and their achievements.
#include <gtest/gtest.h>

#include <limits>

#include "tests/game/progress/QuestFixture.h"

using game::Quest_Action;
using gametest::QuestFixture;

namespace {

// gtest builds a new object for each test, so the user record, the hook counts and the achievement
// list start empty every time.
class Counting : public ::testing::Test, public QuestFixture {};

}  // namespace

TEST_F(Counting, ALandingOnAnimalSevenInThemeTwo) {
    // Target 0 stands for any animal or any theme. The theme quest with target 7 must stay at 0:
    // its target is compared with the theme, 2, and not with animal 7.
    user.Receive_Quests({Quest(A::NPC_Hit, 0), Quest(A::NPC_Hit, 7), Quest(A::NPC_Hit, 2), Quest(A::NPC_Hit_Theme, 0),
                         Quest(A::NPC_Hit_Theme, 2), Quest(A::NPC_Hit_Theme, 7), Quest(A::Fever_Hit, 0)});
    // What the rider reports for one landing.
    manager->Quest_Tracking(7, 2, Quest_Action::NPC_Hit_Theme);
    // One landing takes two reports, and each moves its own kind: the two-value form the theme
    // quests, this one the plain animal quests. Were they to overlap, slots would show 2 where 1
    // is expected.
    manager->Quest_Tracking(7, Quest_Action::NPC_Hit);
    const int expected[] = {1, 1, 0, 1, 1, 0, 0};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(SlotCount(i), expected[i]) << "slot " << i;
    // The key begins with the theme, not the animal, and the counter goes up once although two
    // reports came in.
    EXPECT_EQ(prefs->GetInt("2ThemeNPCCount"), 1);
}

TEST_F(Counting, CoinsCountForEveryCoinTargetAndTwiceUnderTheBuff) {
    user.Receive_Quests({Quest(A::Get_Coin, 300001), Quest(A::Get_Coin, 0), Quest(A::Stage_Clear, 300001),
                         Quest(A::NPC_Hit, 0)});
    manager->Quest_Tracking(300001, Quest_Action::Get_Coin);
    EXPECT_EQ(SlotCount(0), 1);
    // The buff is read when the report arrives, so the coin already counted stays at 1 and the
    // next one adds 2, which gives 3.
    user.Gold_buffed(true);
    manager->Quest_Tracking(300001, Quest_Action::Get_Coin);
    EXPECT_EQ(SlotCount(0), 3);
    EXPECT_EQ(SlotCount(1), 0);  // a coin quest with target 0 never moves
    EXPECT_EQ(SlotCount(2), 3);  // any kind that targets coins fills with coins
    // Target 0 means any animal for a landing quest, but a coin report still does not match it.
    EXPECT_EQ(SlotCount(3), 0);
}

TEST_F(Counting, LeavingADangerousAnimalBehindCountsTwiceForAnyTarget) {
    user.Receive_Quests({Quest(A::Passing, 0), Quest(A::Passing, 100000), Quest(A::Passing, 190),
                         Quest(A::Passing, 200000)});
    // The test sends two reports for one dangerous animal: the shared id 100000 and the animal's
    // own id 190. A quest with target 0 accepts both and reaches 2, while a quest for either id
    // gets 1.
    manager->Quest_Tracking(100000, Quest_Action::Passing);
    manager->Quest_Tracking(190, Quest_Action::Passing);
    EXPECT_EQ(SlotCount(0), 2);
    EXPECT_EQ(SlotCount(1), 1);
    EXPECT_EQ(SlotCount(2), 1);
    EXPECT_EQ(SlotCount(3), 0);
}

TEST_F(Counting, AnEaglePassedCountsForItsThemeAndForAnyEagle) {
    user.Receive_Quests({Quest(A::Passing, 100003), Quest(A::Passing, 100001), Quest(A::Passing, 200000)});
    // The theme is added to 100000, so theme 3 gives 100003 and the quest for 100001 does not
    // move. The second report, 200000, is the one for an eagle of any theme.
    manager->Quest_Tracking(100000 + 3, Quest_Action::Passing);
    manager->Quest_Tracking(200000, Quest_Action::Passing);
    EXPECT_EQ(SlotCount(0), 1);
    EXPECT_EQ(SlotCount(1), 0);
    EXPECT_EQ(SlotCount(2), 1);
}

TEST_F(Counting, ARunOf850MetresInThemeThree) {
    // After the kind come target id (the theme here), target count, quest type and starting count.
    // The first slot is a type 0 quest for theme 3 that already holds 1000 of 5000.
    user.Receive_Quests({Quest(A::Distance_Check, 3, 5000, 0, 1000), Quest(A::Distance_Check, 0, 2000, 1),
                         Quest(A::Distance_Check, 1, 2000, 0, 40), Quest(A::Distance_Check, 0, 500, 2),
                         Quest(A::NPC_Hit, 3)});
    // The theme comes first, then the distance. Type 0 adds up over runs, 1000 + 850 = 1850, while
    // the theme 1 quest keeps its 40.
    manager->Quest_Tracking(3, 850, Quest_Action::Distance_Check);
    EXPECT_EQ(SlotCount(0), 1850);
    EXPECT_EQ(SlotCount(1), 850);
    EXPECT_EQ(SlotCount(2), 40);
    EXPECT_EQ(SlotCount(3), 850);  // any type but 0 takes the last run's distance
    EXPECT_EQ(SlotCount(4), 0);
    // This is the end-of-run step and must follow the run's reports. The type 1 quest stands at
    // 850 of 2000 and falls to 0, while the type 0 total is kept although it is short of 5000.
    manager->Single_Play_Check();
    EXPECT_EQ(SlotCount(0), 1850);
    EXPECT_EQ(SlotCount(1), 0);    // single-run quest below its target: reset
    EXPECT_EQ(SlotCount(3), 850);  // type 2 is not a single-run quest
}

TEST_F(Counting, ASingleRunQuestThatReachedItsTargetKeepsItsCount) {
    // All three are single-run quests with a target of 3. Counts 3 and 5 have reached it and stay
    // as they are, 5 not being cut down to 3; count 2 is short and goes back to 0.
    user.Receive_Quests({Quest(A::NPC_Hit, 0, 3, 1, 3), Quest(A::NPC_Hit, 0, 3, 1, 5), Quest(A::NPC_Hit, 0, 3, 1, 2)});
    manager->Single_Play_Check();
    EXPECT_EQ(SlotCount(0), 3);
    EXPECT_EQ(SlotCount(1), 5);
    EXPECT_EQ(SlotCount(2), 0);
}

TEST_F(Counting, DistanceReportsNeverCountThroughTheOtherRules) {
    user.Receive_Quests({Quest(A::Distance_Check, 0)});
    // Both Counting overloads are called directly, so they have to turn distance away themselves.
    // The quest has target 0, which would otherwise match the value 0.
    manager->Counting(0, Quest_Action::Distance_Check);
    manager->Counting(0, 0, Quest_Action::Distance_Check);
    manager->Quest_Tracking(5, Quest_Action::Distance_Check);  // the one-value form ignores it
    EXPECT_EQ(SlotCount(0), 0);
}

TEST_F(Counting, StageClearsCountEveryQuestWithThatTarget) {
    user.Receive_Quests({Quest(A::Survive, 12), Quest(A::NPC_Hit, 12), Quest(A::Stage_Clear, 13)});
    // A stage clear is matched by target id alone. The Survive and NPC_Hit quests for 12 both
    // move, while the Stage_Clear quest for 13 does not.
    manager->Quest_Tracking(12, Quest_Action::Stage_Clear);
    EXPECT_EQ(SlotCount(0), 1);
    EXPECT_EQ(SlotCount(1), 1);
    EXPECT_EQ(SlotCount(2), 0);
}

TEST_F(Counting, KindsTheRunNeverReportsChangeNothing) {
    user.Receive_Quests({Quest(A::Survive, 0), Quest(A::Gliding, 0)});
    manager->Quest_Tracking(1, Quest_Action::Survive);
    // The two-value form has no rule that lets an NPC_Hit report reach these slots, so both stay
    // at 0.
    manager->Quest_Tracking(1, 1, Quest_Action::NPC_Hit);
    EXPECT_EQ(SlotCount(0), 0);
    EXPECT_EQ(SlotCount(1), 0);
    // Gliding does count through the one-value form, and target 0 accepts the value 1.
    manager->Quest_Tracking(1, Quest_Action::Gliding);
    EXPECT_EQ(SlotCount(1), 1);
}

TEST_F(Counting, CountsStayWithinTheirRange) {
    // Signed overflow is undefined in C++, so the sum has to stop at the largest int. The first
    // slot is already there; the second is 5 below it and is about to gain 100.
    user.Receive_Quests({Quest(A::NPC_Hit, 0, 10, 0, std::numeric_limits<int>::max()),
                         Quest(A::Distance_Check, 0, 10, 0, std::numeric_limits<int>::max() - 5)});
    manager->Quest_Tracking(1, Quest_Action::NPC_Hit);
    manager->Quest_Tracking(1, 100, Quest_Action::Distance_Check);
    EXPECT_EQ(SlotCount(0), std::numeric_limits<int>::max());
    EXPECT_EQ(SlotCount(1), std::numeric_limits<int>::max());
}

TEST_F(Counting, FeverCounterReportsItsAchievementFromFiveHundredOn) {
    user.Receive_Quests({Quest(A::Get_Fever, 0), Quest(A::Get_Fever, 400001)});
    // The three reports take the counter to 499, 500 and 501. The first stays silent and the other
    // two each report the achievement, so it is sent again on every fever past the threshold.
    prefs->SetInt("Fever_Count", 498);
    manager->Quest_Tracking(400001, Quest_Action::Get_Fever);
    EXPECT_TRUE(achievements.empty());
    manager->Quest_Tracking(400001, Quest_Action::Get_Fever);
    manager->Quest_Tracking(400001, Quest_Action::Get_Fever);
    EXPECT_EQ(prefs->GetInt("Fever_Count"), 501);
    EXPECT_EQ(achievements, (std::vector<std::string>(2, std::string(game::QuestManager::kFeverAchievement))));
    EXPECT_EQ(SlotCount(0), 3);
    EXPECT_EQ(SlotCount(1), 3);
}

TEST_F(Counting, FeverHitAndThemeLandingCounters) {
    user.Receive_Quests({Quest(A::Fever_Hit, 0), Quest(A::Fever_Hit, 101)});
    // Both counters stand one below 10000, so a single report each is enough to trigger their
    // achievements.
    prefs->SetInt("Fever_Hit_Count", 9999);
    prefs->SetInt("4ThemeNPCCount", 9999);
    prefs->SetInt("7ThemeNPCCount", 20000);
    // Animal 202 moves the quest for any animal but not the one for 101. The later theme reports
    // carry 101 and must not move that quest either.
    manager->Quest_Tracking(202, Quest_Action::Fever_Hit);
    manager->Quest_Tracking(101, 4, Quest_Action::NPC_Hit_Theme);
    manager->Quest_Tracking(101, 7, Quest_Action::NPC_Hit_Theme);  // no theme 7: counted, not reported
    EXPECT_EQ(prefs->GetInt("Fever_Hit_Count"), 10000);
    EXPECT_EQ(prefs->GetInt("7ThemeNPCCount"), 20001);
    // The list keeps the order of the reports: the fever hit first, then theme 4.
    EXPECT_EQ(achievements, (std::vector<std::string>{std::string(game::QuestManager::kFeverHitAchievement),
                                                      game::QuestManager::ThemeLandingAchievement(4)}));
    EXPECT_EQ(SlotCount(0), 1);
    EXPECT_EQ(SlotCount(1), 0);
}

TEST_F(Counting, IsAlarmedWhenAQuestWaitsToBeCleared) {
    user.Receive_Quests({Slot(8, 28), Slot(0), Slot(9, 3)});
    EXPECT_FALSE(manager->isAlarmed());
    // Animal 101 counts for both filled slots, 28 to 29 of 30 and 3 to 4 of 10, so neither has
    // reached its target yet.
    manager->Quest_Tracking(101, Quest_Action::NPC_Hit);
    EXPECT_FALSE(manager->isAlarmed());
    // The accessor returns a reference into the record, so this write is what isAlarmed reads
    // next. A count equal to the target, 30 of 30, is enough.
    user.Receive_Quests()[0].Current_Count = 30;
    EXPECT_TRUE(manager->isAlarmed());
    game::Quest_Info empty;  // id 0 is never waiting, whatever its counts
    empty.Current_Count = 5;
    user.Receive_Quests({empty});
    EXPECT_FALSE(manager->isAlarmed());
}

TEST_F(Counting, WithoutAUserRecordTrackingDoesNothing) {
    // The hook itself is unset here, so tracking, the end-of-run step, the alarm and the progress
    // text all have to cope without calling it.
    manager->Hooks.User = nullptr;
    manager->Quest_Tracking(7, Quest_Action::NPC_Hit);
    manager->Quest_Tracking(3, 850, Quest_Action::Distance_Check);
    manager->Single_Play_Check();
    EXPECT_FALSE(manager->isAlarmed());
    // The text stays valid JSON with an empty list, so a reader can parse it as usual.
    EXPECT_EQ(manager->Show_Quest_Info(), R"({"Quests":[]})");
}
