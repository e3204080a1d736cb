/*
 * Checks how decoded sheets become typed game tables and how those tables are checked against each
 * other. The loaders take one sheet at a time and throw a TableError carrying the sheet, row and
 * column of the first bad cell. CheckGameTables instead takes a finished set and returns a list of
 * issues, covering what no single sheet can show, such as a quest whose target does not exist. The
 * loader tests build sheets with MakeSheet; the cross-sheet tests start from SmallTables, which
 * must pass by itself, and change one thing. The table list, name lookups and finders are tested
 * alongside.
 */
#include "common/Tables.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace common;

namespace {

using Strings = std::vector<std::string>;

// Fills in the counts the way the decoder does, with the header row left out of rowCount.
Sheet MakeSheet(const char* name, Strings headers, std::vector<Strings> rows) {
    Sheet s;
    s.name = name;
    s.headers = std::move(headers);
    s.rows = std::move(rows);
    s.rowCount = static_cast<int>(s.rows.size());
    s.columnCount = static_cast<int>(s.headers.size());
    return s;
}

// The order matters as well as the names, since the quest loader refuses columns that have swapped
// places.
const Strings kQuestHeaders = {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type"};
const Strings kChaHeaders = {"id", "name", "description", "image_name", "theme", "model_name"};
const Strings kEffectHeaders = {"id", "name", "model_name", "atlas_name"};
const Strings kNpcHeaders = {"id", "name", "theme", "danger"};

// Expects `fn` to throw a TableError for `row` and `column`.
template <typename Fn>
void ExpectTableError(Fn fn, const std::string& sheet, int row, const std::string& column, const char* what) {
    try {
        fn();
        // Reached when fn returns without throwing. An exception of another type is not caught
        // here and fails the test through gtest.
        ADD_FAILURE() << what << ": no error";
    } catch (const TableError& e) {
        // Rows count from 0 without the header, and -1 marks an issue with the sheet as a whole.
        // An empty column means that the whole row is at fault.
        EXPECT_EQ(e.issue().sheet, sheet) << what;
        EXPECT_EQ(e.issue().row, row) << what << ": " << e.what();
        EXPECT_EQ(e.issue().column, column) << what << ": " << e.what();
    }
}

// A small consistent set of tables.
GameTables SmallTables() {
    GameTables t;
    // Each theme gets a herd animal and a hunter, so theme 2 has 201 and 290. Character ids start
    // at 0 while themes start at 1, hence theme - 1. Tests rely on these positions: animals[1] is
    // the Savanna hunter 190, and characters[2] belongs to theme 3.
    for (int theme = 1; theme <= 4; ++theme) {
        t.animals.push_back({theme * 100 + 1, "Herd", theme, false});
        t.animals.push_back({theme * 100 + 90, "Hunter", theme, true});
        t.characters.push_back({theme - 1, "C", "D", "img", theme, "model"});
    }
    // The random entry must come last and is the one character allowed to have theme 0.
    t.characters.push_back({-1, "Random", "D", "img", 0, "model"});
    t.effects = {{0, "A", "a", "none"}, {1, "B", "b", "atlas_b"}, {-1, "R", "r", "none"}};
    // Three quests take rows 0 to 2, so a quest added by a test is row 3.
    t.quests = {{1, "n", "d", Quest_Action::NPC_Hit, 10, 101, 50, 0},
                {2, "n", "d", Quest_Action::Passing, 3, kTargetAnyEagle, 50, 0},
                {3, "n", "d", Quest_Action::Get_Coin, 30, kTargetCoin, 50, 1}};
    return t;
}

// Compares the sheet and row but not the column or message, so rewording an issue does not break
// the tests that use this.
bool HasIssue(const std::vector<TableIssue>& issues, const std::string& sheet, int row) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const TableIssue& i) { return i.sheet == sheet && i.row == row; });
}

}  // namespace

// --- Table list ---------------------------------------------------------------------------------------

TEST(TableList, BuildThenParseGivesTheNamesInOrder) {
    // The names are built in two groups, and parsing joins them into one list in document order.
    const std::string xml = BuildTableListXml({{"QuestList", "ChaList", "NPCList", "EffectList"}, {"Extra"}});
    EXPECT_EQ(ParseTableListXml(xml), (Strings{"QuestList", "ChaList", "NPCList", "EffectList", "Extra"}));
}

TEST(TableList, ParseTakesTheInnerXmlOfEveryChildOfEveryGroup) {
    // Element names carry no meaning here: the parser takes the content of each group's children,
    // whatever they are called, and ignores the white space around them.
    const char* xml = R"(<?xml version="1.0"?>
<Root>
  <A><x>QuestList</x><y>ChaList</y></A>
  <B>
    <z>NPCList</z>
    <w>EffectList</w>
  </B>
</Root>)";
    EXPECT_EQ(ParseTableListXml(xml), (Strings{"QuestList", "ChaList", "NPCList", "EffectList"}));
    // A root without groups is a valid empty list, unlike the broken or empty text in the next
    // test, which throws.
    EXPECT_TRUE(ParseTableListXml("<Tables/>").empty());
}

TEST(TableList, BadXmlThrows) {
    EXPECT_THROW(ParseTableListXml("<Tables><Group>"), std::runtime_error);
    EXPECT_THROW(ParseTableListXml(""), std::runtime_error);
}

TEST(TableList, TableIdsNameTheirSheets) {
    // The id is QuestTable but the sheet is QuestList, so a sheet name cannot be taken from the
    // enumerator's spelling.
    EXPECT_EQ(TableSheetName(ETABLE::QuestTable), "QuestList");
    EXPECT_EQ(TableSheetName(ETABLE::ChaList), "ChaList");
    EXPECT_EQ(TableSheetName(ETABLE::NPCList), "NPCList");
    EXPECT_EQ(TableSheetName(ETABLE::EffectList), "EffectList");
    EXPECT_EQ(static_cast<int>(ETABLE::EffectList), 3);
}

TEST(Themes, NamesByIndex) {
    // Index 0 and anything outside 1 to 4 give "none", so a caller may pass an unchecked number.
    EXPECT_EQ(ThemeName(0), "none");
    EXPECT_EQ(ThemeName(1), "Savanna");
    EXPECT_EQ(ThemeName(4), "Volcano");
    EXPECT_EQ(ThemeName(5), "none");
    EXPECT_EQ(ThemeName(-1), "none");
}

TEST(QuestActions, ValuesAndNames) {
    EXPECT_EQ(static_cast<int>(Quest_Action::Distance_Check), 1);
    EXPECT_EQ(static_cast<int>(Quest_Action::Passing), 10);
    // Takes a plain number, so a raw cell value can be looked up before it is known to be valid. 0
    // and 11 lie just outside the range and give an empty name.
    EXPECT_EQ(QuestActionName(6), "NPC_Hit_Theme");
    EXPECT_EQ(QuestActionName(0), "");
    EXPECT_EQ(QuestActionName(11), "");
    // An eagle target is 100000 plus the theme, so theme 3 gives 100003.
    EXPECT_EQ(EagleTargetForTheme(3), 100003);
}

// --- Loaders ------------------------------------------------------------------------------------------

TEST(QuestLoader, ReadsEveryColumnAndIgnoresExtraOnes) {
    Strings headers = kQuestHeaders;
    // An unknown column is accepted when it follows the required ones, and its cells are ignored,
    // whether filled or empty.
    headers.push_back("note");
    const auto quests = LoadQuestList(MakeSheet("QuestList", headers,
                                                {{"1", "Zebra Crossing", "Land on zebras.", "2", "20", "101", "60", "0", "x"},
                                                 {"2", "Coin Rush", "Coins.", "7", "40", "300001", "120", "1", ""}}));
    ASSERT_EQ(quests.size(), 2u);
    EXPECT_EQ(quests[0].id, 1);
    EXPECT_EQ(quests[0].name, "Zebra Crossing");
    EXPECT_EQ(quests[0].desc, "Land on zebras.");
    EXPECT_EQ(quests[0].condition, Quest_Action::NPC_Hit);
    EXPECT_EQ(quests[0].targetCount, 20);
    EXPECT_EQ(quests[0].targetId, 101);
    EXPECT_EQ(quests[0].rewardGold, 60);
    EXPECT_EQ(quests[0].qType, 0);
    EXPECT_EQ(quests[1].qType, 1);
    EXPECT_EQ(quests[1].targetId, kTargetCoin);
}

TEST(QuestLoader, BadCellsNameTheSheetRowAndColumn) {
    struct Case {
        const char* what;
        Strings row;
        const char* column;
    };
    // Each row breaks a single column, so the reported column shows which check fired. The limits
    // are tested just outside the accepted range: Condition at 0 and 11, TargetCount at 0, and
    // Q_Type at 2.
    const std::vector<Case> cases = {
        {"id not a number", {"x", "n", "d", "1", "1", "0", "0", "0"}, "id"},
        {"id 0 is the empty slot", {"0", "n", "d", "1", "1", "0", "0", "0"}, "id"},
        {"empty name", {"1", "", "d", "1", "1", "0", "0", "0"}, "Name"},
        {"condition 0", {"1", "n", "d", "0", "1", "0", "0", "0"}, "Condition"},
        {"condition 11", {"1", "n", "d", "11", "1", "0", "0", "0"}, "Condition"},
        {"target count 0", {"1", "n", "d", "1", "0", "0", "0", "0"}, "TargetCount"},
        {"target count with a space", {"1", "n", "d", "1", " 5", "0", "0", "0"}, "TargetCount"},
        {"negative target", {"1", "n", "d", "1", "5", "-3", "0", "0"}, "TargetId"},
        {"negative reward", {"1", "n", "d", "1", "5", "0", "-1", "0"}, "Reward_Gold"},
        {"type 2", {"1", "n", "d", "1", "5", "0", "0", "2"}, "Q_Type"},
    };
    for (const auto& c : cases) {
        // A good row comes first so that the bad one has index 1. A loader that always reported
        // row 0 would fail here.
        const Sheet s = MakeSheet("QuestList", kQuestHeaders, {{"5", "ok", "ok", "1", "1", "0", "0", "0"}, c.row});
        ExpectTableError([&] { LoadQuestList(s); }, "QuestList", 1, c.column, c.what);
    }
}

TEST(QuestLoader, WrongOrMissingHeadersAreRefused) {
    Strings swapped = kQuestHeaders;
    // Exchanges TargetCount and TargetId. Both names are still present, so looking for them by
    // name alone would miss the error, and numbers would land in the wrong field unnoticed.
    std::swap(swapped[4], swapped[5]);
    ExpectTableError([&] { LoadQuestList(MakeSheet("QuestList", swapped, {})); }, "QuestList", -1, "TargetId",
                     "swapped columns");
    // These sheets have no rows, so the headers must be checked even when there is nothing to
    // load.
    Strings shortHeaders(kQuestHeaders.begin(), kQuestHeaders.end() - 1);
    ExpectTableError([&] { LoadQuestList(MakeSheet("QuestList", shortHeaders, {})); }, "QuestList", -1, "Q_Type",
                     "missing column");
}

TEST(QuestLoader, RepeatedIdIsRefused) {
    // The second row is blamed, as the first was fine when it was read. This is stricter than
    // IndexRowsById, which keeps the first row and merely lists the repeated key.
    const Sheet s = MakeSheet("QuestList", kQuestHeaders,
                              {{"4", "a", "d", "1", "1", "0", "0", "0"}, {"4", "b", "d", "1", "1", "0", "0", "0"}});
    ExpectTableError([&] { LoadQuestList(s); }, "QuestList", 1, "id", "repeated id");
}

TEST(QuestLoader, ARowWithTheWrongCellCountIsRefused) {
    const Sheet s = MakeSheet("QuestList", kQuestHeaders, {{"4", "a", "d"}});
    // No single cell is at fault, so the column is empty and just the row is named.
    ExpectTableError([&] { LoadQuestList(s); }, "QuestList", 0, "", "short row");
}

TEST(ChaLoader, ReadsCharactersAndTheRandomEntry) {
    // The random entry uses id -1 and theme 0, and the loader must accept both.
    const auto items = LoadChaList(MakeSheet("ChaList", kChaHeaders,
                                             {{"0", "Tumbo", "A herd boy.", "portrait_tumbo", "1", "rider_tumbo"},
                                              {"-1", "Random", "Any.", "portrait_random", "0", "rider_random"}}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].imageName, "portrait_tumbo");
    EXPECT_EQ(items[0].theme, 1);
    EXPECT_EQ(items[0].modelName, "rider_tumbo");
    EXPECT_EQ(items[1].id, kRandomEntryId);
}

TEST(ChaLoader, BadThemeAndIdAreRefused) {
    // Themes stop at 4, and -1 is the lowest id, kept for the random entry. A character also needs
    // an image name.
    ExpectTableError(
        [] { LoadChaList(MakeSheet("ChaList", kChaHeaders, {{"0", "a", "b", "c", "5", "m"}})); }, "ChaList", 0,
        "theme", "theme 5");
    ExpectTableError(
        [] { LoadChaList(MakeSheet("ChaList", kChaHeaders, {{"-2", "a", "b", "c", "1", "m"}})); }, "ChaList", 0,
        "id", "id -2");
    ExpectTableError(
        [] { LoadChaList(MakeSheet("ChaList", kChaHeaders, {{"0", "a", "b", "", "1", "m"}})); }, "ChaList", 0,
        "image_name", "no portrait");
}

TEST(EffectLoader, ReadsEffects) {
    const auto items = LoadEffectList(
        MakeSheet("EffectList", kEffectHeaders, {{"0", "Dust", "tail_dust", "none"}, {"1", "Star", "tail_star", "atlas"}}));
    ASSERT_EQ(items.size(), 2u);
    // The text "none" is kept as it is and compares equal to kNoAtlas, so code must compare with
    // that constant rather than test for an empty name.
    EXPECT_EQ(items[0].atlasName, kNoAtlas);
    EXPECT_EQ(items[1].modelName, "tail_star");
}

TEST(NpcLoader, ReadsAnimalsAndRefusesBadFlags) {
    const auto items = LoadNPCList(MakeSheet("NPCList", kNpcHeaders, {{"101", "Zebra", "1", "false"}, {"190", "Lion", "1", "true"}}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_FALSE(items[0].danger);
    EXPECT_TRUE(items[1].danger);
    // The flag must be spelled true or false; "yes" is an error and is not read as false.
    ExpectTableError([] { LoadNPCList(MakeSheet("NPCList", kNpcHeaders, {{"101", "Zebra", "1", "yes"}})); },
                     "NPCList", 0, "danger", "bad flag");
    // Quest targets and animal ids share one number space, in which values such as 100003 (an
    // eagle) and 300001 (coins) have special meanings. An animal numbered there would make a quest
    // target ambiguous.
    ExpectTableError([] { LoadNPCList(MakeSheet("NPCList", kNpcHeaders, {{"100000", "X", "1", "false"}})); },
                     "NPCList", 0, "id", "number in the special target range");
    // Theme 0 is accepted for the random character but not for an animal.
    ExpectTableError([] { LoadNPCList(MakeSheet("NPCList", kNpcHeaders, {{"101", "Zebra", "0", "false"}})); },
                     "NPCList", 0, "theme", "theme 0");
}

TEST(TableErrors, DescribeNamesSheetRowAndColumn) {
    const TableIssue issue{"QuestList", 2, "TargetCount", "not a number: \"x\""};
    // The stored row 2 counts from 0 and is shown as row 3. With row -1 and no column, both parts
    // are left out of the text.
    EXPECT_EQ(issue.Describe(), "QuestList row 3 column TargetCount: not a number: \"x\"");
    EXPECT_EQ((TableIssue{"ChaList", -1, "", "empty"}).Describe(), "ChaList: empty");
}

// --- Cross-sheet checks -------------------------------------------------------------------------------

TEST(CheckGameTables, ASmallConsistentSetPasses) {
    const auto issues = CheckGameTables(SmallTables());
    // Lists each issue by name, since the tests below mean something only if the unchanged set has
    // none.
    for (const auto& i : issues) ADD_FAILURE() << i.Describe();
}

TEST(CheckGameTables, QuestTargetsThatCanNeverProgressAreReported) {
    struct Case {
        const char* what;
        Quest_Action kind;
        int target;
    };
    // Each target is wrong for its kind of quest, though it may suit another. 2 is a theme but not
    // an animal id, 101 can be landed on but does not count for passing, and the coin target is
    // refused for landings and fever. Get_Coin and Survive must name the coin target, so 0 is
    // reported for them.
    const std::vector<Case> cases = {
        {"unknown animal", Quest_Action::NPC_Hit, 555},
        {"theme as animal", Quest_Action::NPC_Hit, 2},
        {"fever hit on a special target", Quest_Action::Fever_Hit, kTargetAnyDanger},
        {"distance in theme 5", Quest_Action::Distance_Check, 5},
        {"landings in theme 7", Quest_Action::NPC_Hit_Theme, 7},
        {"coins with target 0", Quest_Action::Get_Coin, 0},
        {"fever with a coin target", Quest_Action::Get_Fever, kTargetCoin},
        {"passing a herd animal", Quest_Action::Passing, 101},
        {"passing an eagle in theme 5", Quest_Action::Passing, 100005},
        {"unreported kind without the coin target", Quest_Action::Survive, 0},
        {"landing quest with the coin target", Quest_Action::NPC_Hit, kTargetCoin},
    };
    for (const auto& c : cases) {
        GameTables t = SmallTables();
        // The rest of the quest is valid, so the target is what the check must object to.
        t.quests.push_back({9, "n", "d", c.kind, 5, c.target, 10, 0});
        const auto issues = CheckGameTables(t);
        EXPECT_TRUE(HasIssue(issues, "QuestList", 3)) << c.what;
    }
}

TEST(CheckGameTables, ReachableTargetsPass) {
    // Target 0 is accepted for Distance_Check, NPC_Hit, Get_Fever and Passing, unlike Get_Coin
    // above. Passing also takes a dangerous animal such as 290, the eagle of an existing theme, or
    // any dangerous kind.
    const std::vector<std::pair<Quest_Action, int>> cases = {
        {Quest_Action::Distance_Check, 0},  {Quest_Action::Distance_Check, 4}, {Quest_Action::NPC_Hit, 0},
        {Quest_Action::NPC_Hit, 401},       {Quest_Action::NPC_Hit_Theme, 2},  {Quest_Action::Get_Fever, 0},
        {Quest_Action::Get_Fever, kTargetFever}, {Quest_Action::Fever_Hit, 301}, {Quest_Action::Passing, 0},
        {Quest_Action::Passing, kTargetAnyDanger}, {Quest_Action::Passing, 100004}, {Quest_Action::Passing, 290},
        {Quest_Action::Stage_Clear, kTargetCoin}, {Quest_Action::Gliding, kTargetCoin},
    };
    for (const auto& [kind, target] : cases) {
        GameTables t = SmallTables();
        t.quests.push_back({9, "n", "d", kind, 5, target, 10, 0});
        const auto issues = CheckGameTables(t);
        // Demands no issues at all, not just none for the new quest. The condition in the message
        // keeps issues[0] from being read when the list is empty.
        EXPECT_TRUE(issues.empty()) << QuestActionName(static_cast<int>(kind)) << " " << target << ": "
                                    << (issues.empty() ? "" : issues[0].Describe());
    }
}

TEST(CheckGameTables, CatalogueRulesAreChecked) {
    {
        GameTables t = SmallTables();
        // Puts id -1 in row 0, which is the row the issue must name.
        std::swap(t.characters[0], t.characters.back());  // random entry no longer last
        EXPECT_TRUE(HasIssue(CheckGameTables(t), "ChaList", 0));
    }
    {
        GameTables t = SmallTables();
        // The ids become 0, 2, -1, and the issue belongs to row 1, where the sequence breaks.
        t.effects[1].id = 2;  // gap in the effect ids
        EXPECT_TRUE(HasIssue(CheckGameTables(t), "EffectList", 1));
    }
    {
        GameTables t = SmallTables();
        // No remaining row is to blame for a theme that has lost its character, so the issue is
        // expected on the whole sheet, with row -1.
        t.characters.erase(t.characters.begin() + 2);  // theme 3 without a character
        EXPECT_TRUE(HasIssue(CheckGameTables(t), "ChaList", -1));
    }
    {
        GameTables t = SmallTables();
        t.characters[1].theme = 0;  // a real character without a theme
        EXPECT_TRUE(HasIssue(CheckGameTables(t), "ChaList", 1));
    }
    {
        GameTables t = SmallTables();
        // Turns 190, the one dangerous animal of theme 1, into a harmless one. As with the missing
        // character, the issue is for the whole sheet.
        t.animals[1].danger = false;  // Savanna without a dangerous kind
        EXPECT_TRUE(HasIssue(CheckGameTables(t), "NPCList", -1));
    }
}

TEST(GameTables, FindersByIdAndLoadFromAMissingFolder) {
    const GameTables t = SmallTables();
    // ASSERT stops the test here if the finder returns null, before the next line uses the
    // pointer.
    ASSERT_NE(t.FindAnimal(190), nullptr);
    EXPECT_TRUE(t.FindAnimal(190)->danger);
    EXPECT_EQ(t.FindCharacter(-1)->name, "Random");
    EXPECT_EQ(t.FindEffect(1)->atlasName, "atlas_b");
    EXPECT_EQ(t.FindQuest(2)->targetId, kTargetAnyEagle);
    // An unknown id gives a null pointer, so callers must test the result before using it. A
    // missing folder throws instead of giving empty tables.
    EXPECT_EQ(t.FindQuest(99), nullptr);
    EXPECT_THROW(LoadGameTables("/nonexistent/package"), std::runtime_error);
}
