// The game data as data: the table list, the quest, character, effect and animal sheets, read from
// decoded sheets and checked. Used by the server (quest rules, box contents), the content compiler
// (to refuse bad content at build time) and the game.
#pragma once

#include "common/Sheet.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// ---------------------------------------------------------------------------------------------------
// Table ids and the table list
// ---------------------------------------------------------------------------------------------------

// Table ids; the index of a sheet in the table list.
enum class ETABLE : int { QuestTable = 0, ChaList = 1, NPCList = 2, EffectList = 3 };
inline constexpr int kTableCount = 4;

// Sheet names in table-id order: "QuestList", "ChaList", "NPCList", "EffectList".
inline constexpr std::array<std::string_view, kTableCount> kTableSheetNames = {
    "QuestList", "ChaList", "NPCList", "EffectList"};
std::string_view TableSheetName(ETABLE table);

// Packaged paths.
inline constexpr std::string_view kTableListPath = "XML/Tables";   // the table list
inline constexpr std::string_view kSheetDir = "Data";              // sheets: Data/<name>
inline constexpr std::string_view kTermsPath = "L10n/terms.tsv";   // localization terms

// The table list document: <Tables><Group><Table>QuestList</Table>...</Group>...</Tables>.
// `groups` holds the sheet names of each group in order.
std::string BuildTableListXml(const std::vector<std::vector<std::string>>& groups);

// Reads a table list: the inner XML of every child element of every child of the document element,
// in document order (whitespace-only text between elements is skipped). Throws std::runtime_error on
// XML that does not parse or has no document element.
std::vector<std::string> ParseTableListXml(std::string_view xml);

// ---------------------------------------------------------------------------------------------------
// Themes
// ---------------------------------------------------------------------------------------------------

inline constexpr int kThemeCount = 4;  // 1 Savanna, 2 Jungle, 3 Glacier, 4 Volcano; 0 none
inline constexpr std::array<std::string_view, kThemeCount + 1> kThemeNames = {
    "none", "Savanna", "Jungle", "Glacier", "Volcano"};
// The theme's name, or "none" for an index outside 0..4.
std::string_view ThemeName(int theme);

// ---------------------------------------------------------------------------------------------------
// Quests
// ---------------------------------------------------------------------------------------------------

// The progress kinds that the run reports.
enum class Quest_Action : int {
    Distance_Check = 1,
    NPC_Hit = 2,
    Stage_Clear = 3,
    Gliding = 4,
    Survive = 5,
    NPC_Hit_Theme = 6,
    Get_Coin = 7,
    Get_Fever = 8,
    Fever_Hit = 9,
    Passing = 10,
};
inline constexpr int kQuestActionMin = 1;
inline constexpr int kQuestActionMax = 10;
bool IsQuestAction(int value);
// "Distance_Check", ..., "Passing"; "" for a value outside 1..10.
std::string_view QuestActionName(int value);

// Special target ids used by the run's reports.
inline constexpr int kTargetAnyDanger = 100000;        // any dangerous animal passed
inline constexpr int kTargetEagleThemeBase = 100000;   // + theme: an eagle passed in that theme
inline constexpr int kTargetAnyEagle = 200000;         // any eagle passed
inline constexpr int kTargetCoin = 300001;             // coins
inline constexpr int kTargetFever = 400001;            // fever
constexpr int EagleTargetForTheme(int theme) { return kTargetEagleThemeBase + theme; }

// Quest types.
inline constexpr int kQuestTypeAccumulate = 0;  // progress adds up across runs
inline constexpr int kQuestTypeSingleRun = 1;   // progress below the target is reset after each run

// One row of QuestList. Columns by position: id, Name, Desc, Condition, TargetCount, TargetId,
// Reward_Gold, Q_Type (headers exactly these); further columns are ignored.
struct QuestDef {
    int id = 0;                 // >= 1 (0 means an empty quest slot)
    std::string name;
    std::string desc;
    Quest_Action condition = Quest_Action::Distance_Check;
    int targetCount = 0;        // >= 1
    int targetId = 0;           // 0 = any; a theme, an animal number or a special target
    int rewardGold = 0;         // >= 0
    int qType = 0;              // 0 or 1
};

// ---------------------------------------------------------------------------------------------------
// Catalogue and animals
// ---------------------------------------------------------------------------------------------------

inline constexpr int kRandomEntryId = -1;  // the lobby's random character / random effect entry
inline constexpr int kUnlistedTheme = -1;  // a character with this theme is never listed

// One row of ChaList. Columns: id, name, description, image_name, theme, model_name.
struct CharacterDef {
    int id = 0;                 // >= 0, or -1 for the random entry
    std::string name;
    std::string description;
    std::string imageName;      // portrait sprite name
    int theme = 0;              // 1-4; 0 for the random entry; -1 = not listed
    std::string modelName;
};

// One row of EffectList. Columns: id, name, model_name, atlas_name.
struct EffectDef {
    int id = 0;                 // >= 0, or -1 for the random entry
    std::string name;
    std::string modelName;
    std::string atlasName;      // icon atlas, or "none"
};
inline constexpr std::string_view kNoAtlas = "none";

// One row of NPCList. Columns: id, name, theme, danger (theme and danger describe the animal for the
// content checks; the game reads id and name).
struct AnimalDef {
    int id = 0;                 // the animal's number: template "NPC_<id>"; >= 1
    std::string name;           // display name
    int theme = 0;              // 1-4
    bool danger = false;        // the theme's dangerous kind
};

// ---------------------------------------------------------------------------------------------------
// Loading and checking
// ---------------------------------------------------------------------------------------------------

// Where a table fault is: the sheet, the 0-based data row (-1 for the header or the sheet as a
// whole) and the column's header ("" when not about one column).
struct TableIssue {
    std::string sheet;
    int row = -1;
    std::string column;
    std::string message;

    // "QuestList row 3 column TargetCount: not a number: \"x\""
    std::string Describe() const;
};

class TableError : public std::runtime_error {
public:
    explicit TableError(TableIssue issue);
    const TableIssue& issue() const { return issue_; }

private:
    TableIssue issue_;
};

// Each loader checks the headers (names and order), parses every number strictly and checks its range,
// and refuses repeated ids; it throws TableError on the first fault.
std::vector<QuestDef> LoadQuestList(const Sheet& sheet);
std::vector<CharacterDef> LoadChaList(const Sheet& sheet);
std::vector<EffectDef> LoadEffectList(const Sheet& sheet);
std::vector<AnimalDef> LoadNPCList(const Sheet& sheet);

// The four tables together.
struct GameTables {
    std::vector<QuestDef> quests;
    std::vector<CharacterDef> characters;
    std::vector<EffectDef> effects;
    std::vector<AnimalDef> animals;

    const QuestDef* FindQuest(int id) const;
    const CharacterDef* FindCharacter(int id) const;
    const EffectDef* FindEffect(int id) const;
    const AnimalDef* FindAnimal(int id) const;
};

// Cross-sheet checks: every quest target means something that a run reports (an existing animal of the
// right kind, a theme 1-4, the coin or fever target, a special passing target) and so can progress;
// listed characters have themes 1-4 and each theme has at least one; there is at most one random entry
// in each catalogue and it is the last row; the other effect ids are 0 .. n-2 (the random effect draws
// one of them); each theme has exactly one dangerous animal. Returns every problem found (empty = fine).
std::vector<TableIssue> CheckGameTables(const GameTables& tables);

// Reads the packaged tables from `packageDir` (the folder that holds XML/Tables and Data/): the table
// list must name the four sheets of ETABLE first, in order. Throws TableError (or std::runtime_error
// for a missing file or an unreadable list).
GameTables LoadGameTables(const std::string& packageDir);

// Reads a whole file; throws std::runtime_error naming the path when it cannot.
std::string ReadWholeFile(const std::string& path);

}  // namespace common
