// The table store over in-memory fixtures: the table list, loading once, lookups by table, id and
// column with their error lines, text keys, animation events.
#include <gtest/gtest.h>

#include "game/data/DataManager.h"
#include "game/data/TextManager.h"
#include "tests/game/data/DataFixture.h"

using game::DataManager;
using game::ETABLE;
using gametest::DataFixture;

namespace {

// SetUp puts a table list and four small sheets into the in-memory resources, and LoadTablesInfo
// turns them into the sheets of the current engine's store. A sheet's place in the list is its
// table index, so ChaList is 1 and NPCList is 2, whether a lookup uses the number or ETABLE.
// Lookups go from table to row id to column, and most misses leave a line in the engine's log.
// Tests call the load themselves, which lets them change the resources beforehand.
class Store : public ::testing::Test, public DataFixture {
protected:
    void SetUp() override {
        AddTableList({"Quests", "ChaList", "NPCList", "EffectList"});
        AddSheet("Quests", {"id", "Name"}, {{"1", "First Steps"}});
        // The ids 0, 1 and 4 leave a gap, so a lookup that confused an id with a row position
        // would fail. Zuri's empty txt_id serves the text key test.
        AddSheet("ChaList", {"id", "name", "image_name", "theme", "txt_id"},
                 {{"0", "Tumbo", "portrait_tumbo", "1", "Char_0"},
                  {"1", "Zuri", "portrait_zuri", "1", ""},
                  {"4", "Liana", "portrait_liana", "2", "Char_4"}});
        AddSheet("NPCList", {"id", "name", "speeds"}, {{"101", "Zebra", "0.2,0.3;0.4/0.5"}, {"190", "Lion", "7"}});
        AddSheet("EffectList", {"id", "name"}, {{"0", "Dust Trail"}});
    }
};

}  // namespace

TEST_F(Store, LoadsEveryListedSheetInListOrder) {
    // One call reads the list and then every sheet in it, which is why both loaded flags are set
    // afterwards.
    DataManager::LoadTablesInfo();
    DataManager& d = DataManager::Get();
    EXPECT_TRUE(d.isLoadedTableInfo);
    EXPECT_TRUE(d.isLoadedAllData);
    EXPECT_EQ(d.m_Table, (std::vector<std::string>{"Quests", "ChaList", "NPCList", "EffectList"}));
    ASSERT_EQ(d.m_DataSheet.size(), 4u);
    EXPECT_EQ(DataManager::GetSheetName(2), "NPCList");
    ASSERT_NE(DataManager::GetSheet(1), nullptr);
    EXPECT_EQ(DataManager::GetSheet(1)->sheetName, "ChaList");
    EXPECT_EQ(DataManager::GetTable(2).size(), 2u);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Store, ASecondLoadChangesNothing) {
    DataManager::LoadTablesInfo();
    // The resources are replaced after the first load. If either later call read them again,
    // ChaList would have one key, "9", instead of three.
    AddSheet("ChaList", {"id", "name"}, {{"9", "Changed"}});
    AddTableList({"EffectList"});
    DataManager::LoadTablesInfo();
    DataManager::LoadAllDataTable();
    EXPECT_EQ(DataManager::Get().m_Table.size(), 4u);
    EXPECT_EQ(DataManager::GetKeyCount(ETABLE::ChaList), 3);
    EXPECT_TRUE(DataManager::Contains(1, "4"));
    EXPECT_FALSE(DataManager::Contains(1, "9"));
}

TEST_F(Store, StoresArePerEngine) {
    DataManager::LoadTablesInfo();
    {
        // Constructing an engine makes it the current one, so Get() now answers a store that has
        // loaded nothing.
        engine::Engine other;
        EXPECT_FALSE(DataManager::Get().isLoadedTableInfo);
        EXPECT_TRUE(DataManager::Get().m_DataSheet.empty());
    }
    // Get() follows the current engine, so the fixture's engine has to be made current again
    // before its store can be checked.
    engine.MakeCurrent();
    EXPECT_EQ(DataManager::Get().m_DataSheet.size(), 4u);
}

TEST_F(Store, KeysAndHeadersByTable) {
    DataManager::LoadTablesInfo();
    EXPECT_EQ(DataManager::GetKeys(ETABLE::ChaList), (std::vector<std::string>{"0", "1", "4"}));
    // The key column is left out here: five columns give four headers. IsThereHeader still answers
    // true for "id".
    EXPECT_EQ(DataManager::GetHeaders(ETABLE::ChaList),
              (std::vector<std::string>{"name", "image_name", "theme", "txt_id"}));
    EXPECT_EQ(DataManager::GetHeaderCount(ETABLE::ChaList), 4);
    EXPECT_TRUE(DataManager::IsThereHeader(ETABLE::ChaList, "id"));
    EXPECT_FALSE(DataManager::IsThereHeader(ETABLE::NPCList, "theme"));
    // FindAll answers row ids, not positions, and compares the cells as text.
    EXPECT_EQ(DataManager::FindAll(1, "theme", "1"), (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(DataManager::FindAll(1, "theme", "3").empty());
}

TEST_F(Store, UnknownIdsAndHeadersAnswerNoneOrMinusOneWithTheirLines) {
    DataManager::LoadTablesInfo();
    // The store looks for the row before the column. An unknown id therefore gives this line, and
    // the sheet's own line below appears only when the row exists. GetValue is the exception, as
    // it stays silent for an unknown id.
    const std::string cannotFind = "cannot find data - tableIndex:[1], id:[77]!!!!!!!!!!!!!!!";
    const std::string notInTable = "Sheet:[ChaList] id:[0] or key:[model] is not in dataTable..";
    struct Case {
        const char* what;
        std::function<bool()> answersNone;
        std::string line;  // empty: no line at all
    };
    const Case cases[] = {
        {"GetValue unknown id", [] { return !DataManager::GetValue(ETABLE::ChaList, "77", "name"); }, ""},
        {"GetValue unknown header", [] { return !DataManager::GetValue(ETABLE::ChaList, "0", "model"); }, notInTable},
        {"GetData unknown id", [] { return DataManager::GetData(1, "77") == nullptr; }, cannotFind},
        {"GetValueAsFloat unknown id",
         [] { return DataManager::GetValueAsFloat(ETABLE::ChaList, "77", "theme") == -1.0f; }, cannotFind},
        {"GeValueAsInt32 unknown id",
         [] { return DataManager::GeValueAsInt32(ETABLE::ChaList, "77", "theme") == -1.0f; }, cannotFind},
        {"GetValueAsSplit unknown id", [] { return !DataManager::GetValueAsSplit(ETABLE::ChaList, "77", "name"); },
         cannotFind},
        {"GetValueAsFloat unknown header",
         [] { return DataManager::GetValueAsFloat(ETABLE::ChaList, "0", "model") == -1.0f; }, notInTable},
        {"GeValueAsInt32 unknown header",
         [] { return DataManager::GeValueAsInt32(ETABLE::ChaList, "0", "model") == -1.0f; }, notInTable},
        {"GetValueAsSplit unknown header", [] { return !DataManager::GetValueAsSplit(ETABLE::ChaList, "0", "model"); },
         notInTable},
    };
    for (const auto& c : cases) {
        engine.log().Clear();
        EXPECT_TRUE(c.answersNone()) << c.what;
        if (c.line.empty()) {
            EXPECT_TRUE(Lines().empty()) << c.what;
        } else {
            // Comparing the whole log proves that a miss is reported once, and not a second time
            // by the sheet underneath.
            EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.what;
            EXPECT_EQ(Errors(), 1) << c.what;
        }
    }
}

TEST_F(Store, TypedAndPositionalReadsThroughTheStore) {
    DataManager::LoadTablesInfo();
    EXPECT_EQ(DataManager::GetValue(ETABLE::ChaList, "4", "image_name"), "portrait_liana");
    EXPECT_EQ(DataManager::GeValueAsInt32(ETABLE::ChaList, "4", "theme"), 2.0f);
    EXPECT_EQ(DataManager::GetValueAsFloat(ETABLE::ChaList, "4", "theme"), 2.0f);
    // The cell is "0.2,0.3;0.4/0.5", so all three separators are met in one read. A cell without a
    // separator, like the "7" below, gives a list of one.
    EXPECT_EQ(DataManager::GetValueAsSplit(ETABLE::NPCList, "101", "speeds"),
              (std::vector<std::string>{"0.2", "0.3", "0.4", "0.5"}));
    EXPECT_EQ(DataManager::GetValueAsSplit(ETABLE::NPCList, "190", "speeds"), std::vector<std::string>{"7"});
    EXPECT_EQ(DataManager::GetData(2, "190")->at("name"), "Lion");
    // Index i is column i + 1; NPCList has 3 columns, so 1 is the last and 2 has none.
    EXPECT_EQ(DataManager::GetValue(ETABLE::NPCList, "101", 0), "Zebra");
    EXPECT_EQ(DataManager::GetValueAsSplit(ETABLE::NPCList, "190", 1), std::vector<std::string>{"7"});
    // Index 2 is column 3 of ChaList, theme, where Liana has "2".
    EXPECT_EQ(DataManager::GeValueAsInt32(ETABLE::ChaList, "4", 2), 2.0f);
    // This is checked before the reads past the last column, so no error can come from the valid
    // reads above.
    EXPECT_EQ(Errors(), 0);
    // Index 2 asks for column 3, but the columns of NPCList end at 2. Each of the two reads logs
    // the header index line once, hence the count of 2.
    EXPECT_EQ(DataManager::GetValue(ETABLE::NPCList, "101", 2), std::nullopt);
    EXPECT_EQ(DataManager::GetValueAsFloat(ETABLE::NPCList, "101", 2), -1.0f);
    EXPECT_EQ(Count("Header index is bigger than headerList's count!!!!!!"), 2);
}

TEST_F(Store, TextKeysGoThroughTheTextLookup) {
    DataManager::LoadTablesInfo();
    // GetText takes the row's txt_id cell as a key and looks it up in the text table. A key
    // without text comes back as it is, so a missing text stays visible.
    EXPECT_EQ(DataManager::GetText(1, "0"), "Char_0");  // no text stored: the key itself
    game::TextManager::Get().textTable["Char_4"] = "Liana the vine swinger";
    EXPECT_EQ(DataManager::GetText(1, "4"), "Liana the vine swinger");
    EXPECT_EQ(DataManager::GetText(1, "1"), "");  // empty key
    EXPECT_EQ(DataManager::GetText(2, "101"), "");  // no txt_id column
    // Only the table without the column logs. The empty key of row "1" is a normal answer and
    // leaves no such line.
    EXPECT_EQ(Count("key:[txt_id] is not in dataTable"), 1);
}

TEST_F(Store, AMissingTableListLoadsNothingAndCanBeRetried) {
    resources->RemoveMemory(std::string(common::kTableListPath));
    DataManager::LoadTablesInfo();
    // The flag stays false after a failed load, and that is what lets the second call below try
    // again.
    EXPECT_FALSE(DataManager::Get().isLoadedTableInfo);
    EXPECT_TRUE(DataManager::Get().m_DataSheet.empty());
    EXPECT_EQ(Count("XML/Tables"), 1);
    AddTableList({"Quests"});
    DataManager::LoadTablesInfo();
    // The other sheets are still in the resources, but the list alone decides what is loaded.
    EXPECT_EQ(DataManager::Get().m_DataSheet.size(), 1u);
}

TEST_F(Store, AnUnreadableTableListIsLogged) {
    // The XML breaks off with both elements open. The parse fault must leave the loaded flag
    // false, just as a missing list does.
    resources->AddMemory(std::string(common::kTableListPath), std::string_view("<Tables><Group>"));
    DataManager::LoadTablesInfo();
    EXPECT_FALSE(DataManager::Get().isLoadedTableInfo);
    EXPECT_EQ(Errors(), 1);
}

TEST_F(Store, AMissingOrCutSheetKeepsItsPlaceInTheList) {
    resources->RemoveMemory("Data/NPCList");
    // Row count 4 includes the header row, so three rows are announced. Row "0" is complete, while
    // row "1" ends before its name and is dropped, leaving one key.
    AddStrings("EffectList", {"4", "2", "id", "name", "0", "Dust", "1"});
    DataManager::LoadTablesInfo();
    ASSERT_EQ(DataManager::Get().m_DataSheet.size(), 4u);
    // The missing sheet stays in the list as an empty one under its name. If it were skipped,
    // EffectList would move from index 3 to 2 and lookups for NPCList would read the wrong sheet.
    EXPECT_EQ(DataManager::GetSheet(2)->sheetName, "NPCList");
    EXPECT_EQ(DataManager::GetKeyCount(ETABLE::NPCList), 0);
    EXPECT_EQ(DataManager::GetKeys(ETABLE::EffectList), std::vector<std::string>{"0"});
    EXPECT_TRUE(HasLine("SheetMissing caught and ignored. Using default values. NPCList"));
    EXPECT_TRUE(HasLine("SheetTruncated caught and ignored. Using default values. EffectList"));
}

TEST_F(Store, TableIndexesWithoutASheetAreLoggedNotFatal) {
    DataManager::LoadTablesInfo();
    EXPECT_EQ(DataManager::GetSheet(9), nullptr);
    EXPECT_EQ(DataManager::GetSheet(-1), nullptr);
    EXPECT_TRUE(DataManager::GetTable(9).empty());
    EXPECT_EQ(DataManager::GetData(9, "0"), nullptr);
    EXPECT_EQ(DataManager::GetSheetName(9), "");
    // Two GetSheet calls and one each of GetTable, GetData and GetSheetName make five, so every
    // refused index logs exactly once.
    EXPECT_EQ(Errors(), 5);
}

TEST_F(Store, ReleaseEmptiesTheSheets) {
    DataManager::LoadTablesInfo();
    // Get() stays usable after a release and then holds an empty sheet list.
    DataManager::Release();
    EXPECT_TRUE(DataManager::Get().m_DataSheet.empty());
}

TEST_F(Store, AnimationEvents) {
    // Animation events are kept apart from the sheets, so this test needs no table load. An
    // unknown name answers null.
    EXPECT_EQ(DataManager::GetAnimationEventData("rider", "jump"), nullptr);
    DataManager::Get().m_DataAnimation["rider"]["jump"] = {{0.5f, 2, "dust"}};
    const auto* list = DataManager::GetAnimationEventData("rider", "jump");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].Param, "dust");
    // The first name is known here but the second is not, and that also gives null rather than an
    // empty list.
    EXPECT_EQ(DataManager::GetAnimationEventData("rider", "run"), nullptr);
    // Unloading takes the first name only and drops what is stored under it. The lookup is
    // repeated afterwards because `list` was handed out before the unload.
    DataManager::UnLoadAnimationData("rider");
    EXPECT_EQ(DataManager::GetAnimationEventData("rider", "jump"), nullptr);
}
