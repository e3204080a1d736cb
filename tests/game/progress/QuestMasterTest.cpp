// The quest master list: reading the quest sheet, short or bad sheets, the manager's lifetime, and
// the packaged quest list.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/game/progress/QuestFixture.h"

using game::Quest_Action;
using game::Quest_Info;
using game::QuestManager;
using gametest::DataFixture;
using gametest::QuestFixture;

namespace {

// Here the manager has already read the eight-row sheet when the test body starts.
class Master : public ::testing::Test, public QuestFixture {};
// Here nothing is initialised yet, so a test can supply its own sheet, or none, before the first
// Mgr_Init.
class MasterSheet : public ::testing::Test, public DataFixture {};

const std::vector<std::string> kHeaders = {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold",
                                           "Q_Type"};

}  // namespace

TEST_F(Master, ReadsEveryRowInTableOrder) {
    ASSERT_TRUE(manager->isLoadInfo);
    // The size is asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(manager->Master_Quests.size(), 8u);
    // The index is the row's position, not its id: the fourth row holds quest 9.
    const Quest_Info& q = manager->Master_Quests[3];
    EXPECT_EQ(q.ID, 9);
    EXPECT_EQ(q.Name, "Zebra Rider");
    EXPECT_EQ(q.Desc, "Land on 10 zebras.");
    EXPECT_EQ(q.Condition, Quest_Action::NPC_Hit);
    EXPECT_EQ(q.TargetCount, 10);
    EXPECT_EQ(q.TargetId, 101);
    EXPECT_EQ(q.Reward_Gold, 70);
    EXPECT_EQ(q.Q_Type, 0);
    // Progress and dates have no column in the sheet, so a master quest keeps the defaults, 0 and
    // the minimum date.
    EXPECT_EQ(q.Current_Count, 0);
    EXPECT_EQ(q.Receive_Date, common::MinDateTime());
    EXPECT_EQ(manager->Find_Master(27)->Q_Type, 1);
    // An id that is not in the list gives null, not an error line.
    EXPECT_EQ(manager->Find_Master(3), nullptr);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Master, ASecondInitChangesNothing) {
    // This sheet arrives after the fixture has initialised the manager. If Mgr_Init read again,
    // quest 77 would turn up or the size would change.
    AddSheet("QuestList", kHeaders, {{"77", "Other", "", "2", "1", "0", "1", "0"}});
    manager->Mgr_Init();
    EXPECT_EQ(manager->Master_Quests.size(), 8u);
    EXPECT_EQ(manager->Find_Master(77), nullptr);
}

TEST_F(Master, CloneCopiesTheQuestButNotTheSlotOrDates) {
    // This is a copy, so the changes below do not reach the master list.
    Quest_Info q = *manager->Find_Master(20);
    q.I_Id = 2;
    q.Current_Count = 7;
    q.Receive_Date = *common::ParseDateTime("2024-05-01 09:00:00");
    const Quest_Info c = q.Clone();
    EXPECT_EQ(c.ID, 20);
    EXPECT_EQ(c.Condition, Quest_Action::Get_Coin);
    // Progress is carried over by Clone, unlike the slot number and the dates checked below, which
    // return to their defaults.
    EXPECT_EQ(c.Current_Count, 7);
    EXPECT_EQ(c.TargetId, 300001);
    EXPECT_EQ(c.Name, "Coin Collector");
    EXPECT_EQ(c.I_Id, 0);
    EXPECT_EQ(c.Receive_Date, common::MinDateTime());
    EXPECT_EQ(c.Cleared_Date, common::MinDateTime());
}

TEST_F(Master, SettersReadTextStrictly) {
    Quest_Info q;
    EXPECT_TRUE(q.Set_Current_Count("42"));
    // Text with a space inside is refused as a whole, and the 42 set before it survives.
    EXPECT_FALSE(q.Set_Current_Count("4 2"));
    EXPECT_FALSE(q.Set_I_id("one"));
    // The condition is given as its number, and 10 is Passing.
    EXPECT_TRUE(q.Set_Condition("10"));
    EXPECT_TRUE(q.Set_Receive_Date("2024-02-29 23:05:00"));
    // 2024 is a leap year and 2023 is not, so the same day is valid above and refused here. The
    // date then keeps its minimum value.
    EXPECT_FALSE(q.Set_Cleared_Date("2023-02-29 23:05:00"));
    EXPECT_EQ(q.Current_Count, 42);
    EXPECT_EQ(q.I_Id, 0);
    EXPECT_EQ(q.Condition, Quest_Action::Passing);
    EXPECT_EQ(common::FormatDateTime(q.Receive_Date), "2024-02-29 23:05:00");
    EXPECT_EQ(q.Cleared_Date, common::MinDateTime());
}

TEST_F(Master, TheManagerGreetsOnStartAndSurvivesSceneChanges) {
    engine.RegisterScene("scA", [](::engine::Scene& s) { s.CreateObject("A"); });
    engine.LoadScene("scA");
    engine.RunFrames(2);
    // The greeting is logged once in spite of the scene change, and Instance still returns the
    // same object, so the manager does not belong to a scene.
    EXPECT_EQ(Count("Quest Manager Initiate."), 1);
    EXPECT_EQ(&QuestManager::Instance(), manager);
    EXPECT_EQ(manager->object().name(), "QuestManager");
}

TEST_F(MasterSheet, ACutOrBadSheetKeepsTheQuestsReadBefore) {
    struct Case {
        const char* what;
        // The first two strings are the row count, header included, and the column count. The
        // cells follow row by row, so 3 and 8 announce a header and two quests.
        std::vector<std::string> strings;
        // The row being read when the error occurs is kept as well. The sheet cut in its second
        // quest leaves 2, and a bad cell in the first quest leaves 1, because reading stops there
        // and the second is not reached.
        std::size_t kept;
        const char* line;
    };
    const Case cases[] = {
        {"cut in the second row",
         {"3", "8", "id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type",  //
          "1", "A", "a", "1", "500", "0", "50", "0",                                                        //
          "2", "B"},
         2, "SheetTruncated caught and ignored. Using default values. QuestList"},
        {"a target count that is not a number",
         {"3", "8", "id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type",  //
          "1", "A", "a", "1", "many", "0", "50", "0",                                                       //
          "2", "B", "b", "2", "5", "0", "50", "0"},
         1, "CellFormatError caught and ignored. Using default values. QuestList"},
        {"a row count that is not a number", {"three", "8"}, 0,
         "SheetBadNumber caught and ignored. Using default values. QuestList"},
    };
    for (const auto& c : cases) {
        ::engine::Engine e;
        // Each case has its own engine and so its own manager. A manager that had already loaded
        // would ignore the next sheet.
        auto& r = e.AddService(std::make_unique<::engine::Resources>(e.log()));
        r.AddMemory("Data/QuestList", common::EncodeSheetStrings(c.strings));
        QuestManager& m = QuestManager::Instance();
        m.Mgr_Init();
        // The flag is set even after a failed read, so it means that loading was tried, not that
        // the list is complete.
        EXPECT_TRUE(m.isLoadInfo) << c.what;
        EXPECT_EQ(m.Master_Quests.size(), c.kept) << c.what;
        // The whole log is compared, so one bad sheet may produce this line and nothing else.
        EXPECT_EQ(e.log().Lines(), std::vector<std::string>{c.line}) << c.what;
    }
}

TEST_F(MasterSheet, ColumnsPastTheEighthAreIgnored) {
    // The ninth column holds free text. It must neither cause a format error nor shift Q_Type,
    // which is the eighth.
    AddSheet("QuestList", {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type", "Note"},
             {{"4", "Four", "d", "6", "20", "3", "60", "1", "anything"}});
    QuestManager& m = QuestManager::Instance();
    m.Mgr_Init();
    ASSERT_EQ(m.Master_Quests.size(), 1u);
    EXPECT_EQ(m.Master_Quests[0].Q_Type, 1);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(MasterSheet, AMissingSheetLeavesTheListEmpty) {
    QuestManager& m = QuestManager::Instance();
    m.Mgr_Init();
    // A missing sheet also counts as loaded, with an empty list and one log line.
    EXPECT_TRUE(m.isLoadInfo);
    EXPECT_TRUE(m.Master_Quests.empty());
    EXPECT_TRUE(HasLine("SheetMissing caught and ignored. Using default values. QuestList"));
}

TEST(PackagedQuests, TheShippedListLoadsAndEveryKindIsThere) {
    const auto package = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
    // The package is a build product and may be absent, in which case the test is skipped and not
    // failed.
    if (!std::filesystem::exists(package / "Data" / "QuestList")) GTEST_SKIP() << "no packaged content at " << package;
    engine::Engine e;
    e.AddService(std::make_unique<engine::Resources>(e.log(), package));
    QuestManager& m = QuestManager::Instance();
    m.Mgr_Init();
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(e.log().Lines().empty()) << e.log().Lines().front();
    ASSERT_GE(m.Master_Quests.size(), 30u);
    // A set drops repeats, so its size at the end is the number of different conditions in the
    // list.
    std::set<int> kinds;
    for (const auto& q : m.Master_Quests) {
        kinds.insert(static_cast<int>(q.Condition));
        EXPECT_GT(q.ID, 0);
        // A target of 0 would already be met by a count of 0.
        EXPECT_GT(q.TargetCount, 0) << q.ID;
        EXPECT_TRUE(q.Q_Type == 0 || q.Q_Type == 1) << q.ID;
    }
    EXPECT_EQ(kinds.size(), 10u);
}
