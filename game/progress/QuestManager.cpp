/*
 * Holds the quest master list, counts run events into the user's daily quests, writes that
 * progress out as JSON and applies the server's quest replies. Events enter through the two
 * tracking overloads, which pick a counting method by action; those methods change the user record
 * in place. Replies take a stricter path: a handler parses the text, builds the new list in the
 * shared Received_Quests, and writes to the record only after the last check has passed. Any
 * failed check throws BadReply, which the handler turns into a logged refusal. The master list
 * must be loaded first, because reply entries are looked up in it by id.
 */
#include "game/progress/QuestManager.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/data/DataSheet.h"
#include "game/data/SheetCells.h"

namespace game {

namespace {

using nlohmann::json;
namespace reply = common::reply;

// Adds to a count without leaving the 32-bit range (counts may start from a server value).
void AddCount(ObscuredInt& count, std::int64_t delta) {
    // The sum is made in 64 bits so that it cannot overflow before the clamp: 2147483647 plus 1
    // becomes 2147483648 here and is stored as 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(count.get()) + delta;
    count = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                                std::numeric_limits<std::int32_t>::max()));
}

// A reply that cannot be applied; `what` says why.
struct BadReply {
    // Thrown by the reading helpers below and caught by exactly this type in each reply handler,
    // so a helper that can throw it belongs inside such a try block.
    std::string what;
};

// A whole number as the server sends it: a JSON integer or decimal text, within 32 bits.
std::optional<std::int32_t> ReadWhole(const json& v) {
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        // The check must come before the cast: 2147483648 fits the 64-bit value but not the 32-bit
        // result, so it is refused instead of being cut down.
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(n);
    }
    // Text goes through the same reader as the sheet cells, so an entry may carry its id as 5 or
    // as "5". Fractions, booleans, objects and arrays fall through to nullopt.
    if (v.is_string()) return ParseCellInt(v.get_ref<const std::string&>());
    return std::nullopt;
}

// Tells a missing key from an unreadable value in the error text; `where` names the element, for
// example "quest entry 2 has no ..." for the third entry.
std::int32_t RequireWhole(const json& object, std::string_view key, std::string_view where) {
    auto it = object.find(key);
    if (it == object.end()) throw BadReply{std::string(where) + " has no " + std::string(key)};
    const auto n = ReadWhole(*it);
    if (!n) throw BadReply{std::string(where) + ": " + std::string(key) + " is not a whole number"};
    return *n;
}

// Accepts text only, and quotes the rejected text in the error so that the log shows what the
// server sent.
common::DateTime RequireDate(const json& object, std::string_view key, std::string_view where) {
    auto it = object.find(key);
    if (it == object.end()) throw BadReply{std::string(where) + " has no " + std::string(key)};
    if (!it->is_string()) throw BadReply{std::string(where) + ": " + std::string(key) + " is not a text"};
    const auto t = common::ParseDateTime(it->get_ref<const std::string&>());
    if (!t) {
        throw BadReply{std::string(where) + ": " + std::string(key) + " is not a date-time: \"" +
                       it->get<std::string>() + "\""};
    }
    return *t;
}

// A quest entry's count and dates as the user-data load reads them: missing, null or an empty text
// is 0 (the minimum date-time); any other value must be readable.
std::int32_t CountOrZero(const json& object, std::string_view key, std::string_view where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 0;
    // An empty text has to be caught here, ahead of RequireWhole. So "" gives 0, "12" gives 12,
    // and "abc" refuses the whole reply.
    if (it->is_string() && it->get_ref<const std::string&>().empty()) return 0;
    return RequireWhole(object, key, where);
}

common::DateTime DateOrMin(const json& object, std::string_view key, std::string_view where) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return common::MinDateTime();
    // As with counts, only a missing, null or empty date falls back to the minimum; a malformed
    // one still throws through RequireDate.
    if (it->is_string() && it->get_ref<const std::string&>().empty()) return common::MinDateTime();
    return RequireDate(object, key, where);
}

json ParseObject(std::string_view text) {
    // The false argument turns off the parser's own exceptions, so bad text comes back as a
    // discarded value. The handlers catch only BadReply, and a parser exception would pass
    // straight through them.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw BadReply{"the reply is not JSON"};
    if (!doc.is_object()) throw BadReply{"the reply is not a JSON object"};
    return doc;
}

// The result refers into `doc`, so the caller must keep the document alive while it uses the
// array. The handlers do so by holding both inside the same try block.
const json& RequireArray(const json& doc, std::string_view key) {
    auto it = doc.find(key);
    if (it == doc.end()) throw BadReply{"the reply has no " + std::string(key)};
    if (!it->is_array()) throw BadReply{std::string(key) + " is not an array"};
    return *it;
}

std::string EntryName(std::size_t i) { return "quest entry " + std::to_string(i); }

}  // namespace

// ---- lifecycle -------------------------------------------------------------------------------------

QuestManager& QuestManager::Instance() { return engine::Engine::Current().GetManager<QuestManager>(); }

void QuestManager::Awake() {
    engine().RegisterManager(this);
    engine().DontDestroyOnLoad(&object());
}

void QuestManager::Start() { engine().log().Info("Quest Manager Initiate."); }

std::string QuestManager::ThemeLandingAchievement(int theme) {
    if (theme < 1 || theme > 4) return {};
    return "achievement_theme" + std::to_string(theme) + "_landings_10000";
}

// Gives nullptr both when the hook is unset and when the hook itself has no record, so callers
// need a single null check.
User_Info* QuestManager::User() const { return Hooks.User ? Hooks.User() : nullptr; }

void QuestManager::Report(std::string_view achievementId) const {
    // The empty id is dropped here because ThemeLandingAchievement returns one for a theme outside
    // 1 to 4.
    if (Hooks.Report_Achievement && !achievementId.empty()) Hooks.Report_Achievement(achievementId);
}

// Returns what the store gives back for the raised counter. Without a preferences service it
// returns 0, which is below the achievement thresholds, so nothing is reported.
int QuestManager::RaiseCounter(std::string_view key) {
    engine::Prefs* prefs = engine().TryService<engine::Prefs>();
    if (prefs == nullptr) return 0;
    return prefs->AddToCounter(key);
}

// Drops the half-built working list and returns false, so a handler can leave with a single return
// statement. The user record is not touched here.
bool QuestManager::Refuse(std::string_view handler, const std::string& why) {
    engine().log().Error("Quest reply not applied (" + std::string(handler) + "): " + why);
    Received_Quests.clear();
    return false;
}

// ---- master list -----------------------------------------------------------------------------------

void QuestManager::Mgr_Init() {
    if (isLoadInfo) return;
    // Starts from an empty list so that the row numbers handed to AddQuest match positions in the
    // vector. The row callback appends an entry, and it has to run before that row's cells arrive,
    // since AddQuest refuses an index past the end.
    Master_Quests.clear();
    SheetCells::Load(
        engine(), "QuestList", [this](int) { Master_Quests.emplace_back(); },
        [this](int row, int column, const std::string& text) { return AddQuest(row, column, text); });
    isLoadInfo = true;
}

bool QuestManager::AddQuest(int index, int num, const std::string& s) {
    if (index < 0 || static_cast<std::size_t>(index) >= Master_Quests.size()) return false;
    Quest_Info& q = Master_Quests[static_cast<std::size_t>(index)];
    switch (num) {
        case 0: return q.Set_Id(s);
        case 1: q.Set_Name(s); return true;
        case 2: q.Set_Desc(s); return true;
        case 3: return q.Set_Condition(s);
        case 4: return q.Set_TargetCount(s);
        case 5: return q.Set_Condition_Var(s);
        case 6: return q.Set_Reward_Gold(s);
        case 7: return q.Set_Q_Type(s);
        // Further columns are accepted and ignored, so extra columns in the sheet do not count as
        // unreadable text.
        default: return true;
    }
}

// Scans from the front, so the first entry wins if an id occurs twice. The pointer leads into
// Master_Quests and goes stale when that list is refilled; copy the quest rather than keep the
// pointer.
const Quest_Info* QuestManager::Find_Master(int id) const {
    for (const auto& q : Master_Quests) {
        if (q.ID == id) return &q;
    }
    return nullptr;
}

// ---- run events ------------------------------------------------------------------------------------

void QuestManager::Quest_Tracking(int value, Quest_Action Action_Type) {
    // This overload and the three-argument one handle different actions, and each ignores the
    // other's: NPC_Hit_Theme or Distance_Check passed here does nothing.
    switch (Action_Type) {
        case Quest_Action::NPC_Hit:
        case Quest_Action::Gliding:
        case Quest_Action::Passing: Counting(value, Action_Type); break;
        case Quest_Action::Stage_Clear: Clearing(value); break;
        case Quest_Action::Get_Coin: Coinning(value); break;
        case Quest_Action::Get_Fever:
            // The lifetime counter is raised even when no user record exists. Because the test is
            // "at least", each event from the 500th on reports the achievement again.
            if (RaiseCounter(kFeverCountKey) >= kFeverAchievementCount) Report(kFeverAchievement);
            Counting(value, Quest_Action::Get_Fever);
            break;
        case Quest_Action::Fever_Hit:
            if (RaiseCounter(kFeverHitCountKey) >= kFeverHitAchievementCount) Report(kFeverHitAchievement);
            Counting(value, Quest_Action::Fever_Hit);
            break;
        default: break;
    }
}

void QuestManager::Quest_Tracking(int id, int value, Quest_Action Action_Type) {
    switch (Action_Type) {
        case Quest_Action::NPC_Hit_Theme: {
            // The counter key starts with the theme number, so theme 3 uses "3ThemeNPCCount".
            const std::string key = std::to_string(value) + std::string(kThemeNPCCountSuffix);
            // The counter is raised before the range test, so a theme outside 1 to 4 is still
            // counted but reports nothing.
            if (RaiseCounter(key) >= kThemeLandingAchievementCount && value >= 1 && value <= 4)
                Report(ThemeLandingAchievement(value));
            // The theme is passed both as map and as value; `id` plays no part in this action.
            Counting(value, value, Quest_Action::NPC_Hit_Theme);
            break;
        }
        case Quest_Action::Distance_Check: Checking(id, value); break;
        default: break;
    }
}

void QuestManager::Counting(int value, Quest_Action Action) {
    User_Info* user = User();
    // Distance quests are left to Checking, which needs the distance itself; this method only ever
    // adds 1 per event.
    if (user == nullptr || Action == Quest_Action::Distance_Check) return;
    for (auto& q : user->Receive_Quests()) {
        if (q.Condition != Action) continue;
        // A target of 0 or less matches any value. With TargetId 3 only events with value 3 count;
        // with TargetId 0 all events of the action do.
        if (q.TargetId <= 0 || q.TargetId == value) AddCount(q.Current_Count, 1);
    }
}

void QuestManager::Coinning(int value) {
    User_Info* user = User();
    if (user == nullptr) return;
    for (auto& q : user->Receive_Quests()) {
        // Unlike in Counting, a target of 0 is no wildcard here: the quest must name the value.
        if (q.TargetId > 0 && q.TargetId == value) {
            AddCount(q.Current_Count, 1);
            // An active gold buff makes one pickup count twice, so a count of 4 becomes 6.
            if (user->Gold_buffed()) AddCount(q.Current_Count, 1);
        }
    }
}

void QuestManager::Clearing(int value) {
    User_Info* user = User();
    if (user == nullptr) return;
    for (auto& q : user->Receive_Quests()) {
        if (q.TargetId == value) AddCount(q.Current_Count, 1);
    }
}

void QuestManager::Counting(int map_id, int value, Quest_Action Action) {
    User_Info* user = User();
    if (user == nullptr || Action == Quest_Action::Distance_Check) return;
    for (auto& q : user->Receive_Quests()) {
        if (q.Condition != Action) continue;
        const int target = q.TargetId;
        // For theme hits the target is compared with the map, for other actions with the value.
        const int wanted = Action == Quest_Action::NPC_Hit_Theme ? map_id : value;
        if (target <= 0 || target == wanted) AddCount(q.Current_Count, 1);
    }
}

// Adds or stores the distance itself, not 1 per event. A quest with TargetId below 1 accepts any
// map.
void QuestManager::Checking(int map_id, int value) {
    User_Info* user = User();
    if (user == nullptr) return;
    for (auto& q : user->Receive_Quests()) {
        if (q.Condition != Quest_Action::Distance_Check) continue;
        if (!(q.TargetId < 1 || q.TargetId == map_id)) continue;
        // Type 0 adds up over calls, while other types keep only the latest value. Distances of
        // 300 and then 200 leave 500 for type 0 and 200 for the others.
        if (q.Q_Type != 0) {
            q.Current_Count = value;
        } else {
            AddCount(q.Current_Count, value);
        }
    }
}

void QuestManager::Single_Play_Check() {
    User_Info* user = User();
    if (user == nullptr) return;
    for (auto& q : user->Receive_Quests()) {
        // Type 1 quests must reach their target in one go, so an unfinished count starts over
        // while a finished one is kept until it is cleared. With a target of 10, a count of 7 goes
        // back to 0 and a count of 10 stays.
        if (q.Q_Type == 1 && q.Current_Count < q.TargetCount) q.Current_Count = 0;
    }
}

bool QuestManager::isAlarmed() const {
    const User_Info* user = User();
    if (user == nullptr) return false;
    for (const auto& q : user->Receive_Quests()) {
        // The id test keeps empty slots out: a slot with count 0 and target 0 would otherwise pass
        // as 0 >= 0.
        if (q.ID != 0 && q.Current_Count >= q.TargetCount) return true;
    }
    return false;
}

std::string QuestManager::Show_Quest_Info() const {
    // The ordered type writes the keys in the order they are set below. Starting from an explicit
    // array makes the list come out as [] rather than null when there is no user record or no
    // quest.
    nlohmann::ordered_json quests = nlohmann::ordered_json::array();
    if (const User_Info* user = User()) {
        const auto& list = user->Receive_Quests();
        for (std::size_t i = 0; i < list.size(); ++i) {
            const Quest_Info& q = list[i];
            nlohmann::ordered_json e;
            // The slot index is written as a number, but the id and count below go out as text.
            // ReadWhole takes both forms when they come back.
            e[reply::I_id] = static_cast<int>(i);
            e[reply::Id] = std::to_string(q.ID.get());
            e[reply::Value] = std::to_string(q.Current_Count.get());
            e[reply::Date] = common::FormatDateTime(q.Receive_Date);
            e[reply::Cleared_Date] = common::FormatDateTime(q.Cleared_Date);
            quests.push_back(std::move(e));
        }
    }
    nlohmann::ordered_json doc;
    doc[reply::Quests] = std::move(quests);
    return doc.dump();
}

// ---- replies ---------------------------------------------------------------------------------------

namespace {

// Applies a quest array the way the list replies do: an entry with an id takes a copy of that master
// quest with the entry's progress and dates into its slot; an entry with id 0 leaves its slot alone.
// `growable` lets the list take entries beyond its current slots (up to `maxSlots`).
void ApplyFromMaster(const QuestManager& manager, std::vector<Quest_Info>& list, const json& quests, bool growable,
                     std::size_t maxSlots) {
    // Fewer entries than slots are allowed, and the slots past the last entry keep their content.
    // More entries would write beyond the list, so they are refused before the loop.
    if (!growable && quests.size() > list.size()) {
        throw BadReply{"the reply has " + std::to_string(quests.size()) + " quest entries for " +
                       std::to_string(list.size()) + " slots"};
    }
    if (growable && quests.size() > maxSlots) {
        throw BadReply{"the reply has " + std::to_string(quests.size()) + " quest entries, more than " +
                       std::to_string(maxSlots)};
    }
    for (std::size_t i = 0; i < quests.size(); ++i) {
        const json& e = quests[i];
        const std::string where = EntryName(i);
        if (!e.is_object()) throw BadReply{where + " is not an object"};
        const std::int32_t id = RequireWhole(e, reply::Id, where);
        // The slot is added even for an entry with id 0, so that later entries still land at their
        // own index.
        if (i >= list.size()) list.emplace_back();  // only when growable (checked above)
        // With three slots and reply ids 5, 0, 7, slots 0 and 2 are replaced and slot 1 stays as
        // it was. The dates and count of an id 0 entry are not read, so bad ones there do not
        // refuse the reply.
        if (id == 0) continue;
        const Quest_Info* master = manager.Find_Master(id);
        if (master == nullptr) throw BadReply{where + ": quest " + std::to_string(id) + " is not in the master list"};
        // Works on a copy so that progress is never written into the master entry, which other
        // slots may take as their source too.
        Quest_Info q = master->Clone();
        q.Cleared_Date = DateOrMin(e, reply::Cleared_Date, where);
        q.Receive_Date = DateOrMin(e, reply::Date, where);
        q.Current_Count = CountOrZero(e, reply::Value, where);
        q.ID = id;
        list[i] = std::move(q);
    }
}

}  // namespace

bool QuestManager::Refresh_Quest_List(std::string_view Result) {
    constexpr std::string_view kHandler = "Refresh_Quest_List";
    User_Info* user = User();
    if (user == nullptr) return Refuse(kHandler, "there is no user record");
    std::optional<common::DateTime> nextTime;
    try {
        const json doc = ParseObject(Result);
        const json& quests = RequireArray(doc, reply::Quests);
        // All changes go to this copy. If entry 2 turns out bad after entries 0 and 1 were
        // applied, the record still holds its old list.
        Received_Quests = user->Receive_Quests();
        ApplyFromMaster(*this, Received_Quests, quests, false, 0);
        // Optional: when it is missing, null or empty, the record's refresh time stays as it is.
        // It is read inside the try block, so an unreadable one also stops the list from being
        // stored.
        if (auto it = doc.find(reply::Next_Time); it != doc.end() && !it->is_null()) {
            if (!it->is_string()) throw BadReply{"Next_Time is not a text"};
            if (!it->get_ref<const std::string&>().empty()) nextTime = RequireDate(doc, reply::Next_Time, "the reply");
        }
    } catch (const BadReply& bad) {
        return Refuse(kHandler, bad.what);
    }
    user->Receive_Quests(std::move(Received_Quests));
    // A moved-from vector has no guaranteed content, so the working list is emptied explicitly.
    Received_Quests.clear();
    if (Hooks.Refresh_Quest_Panel) Hooks.Refresh_Quest_Panel();
    if (nextTime) user->Refreshed_Time(*nextTime);
    return true;
}

bool QuestManager::Execute_Quest_Clear(std::string_view Result) {
    constexpr std::string_view kHandler = "Execute_Quest_Clear";
    User_Info* user = User();
    if (user == nullptr) return Refuse(kHandler, "there is no user record");
    // Declared outside the try block because both values are used after the parsed document has
    // gone out of scope.
    std::int32_t gold = 0;
    std::string userInfoText;
    try {
        const json doc = ParseObject(Result);
        const json& quests = RequireArray(doc, reply::Quests);
        Received_Quests = user->Receive_Quests();
        if (quests.size() > Received_Quests.size()) {
            throw BadReply{"the reply has " + std::to_string(quests.size()) + " quest entries for " +
                           std::to_string(Received_Quests.size()) + " slots"};
        }
        for (std::size_t i = 0; i < quests.size(); ++i) {
            const json& e = quests[i];
            const std::string where = EntryName(i);
            if (!e.is_object()) throw BadReply{where + " is not an object"};
            const std::int32_t id = RequireWhole(e, reply::Id, where);
            if (id != 0 && Find_Master(id) == nullptr)
                throw BadReply{where + ": quest " + std::to_string(id) + " is not in the master list"};
            // Unlike ApplyFromMaster, this edits the slot in place: only dates, count and id
            // change, while the condition, target and reward stay. An id of 0 is written as well,
            // which stops the slot from raising the alarm in isAlarmed.
            Quest_Info& q = Received_Quests[i];
            q.Cleared_Date = DateOrMin(e, reply::Cleared_Date, where);
            q.Receive_Date = DateOrMin(e, reply::Date, where);
            q.Current_Count = CountOrZero(e, reply::Value, where);
            q.ID = id;
        }
        auto info = doc.find(reply::User_Info);
        if (info == doc.end()) throw BadReply{"the reply has no User_Info"};
        if (!info->is_object()) throw BadReply{"User_Info is not an object"};
        gold = RequireWhole(*info, reply::UserGold, "User_Info");
        userInfoText = info->dump();
    } catch (const BadReply& bad) {
        return Refuse(kHandler, bad.what);
    }
    engine().log().Info(userInfoText);
    // From here on the reply counts as accepted. Gold and quests are stored before the hooks run,
    // so the panel, alarm and gold displays can read the new values.
    user->User_Gold(gold);
    user->Receive_Quests(std::move(Received_Quests));
    Received_Quests.clear();
    if (Hooks.Refresh_Quest_Panel) Hooks.Refresh_Quest_Panel();
    if (Hooks.Force_Refresh_Alarm) Hooks.Force_Refresh_Alarm();
    if (Hooks.Refresh_Gold) Hooks.Refresh_Gold();
    if (Hooks.Play_QuestClear) Hooks.Play_QuestClear();
    return true;
}

bool QuestManager::Execute_Game_Clear(std::string_view Result) {
    constexpr std::string_view kHandler = "Execute_Game_Clear";
    User_Info* user = User();
    if (user == nullptr) return Refuse(kHandler, "there is no user record");
    std::int32_t gold = 0;
    std::vector<std::pair<int, std::int32_t>> topScores;
    try {
        const json doc = ParseObject(Result);
        const json& quests = RequireArray(doc, reply::Quests);
        gold = RequireWhole(doc, reply::UserGold, "the reply");
        // Scores are collected first and stored later, so a bad score for theme 4 cannot leave
        // theme 1 already changed. Themes that are missing, null or empty are skipped and keep
        // their old score.
        for (int n = 1; n <= 4; ++n) {
            const std::string key = common::ThemeScoreKey(n);
            auto it = doc.find(key);
            if (it == doc.end() || it->is_null()) continue;
            if (it->is_string() && it->get_ref<const std::string&>().empty()) continue;
            const auto score = ReadWhole(*it);
            if (!score) throw BadReply{key + " is not a whole number"};
            topScores.emplace_back(n, *score);
        }
        Received_Quests = user->Receive_Quests();
        ApplyFromMaster(*this, Received_Quests, quests, false, 0);
    } catch (const BadReply& bad) {
        return Refuse(kHandler, bad.what);
    }
    // Makes room before the scores are written by index. The list is grown only if the reply has a
    // score and is never shortened here.
    if (!topScores.empty() && user->Theme_Top_Score().size() < static_cast<std::size_t>(User_Info::kTopScoreEntries))
        user->Theme_Top_Score().resize(User_Info::kTopScoreEntries);
    // The theme number is the index: a score of 1500 for theme 2 goes to entry 2, and entry 0 is
    // not written.
    for (const auto& [theme, score] : topScores) user->Theme_Top_Score()[static_cast<std::size_t>(theme)] = score;
    user->User_Gold(gold);
    if (Hooks.Refresh_Gold) Hooks.Refresh_Gold();
    user->Receive_Quests(std::move(Received_Quests));
    Received_Quests.clear();
    // Both ad hooks must be set, and the full ad is shown only when the check returns true. The
    // new gold and quests are already stored at this point.
    if (Hooks.Check_Regular_Ad && Hooks.Check_Regular_Ad() && Hooks.Show_Full_Ads) Hooks.Show_Full_Ads();
    if (Hooks.Refresh_Quest_Panel) Hooks.Refresh_Quest_Panel();
    return true;
}

bool QuestManager::Refresh_WQuest_List(std::string_view Result) {
    constexpr std::string_view kHandler = "Refresh_WQuest_List";
    User_Info* user = User();
    if (user == nullptr) return Refuse(kHandler, "there is no user record");
    std::vector<std::string> applied;
    try {
        const json doc = ParseObject(Result);
        const json& quests = RequireArray(doc, reply::Quests);
        Received_Quests = user->Receive_wquests();
        // Weekly slots may grow here, up to kMaxWeeklySlots. A shorter reply does not shrink the
        // list, so slots beyond its entries remain.
        ApplyFromMaster(*this, Received_Quests, quests, true, kMaxWeeklySlots);
        // A second pass over entries that ApplyFromMaster has already checked; it keeps the text
        // of those with an id, to be logged once the reply is accepted.
        for (const auto& e : quests) {
            if (RequireWhole(e, reply::Id, "quest entry") != 0) applied.push_back(e.dump());
        }
    } catch (const BadReply& bad) {
        return Refuse(kHandler, bad.what);
    }
    for (const auto& line : applied) engine().log().Info(line);
    user->Receive_wquests(std::move(Received_Quests));
    Received_Quests.clear();
    if (Hooks.Refresh_Quest_Panel) Hooks.Refresh_Quest_Panel();
    return true;
}

}  // namespace game
