/*
 * Loads a content package into typed tables and checks the rules that span rows and tables.
 * LoadGameTables reads the XML table list, compares it with the built-in names, then decodes each
 * sheet and passes it to its loader. A loader first pins the header order, then reads cells by
 * position through RowReader, and finally checks that ids are unique; the first fault throws.
 * CheckGameTables is a separate step on the finished tables that collects issues instead of
 * throwing, and loading does not run it. BuildTableListXml writes the list that ParseTableListXml
 * reads.
 */
#include "common/Tables.h"

#include <pugixml.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace common {

// ---------------------------------------------------------------------------------------------------
// Table list
// ---------------------------------------------------------------------------------------------------

std::string_view TableSheetName(ETABLE table) {
    // The enumerator's value is the index into kTableSheetNames, so the two must keep the same
    // order. A value outside the list gives an empty view instead of an access past the array.
    const int i = static_cast<int>(table);
    return (i >= 0 && i < kTableCount) ? kTableSheetNames[static_cast<std::size_t>(i)] : std::string_view{};
}

// Each inner vector becomes one Group element with a Table element for each name. pugixml escapes
// markup characters in the names. The grouping does not survive a round trip, since
// ParseTableListXml returns one flat list.
std::string BuildTableListXml(const std::vector<std::vector<std::string>>& groups) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto root = doc.append_child("Tables");
    for (const auto& group : groups) {
        auto g = root.append_child("Group");
        for (const auto& name : group) g.append_child("Table").text().set(name.c_str());
    }
    std::ostringstream os;
    doc.save(os, "  ", pugi::format_default, pugi::encoding_utf8);
    return os.str();
}

// Goes by structure alone: whatever sits two levels below the document element is a name, whether
// the elements are called Group and Table or not. Names keep document order, which LoadGameTables
// relies on.
std::vector<std::string> ParseTableListXml(std::string_view xml) {
    pugi::xml_document doc;
    const auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // The offset gives the place of the fault in the input, since the description alone does
        // not say where it is.
        throw std::runtime_error(std::string("table list: ") + parsed.description() + " at byte " +
                                 std::to_string(parsed.offset));
    }
    const auto root = doc.document_element();
    if (!root) throw std::runtime_error("table list: no document element");
    std::vector<std::string> names;
    for (const auto& group : root.children()) {
        // Skips nodes such as comments, and text placed directly under the document element.
        if (group.type() != pugi::node_element) continue;
        for (const auto& node : group.children()) {
            if (node.type() == pugi::node_element) {
                std::ostringstream inner;
                // Takes the element's whole content as XML text, without added indentation or line
                // breaks. Markup characters thus stay escaped here, while text directly in a group
                // is taken unescaped below. An empty element gives an empty name and still takes a
                // position in the list.
                for (const auto& child : node.children()) child.print(inner, "", pugi::format_raw);
                names.push_back(inner.str());
            } else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
                names.emplace_back(node.value());
            }
        }
    }
    return names;
}

// ---------------------------------------------------------------------------------------------------
// Themes and quest kinds
// ---------------------------------------------------------------------------------------------------

std::string_view ThemeName(int theme) {
    // Both ends are included, so kThemeNames needs kThemeCount + 1 entries. Any other number falls
    // back to entry 0.
    return (theme >= 0 && theme <= kThemeCount) ? kThemeNames[static_cast<std::size_t>(theme)] : kThemeNames[0];
}

bool IsQuestAction(int value) { return value >= kQuestActionMin && value <= kQuestActionMax; }

std::string_view QuestActionName(int value) {
    // Indexed by the action number itself, which is why entry 0 is there, left empty.
    // kQuestActionMax must stay below 11; a new action needs its name added at the matching
    // position.
    static constexpr std::array<std::string_view, 11> names = {
        "",        "Distance_Check", "NPC_Hit",  "Stage_Clear", "Gliding",  "Survive",
        "NPC_Hit_Theme", "Get_Coin", "Get_Fever", "Fever_Hit",  "Passing"};
    return IsQuestAction(value) ? names[static_cast<std::size_t>(value)] : std::string_view{};
}

// ---------------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------------

std::string TableIssue::Describe() const {
    std::string out = sheet;
    // Rows are stored from 0 and shown from 1, without counting the header row, so row 4 reads as
    // "row 5". A negative row means the issue concerns the sheet or a column as a whole, and the
    // row is left out.
    if (row >= 0) out += " row " + std::to_string(row + 1);
    if (!column.empty()) out += " column " + column;
    out += ": " + message;
    return out;
}

// The base class is built first, so the text is made from the issue before it is moved into
// issue_.
TableError::TableError(TableIssue issue) : std::runtime_error(issue.Describe()), issue_(std::move(issue)) {}

// ---------------------------------------------------------------------------------------------------
// Loaders
// ---------------------------------------------------------------------------------------------------

namespace {

// The noreturn mark matters to the callers: RowReader::Int reads its optional right after a call
// guarded by the empty case, and RowReader::Bool ends in a call without a return statement.
[[noreturn]] void Fail(const Sheet& sheet, int row, std::string column, std::string message) {
    throw TableError(TableIssue{sheet.name, row, std::move(column), std::move(message)});
}

// The loaders read cells by fixed position, so a header in the wrong place would put values into
// the wrong fields. Further columns after the expected ones are accepted and go unread. Positions
// in the messages count from 0.
void ExpectHeaders(const Sheet& sheet, std::initializer_list<std::string_view> expected) {
    std::size_t i = 0;
    for (std::string_view name : expected) {
        if (i >= sheet.headers.size()) {
            Fail(sheet, -1, std::string(name), "the column is missing (expected at position " + std::to_string(i) + ")");
        }
        if (sheet.headers[i] != name) {
            Fail(sheet, -1, sheet.headers[i],
                 "column " + std::to_string(i) + " must be \"" + std::string(name) + "\"");
        }
        ++i;
    }
    // The expected names are already in place, so this catches a repeat among the further columns,
    // or one that repeats an expected name.
    std::set<std::string_view> seen;
    for (const auto& h : sheet.headers) {
        if (!seen.insert(h).second) Fail(sheet, -1, h, "the header appears twice");
    }
}

// Typed cell access for one row, naming the row and column on failure.
class RowReader {
public:
    RowReader(const Sheet& sheet, std::size_t row) : sheet_(sheet), row_(row) {
        // Checked once per row so that the accessors below can index cells without a test of their
        // own. They also rely on ExpectHeaders having run, which guarantees that the columns asked
        // for exist. The reader keeps a reference, so the sheet must outlive it.
        if (sheet.rows[row].size() != sheet.headers.size()) {
            Fail(sheet, static_cast<int>(row), "", "the row has " + std::to_string(sheet.rows[row].size()) +
                                                       " cells, the header has " + std::to_string(sheet.headers.size()));
        }
    }

    // The reference points into the sheet, and the loaders copy it into their own strings. They
    // all leave allowEmpty at false, so a text column they read must be filled in each row.
    const std::string& Text(std::size_t column, bool allowEmpty = false) const {
        const std::string& cell = sheet_.rows[row_][column];
        if (!allowEmpty && cell.empty()) Fail(sheet_, Row(), sheet_.headers[column], "the cell is empty");
        return cell;
    }

    // Both bounds are included. An empty cell or one with spaces fails as not a number, before the
    // range is looked at.
    int Int(std::size_t column, int min, int max) const {
        const std::string& cell = sheet_.rows[row_][column];
        const auto v = ParseInt32(cell);
        if (!v) Fail(sheet_, Row(), sheet_.headers[column], "not a number: \"" + cell + "\"");
        if (*v < min || *v > max) {
            Fail(sheet_, Row(), sheet_.headers[column],
                 std::to_string(*v) + " is outside " + std::to_string(min) + ".." + std::to_string(max));
        }
        return *v;
    }

    // Accepts just the two lower-case words, so "True", "1" and an empty cell are errors.
    bool Bool(std::size_t column) const {
        const std::string& cell = sheet_.rows[row_][column];
        if (cell == "true") return true;
        if (cell == "false") return false;
        Fail(sheet_, Row(), sheet_.headers[column], "expected true or false, found \"" + cell + "\"");
    }

    int Row() const { return static_cast<int>(row_); }

private:
    const Sheet& sheet_;
    std::size_t row_;
};

template <typename T>
void CheckUniqueIds(const Sheet& sheet, const std::vector<T>& items) {
    // Maps each id to the row that first used it. The item index serves as the row number, which
    // holds because the loaders add exactly one item per row, in row order. For the ids 5, 6, 5
    // the third row fails with "id 5 repeats row 1".
    std::map<int, std::size_t> seen;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto [it, fresh] = seen.emplace(items[i].id, i);
        if (!fresh) {
            Fail(sheet, static_cast<int>(i), "id",
                 "id " + std::to_string(items[i].id) + " repeats row " + std::to_string(it->second + 1));
        }
    }
}

// The largest value ParseInt32 can return, so as an upper bound it means no limit beyond the
// integer type.
constexpr int kIntMax = 2147483647;

}  // namespace

std::vector<QuestDef> LoadQuestList(const Sheet& sheet) {
    // The numbers passed to the row reader below are positions in this list. Inserting or moving a
    // name means renumbering those calls.
    ExpectHeaders(sheet, {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type"});
    std::vector<QuestDef> quests;
    quests.reserve(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const RowReader row(sheet, r);
        QuestDef q;
        q.id = row.Int(0, 1, kIntMax);
        q.name = row.Text(1);
        q.desc = row.Text(2);
        // The range check comes before the cast, so only numbers from kQuestActionMin to
        // kQuestActionMax become a Quest_Action. Whether the target suits the action is left to
        // CheckGameTables, which needs the animals as well.
        q.condition = static_cast<Quest_Action>(row.Int(3, kQuestActionMin, kQuestActionMax));
        q.targetCount = row.Int(4, 1, kIntMax);
        q.targetId = row.Int(5, 0, kIntMax);
        q.rewardGold = row.Int(6, 0, kIntMax);
        q.qType = row.Int(7, kQuestTypeAccumulate, kQuestTypeSingleRun);
        quests.push_back(std::move(q));
    }
    CheckUniqueIds(sheet, quests);
    return quests;
}

std::vector<CharacterDef> LoadChaList(const Sheet& sheet) {
    ExpectHeaders(sheet, {"id", "name", "description", "image_name", "theme", "model_name"});
    std::vector<CharacterDef> items;
    items.reserve(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const RowReader row(sheet, r);
        CharacterDef c;
        // The lower bound admits the random entry beside the ordinary ids. Uniqueness below then
        // limits it to one per sheet, while its place at the end is a matter for CheckGameTables.
        c.id = row.Int(0, kRandomEntryId, kIntMax);
        c.name = row.Text(1);
        c.description = row.Text(2);
        c.imageName = row.Text(3);
        // A coarse range over all rows: CheckGameTables then requires kUnlistedTheme or a theme
        // from 1 to kThemeCount for characters other than the random entry.
        c.theme = row.Int(4, kUnlistedTheme, kThemeCount);
        c.modelName = row.Text(5);
        items.push_back(std::move(c));
    }
    CheckUniqueIds(sheet, items);
    return items;
}

std::vector<EffectDef> LoadEffectList(const Sheet& sheet) {
    ExpectHeaders(sheet, {"id", "name", "model_name", "atlas_name"});
    std::vector<EffectDef> items;
    items.reserve(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const RowReader row(sheet, r);
        EffectDef e;
        // Accepts any distinct ids from here up; that they run without gaps is checked later in
        // CheckGameTables.
        e.id = row.Int(0, kRandomEntryId, kIntMax);
        e.name = row.Text(1);
        e.modelName = row.Text(2);
        e.atlasName = row.Text(3);
        items.push_back(std::move(e));
    }
    CheckUniqueIds(sheet, items);
    return items;
}

std::vector<AnimalDef> LoadNPCList(const Sheet& sheet) {
    ExpectHeaders(sheet, {"id", "name", "theme", "danger"});
    std::vector<AnimalDef> items;
    items.reserve(sheet.rows.size());
    for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        const RowReader row(sheet, r);
        AnimalDef a;
        // Animal numbers stay clear of the special quest targets (100000 and up).
        a.id = row.Int(0, 1, kTargetAnyDanger - 1);
        a.name = row.Text(1);
        // Starts at 1, since an animal must belong to a real theme; there is no unlisted value as
        // there is for characters.
        a.theme = row.Int(2, 1, kThemeCount);
        a.danger = row.Bool(3);
        items.push_back(std::move(a));
    }
    CheckUniqueIds(sheet, items);
    return items;
}

// ---------------------------------------------------------------------------------------------------
// GameTables
// ---------------------------------------------------------------------------------------------------

namespace {
template <typename T>
const T* FindById(const std::vector<T>& items, int id) {
    // A linear search that returns the first match, or null if there is none. The pointer refers
    // to an element of the vector, so it is valid only until that vector is changed or destroyed.
    for (const auto& item : items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}
}  // namespace

const QuestDef* GameTables::FindQuest(int id) const { return FindById(quests, id); }
const CharacterDef* GameTables::FindCharacter(int id) const { return FindById(characters, id); }
const EffectDef* GameTables::FindEffect(int id) const { return FindById(effects, id); }
const AnimalDef* GameTables::FindAnimal(int id) const { return FindById(animals, id); }

// Goes on after each finding, so one call reports the problems of all four tables. An empty result
// means that no rule was broken. Issues tied to a row carry its index in the loaded vector, which
// equals the sheet row for tables from the loaders.
std::vector<TableIssue> CheckGameTables(const GameTables& t) {
    std::vector<TableIssue> issues;
    // For issues in one row; sheetIssue below is for rules about the table as a whole and stores
    // row -1, which Describe leaves out.
    auto add = [&](ETABLE table, std::size_t row, std::string column, std::string message) {
        issues.push_back(TableIssue{std::string(TableSheetName(table)), static_cast<int>(row), std::move(column),
                                    std::move(message)});
    };
    auto sheetIssue = [&](ETABLE table, std::string message) {
        issues.push_back(TableIssue{std::string(TableSheetName(table)), -1, "", std::move(message)});
    };

    // Animals: each theme has kinds and exactly one dangerous kind.
    for (int theme = 1; theme <= kThemeCount; ++theme) {
        int kinds = 0, dangerous = 0;
        for (const auto& a : t.animals) {
            if (a.theme != theme) continue;
            ++kinds;
            if (a.danger) ++dangerous;
        }
        if (kinds == 0) sheetIssue(ETABLE::NPCList, "theme " + std::to_string(theme) + " has no animals");
        // A theme without animals also has no dangerous kind, so it gives two issues.
        if (dangerous != 1) {
            sheetIssue(ETABLE::NPCList, "theme " + std::to_string(theme) + " has " + std::to_string(dangerous) +
                                            " dangerous kinds, expected 1");
        }
    }

    // Characters.
    int randomCharacters = 0;
    for (std::size_t i = 0; i < t.characters.size(); ++i) {
        const auto& c = t.characters[i];
        if (c.id == kRandomEntryId) {
            ++randomCharacters;
            // With two random entries the earlier one is flagged here and the table once more
            // below. Having none at all is accepted.
            if (i + 1 != t.characters.size()) add(ETABLE::ChaList, i, "id", "the random entry must be the last row");
            if (c.theme == kUnlistedTheme) add(ETABLE::ChaList, i, "theme", "the random entry must be listed");
        } else if (c.theme != kUnlistedTheme && (c.theme < 1 || c.theme > kThemeCount)) {
            add(ETABLE::ChaList, i, "theme", "a character's theme must be 1 to 4, found " + std::to_string(c.theme));
        }
    }
    if (randomCharacters > 1) sheetIssue(ETABLE::ChaList, "more than one random entry");
    for (int theme = 1; theme <= kThemeCount; ++theme) {
        // Only ids from 0 up count, so a theme is not covered by an entry with a negative id.
        // Characters with kUnlistedTheme do not cover any theme either.
        const bool any = std::any_of(t.characters.begin(), t.characters.end(),
                                     [&](const CharacterDef& c) { return c.id >= 0 && c.theme == theme; });
        if (!any) sheetIssue(ETABLE::ChaList, "theme " + std::to_string(theme) + " has no character");
    }

    // Effects: the random entry is last; the others are numbered 0 .. n-2 in order.
    int randomEffects = 0;
    int expectedId = 0;
    for (std::size_t i = 0; i < t.effects.size(); ++i) {
        const auto& e = t.effects[i];
        if (e.id == kRandomEntryId) {
            ++randomEffects;
            if (i + 1 != t.effects.size()) add(ETABLE::EffectList, i, "id", "the random entry must be the last row");
            // Leaves expectedId as it was, so a misplaced random entry does not make the effects
            // after it look misnumbered.
            continue;
        }
        if (e.id != expectedId) {
            add(ETABLE::EffectList, i, "id", "effect ids must run 0, 1, 2, ... in order; expected " +
                                                 std::to_string(expectedId) + ", found " + std::to_string(e.id));
        }
        // Continues from the id found, not from the one expected, so a single gap gives a single
        // issue: for 0, 1, 3, 4 only the 3 is flagged, and 4 is then what is expected.
        expectedId = e.id + 1;
    }
    if (randomEffects > 1) sheetIssue(ETABLE::EffectList, "more than one random entry");

    // Quests: every target must be one that the run reports for that kind.
    for (std::size_t i = 0; i < t.quests.size(); ++i) {
        const auto& q = t.quests[i];
        const int target = q.targetId;
        // Looks up ordinary animal numbers only. The pointer is null for 0, for the special
        // targets and for unknown numbers, so the cases below must test for those targets before
        // they take null as an error.
        const AnimalDef* animal = target > 0 && target < kTargetAnyDanger ? t.FindAnimal(target) : nullptr;
        std::string problem;
        // Sets at most one problem per quest. With no default label, compilers can warn when a new
        // action has no target rule.
        switch (q.condition) {
            case Quest_Action::Distance_Check:
            case Quest_Action::NPC_Hit_Theme:
                if (target < 0 || target > kThemeCount) problem = "the target must be 0 (any theme) or a theme 1-4";
                break;
            case Quest_Action::NPC_Hit:
            case Quest_Action::Fever_Hit:
                if (target != 0 && !animal) problem = "the target must be 0 (any animal) or an animal number";
                break;
            case Quest_Action::Get_Coin:
                if (target != kTargetCoin) problem = "coins are reported with the target 300001";
                break;
            case Quest_Action::Get_Fever:
                if (target != 0 && target != kTargetFever) problem = "the target must be 0 or 400001 (fever)";
                break;
            case Quest_Action::Passing: {
                // The eagle targets for single themes are the base plus 1 to kThemeCount; the base
                // itself is not one of them.
                const bool special = target == kTargetAnyDanger || target == kTargetAnyEagle ||
                                     (target > kTargetEagleThemeBase && target <= kTargetEagleThemeBase + kThemeCount);
                // An ordinary animal number is accepted only if that animal is dangerous, so a
                // known but harmless one is refused like an unknown one.
                if (target != 0 && !special && !(animal && animal->danger)) {
                    problem = "the target must be 0, a special passing target or a dangerous animal";
                }
                break;
            }
            case Quest_Action::Stage_Clear:
            case Quest_Action::Gliding:
            case Quest_Action::Survive:
                // The run reports none of these kinds; such a quest only moves through the coin rule, which
                // counts every quest whose target is 300001 whatever its kind.
                if (target != kTargetCoin) problem = "this kind progresses only through coins (target 300001)";
                break;
        }
        if (!problem.empty()) add(ETABLE::QuestTable, i, "TargetId", problem);
        // Coins are counted by target and not by kind, so this target on another kind would let
        // coins advance the quest. It is tested apart from the switch, and an NPC_Hit quest with
        // the coin target therefore gets two issues.
        if (q.targetId == kTargetCoin && q.condition != Quest_Action::Get_Coin &&
            q.condition != Quest_Action::Stage_Clear && q.condition != Quest_Action::Gliding &&
            q.condition != Quest_Action::Survive) {
            add(ETABLE::QuestTable, i, "TargetId", "the coin target would count coins for a quest of another kind");
        }
    }
    return issues;
}

// Binary mode keeps the bytes as stored, which the length prefixes of a sheet depend on. An empty
// file gives an empty string, and it is left to the parser of the content to refuse it.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot open the file");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw std::runtime_error(path + ": cannot read the file");
    return buffer.str();
}

// Either returns all four tables or throws, so a caller does not see a partly filled result.
// Faults in the files or the table list are std::runtime_error, and faults in a sheet are
// TableError. Callers who want the cross-table rules must run CheckGameTables on the result.
GameTables LoadGameTables(const std::string& packageDir) {
    // "pkg" becomes "pkg/" and "pkg/" stays as it is. An empty directory stays empty, so that the
    // paths are relative to the working directory and not to the root.
    const std::string base = packageDir.empty() || packageDir.back() == '/' ? packageDir : packageDir + "/";
    const auto names = ParseTableListXml(ReadWholeFile(base + std::string(kTableListPath)));
    // The list must start with the built-in names in the same order, so that a position in it
    // equals the ETABLE value. Names after the first kTableCount are not looked at.
    for (int i = 0; i < kTableCount; ++i) {
        const auto expected = kTableSheetNames[static_cast<std::size_t>(i)];
        if (static_cast<std::size_t>(i) >= names.size() || names[static_cast<std::size_t>(i)] != expected) {
            throw std::runtime_error(base + std::string(kTableListPath) + ": table " + std::to_string(i) + " must be " +
                                     std::string(expected));
        }
    }
    auto load = [&](ETABLE table) {
        const std::string name(TableSheetName(table));
        const std::string path = base + std::string(kSheetDir) + "/" + name;
        // The file's bytes are a temporary that lives until DecodeSheet returns; the decoded sheet
        // holds its own copies of the strings.
        auto decoded = DecodeSheet(ReadWholeFile(path), name);
        // Any decoding fault stops loading, even though the decoder also returns the rows it could
        // read. The byte offset is part of the message, as a decoding fault has no table cell to
        // name.
        if (!decoded.ok()) throw TableError(TableIssue{name, -1, "", decoded.error->Describe()});
        // A member of a local variable is not moved implicitly on return, so without std::move the
        // whole sheet would be copied.
        return std::move(decoded.sheet);
    };
    GameTables tables;
    // The sheet is a temporary that lasts until the loader returns, which is long enough because
    // the loaded items copy their strings out of it.
    tables.quests = LoadQuestList(load(ETABLE::QuestTable));
    tables.characters = LoadChaList(load(ETABLE::ChaList));
    tables.animals = LoadNPCList(load(ETABLE::NPCList));
    tables.effects = LoadEffectList(load(ETABLE::EffectList));
    return tables;
}

}  // namespace common
