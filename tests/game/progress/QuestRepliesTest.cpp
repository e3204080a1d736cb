// The server's quest replies applied to the user record, and every kind of reply that cannot be
// applied: the record stays as it was, one error line, false for the caller's forced-quit popup.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/game/progress/QuestFixture.h"

using gametest::QuestFixture;
using json = nlohmann::json;

namespace {

// This is how the minimum date-time is written, the value a date has before it is set.
const char* kMin = "0001-01-01 00:00:00";

// The parse result is dereferenced without a check, so pass only valid date texts.
common::DateTime At(const char* text) { return *common::ParseDateTime(text); }

// Id and value are taken as json so that a test can send them as numbers, texts or something
// unusable.
json Entry(json id, json value, const char* date = "2024-05-01 09:00:00", const char* cleared = "0001-01-01 00:00:00",
           int slot = 0) {
    // The slot number is 0 unless a test sets it, and entries still reach the second and third
    // slots: what decides is the place in the array, not I_id.
    return json{{"Id", id}, {"I_id", slot}, {"Value", value}, {"Date", date}, {"Cleared_Date", cleared}};
}

class Replies : public ::testing::Test, public QuestFixture {
protected:
    // Fills three daily slots and gives gold, best distances and refresh time values that a reply
    // would visibly change. The log is cleared last, so error counts cover only what the test
    // does.
    void SetUp() override {
        std::vector<game::Quest_Info> daily = {Slot(8, 5), Slot(9, 2), Slot(20, 40)};
        daily[0].Receive_Date = At("2024-04-30 08:00:00");
        user.Receive_Quests(daily);
        user.User_Gold(1000);
        user.Theme_Top_Score({0, 10, 20, 30, 40});
        user.Refreshed_Time(At("2024-04-30 12:00:00"));
        engine.log().Clear();
    }

    // Everything a reply may change.
    std::string Snapshot() const {
        json s;
        // The progress text gives id, count and dates of the daily slots. The loop below adds the
        // fields it leaves out and takes in the weekly list too.
        s["daily"] = json::parse(manager->Show_Quest_Info());
        for (const auto& list : {user.Receive_Quests(), user.Receive_wquests()}) {
            json fields = json::array();
            for (const auto& q : list)
                fields.push_back({q.ID.get(), static_cast<int>(q.Condition), q.TargetId.get(), q.TargetCount.get(),
                                  q.Reward_Gold.get(), q.Q_Type.get(), q.Name, q.I_Id.get()});
            // Pushing to a key that does not exist yet turns it into an array, so it needs no
            // setup.
            s["fields"].push_back(fields);
        }
        s["gold"] = user.User_Gold();
        s["refreshed"] = common::FormatDateTime(user.Refreshed_Time());
        for (const auto& t : user.Theme_Top_Score()) s["top"].push_back(t.get());
        return s.dump();
    }
    // Sums over all hooks, so a result of 0 shows that not one of them ran.
    int HookCalls() const {
        int n = 0;
        for (const auto& [name, count] : calls) n += count;
        return n;
    }
};

}  // namespace

// ---- quest list ------------------------------------------------------------------------------------

TEST_F(Replies, AQuestListTakesMasterCopiesAndLeavesIdZeroSlotsAlone) {
    // The third entry sends its id and value as texts, which must read the same as numbers. The
    // middle one has id 0, which in this reply means leave the slot alone.
    const json reply = {{"Quests", {Entry(23, 1, "2024-05-01 09:00:00", kMin, 0), Entry(0, 0, kMin, kMin, 1),
                                    Entry("27", "2", "2024-05-01 09:30:00", "2024-04-30 22:00:00", 2)}},
                        {"Next_Time", "2024-05-01 13:00:00"}};
    ASSERT_TRUE(manager->Refresh_Quest_List(reply.dump()));
    const auto& q = user.Receive_Quests();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].ID, 23);
    // The reply carries only id, count and dates. Condition, name, target and reward come from the
    // master quest with id 23.
    EXPECT_EQ(q[0].Condition, game::Quest_Action::Get_Fever);
    EXPECT_EQ(q[0].Name, "Fever Fan");
    EXPECT_EQ(q[0].TargetCount, 3);
    EXPECT_EQ(q[0].Reward_Gold, 90);
    EXPECT_EQ(q[0].Current_Count, 1);
    EXPECT_EQ(q[0].Receive_Date, At("2024-05-01 09:00:00"));
    EXPECT_EQ(q[1].ID, 9);  // untouched
    EXPECT_EQ(q[1].Current_Count, 2);
    EXPECT_EQ(q[2].ID, 27);
    EXPECT_EQ(q[2].Current_Count, 2);
    EXPECT_EQ(q[2].Cleared_Date, At("2024-04-30 22:00:00"));
    // Next_Time replaces the stored refresh time.
    EXPECT_EQ(user.Refreshed_Time(), At("2024-05-01 13:00:00"));
    EXPECT_EQ(calls["Refresh_Quest_Panel"], 1);
    EXPECT_EQ(Errors(), 0);
}

TEST_F(Replies, AnEmptyOrAbsentNextTimeKeepsTheRefreshTime) {
    const auto before = user.Refreshed_Time();
    // An empty text and a missing key are both accepted and leave the time alone.
    ASSERT_TRUE(manager->Refresh_Quest_List(json{{"Quests", json::array()}, {"Next_Time", ""}}.dump()));
    ASSERT_TRUE(manager->Refresh_Quest_List(json{{"Quests", json::array()}}.dump()));
    EXPECT_EQ(user.Refreshed_Time(), before);
    // The panel is refreshed after each applied reply, even though neither of them held a quest.
    EXPECT_EQ(calls["Refresh_Quest_Panel"], 2);
}

// ---- quest clear -----------------------------------------------------------------------------------

TEST_F(Replies, AQuestClearUpdatesSlotsInPlaceAndPaysTheGold) {
    // Unlike in the quest list reply, id 0 is applied here: it empties the slot and stores the
    // cleared date.
    const json reply = {
        {"Quests", {Entry(0, 0, "2024-05-01 09:00:00", "2024-05-01 10:00:00", 0), Entry(9, 2), Entry(20, 41)}},
        {"User_Info", {{"UserGold", 1060}}}};
    // Quest 8 needs 30 landings, so this makes it wait to be cleared, and the alarm has something
    // to drop.
    user.Receive_Quests()[0].Current_Count = 30;
    ASSERT_TRUE(manager->isAlarmed());
    ASSERT_TRUE(manager->Execute_Quest_Clear(reply.dump()));
    const auto& q = user.Receive_Quests();
    EXPECT_EQ(q[0].ID, 0);                                  // the slot is empty now
    EXPECT_EQ(q[0].Condition, game::Quest_Action::NPC_Hit);  // its other fields stay
    EXPECT_EQ(q[0].TargetCount, 30);
    EXPECT_EQ(q[0].Current_Count, 0);
    EXPECT_EQ(q[0].Cleared_Date, At("2024-05-01 10:00:00"));
    EXPECT_EQ(q[2].Current_Count, 41);
    EXPECT_FALSE(manager->isAlarmed());
    // The reply gives the new total, not the amount won: 1000 plus the reward of 60 for quest 8.
    EXPECT_EQ(user.User_Gold(), 1060);
    EXPECT_TRUE(HasLine(R"({"UserGold":1060})"));
    // Comparing the whole map also proves that no other hook ran, in particular neither of the ad
    // hooks.
    EXPECT_EQ(calls, (std::map<std::string, int>{
                         {"Refresh_Quest_Panel", 1}, {"Force_Refresh_Alarm", 1}, {"Refresh_Gold", 1}, {"Play_QuestClear", 1}}));
}

// ---- run result ------------------------------------------------------------------------------------

TEST_F(Replies, ARunResultSetsGoldQuestsAndOnlyTheBestDistancesItCarries) {
    // Id 0 leaves its slot alone in this reply, so the second slot keeps its 2. The digit in front
    // of TScore is the theme: theme 2 goes from 20 to 860, an empty text leaves theme 3 at 30, and
    // the value for theme 0 is ignored.
    const json reply = {{"Quests", {Entry(8, 12), Entry(0, 0), Entry(20, 55)}},
                        {"UserGold", 1234},
                        {"2TScore", 860},
                        {"3TScore", ""},
                        {"0TScore", 999}};
    ASSERT_TRUE(manager->Execute_Game_Clear(reply.dump()));
    EXPECT_EQ(user.User_Gold(), 1234);
    std::vector<int> top;
    for (const auto& t : user.Theme_Top_Score()) top.push_back(t);
    EXPECT_EQ(top, (std::vector<int>{0, 10, 860, 30, 40}));
    EXPECT_EQ(SlotCount(0), 12);
    EXPECT_EQ(SlotCount(1), 2);
    EXPECT_EQ(SlotCount(2), 55);
    EXPECT_EQ(calls["Refresh_Gold"], 1);
    EXPECT_EQ(calls["Refresh_Quest_Panel"], 1);
    // The manager asks once whether an ad is due. The fixture answers no by default, so no full ad
    // follows.
    EXPECT_EQ(calls["Check_Regular_Ad"], 1);
    EXPECT_EQ(calls["Show_Full_Ads"], 0);
}

TEST_F(Replies, ARunResultShowsAFullAdWhenTheRegularAdIsDue) {
    regularAdDue = true;
    // Gold and distance come as texts here and are still read as numbers. Gold falls from 1000 to
    // 5, which shows that it is set and not added.
    ASSERT_TRUE(manager->Execute_Game_Clear(json{{"Quests", json::array()}, {"UserGold", "5"}, {"1TScore", "77"}}.dump()));
    EXPECT_EQ(calls["Show_Full_Ads"], 1);
    EXPECT_EQ(user.User_Gold(), 5);
    EXPECT_EQ(user.Top_Score_Of(1), 77);
}

TEST_F(Replies, ARunResultBeforeAnyTopScoresCreatesTheArray) {
    user.Theme_Top_Score({});
    ASSERT_TRUE(manager->Execute_Game_Clear(json{{"Quests", json::array()}, {"UserGold", 1}, {"4TScore", 12}}.dump()));
    // The array gets five places, indexed by theme from 0 to 4, and those the reply does not
    // mention read 0.
    ASSERT_EQ(user.Theme_Top_Score().size(), 5u);
    EXPECT_EQ(user.Top_Score_Of(4), 12);
    EXPECT_EQ(user.Top_Score_Of(0), 0);
}

// ---- weekly list -----------------------------------------------------------------------------------

TEST_F(Replies, TheWeeklyListTakesTheRepliesSlotsAndLogsEachAppliedEntry) {
    ASSERT_TRUE(user.Receive_wquests().empty());
    const json reply = {{"Quests", {Entry(15, 4), Entry(0, 0)}}};
    ASSERT_TRUE(manager->Refresh_WQuest_List(reply.dump()));
    // The weekly list takes its length from the reply, so an entry with id 0 still makes a slot,
    // an empty one.
    ASSERT_EQ(user.Receive_wquests().size(), 2u);
    EXPECT_EQ(user.Receive_wquests()[0].ID, 15);
    EXPECT_EQ(user.Receive_wquests()[0].Current_Count, 4);
    EXPECT_EQ(user.Receive_wquests()[1].ID, 0);
    EXPECT_TRUE(HasLine(reply["Quests"][0].dump()));
    // The entry with id 0 is not logged, so the log names only quests that were really taken over.
    EXPECT_EQ(Count("\"Id\":0"), 0);
    EXPECT_EQ(SlotCount(0), 5);  // the daily list is not touched
    json tooMany = {{"Quests", json::array()}};
    // The loop runs up to and including the limit, which makes one entry too many. The reply is
    // refused and the two slots from before remain.
    for (std::size_t i = 0; i <= game::QuestManager::kMaxWeeklySlots; ++i) tooMany["Quests"].push_back(Entry(0, 0));
    EXPECT_FALSE(manager->Refresh_WQuest_List(tooMany.dump()));
    EXPECT_EQ(user.Receive_wquests().size(), 2u);
}

// ---- replies that cannot be applied ----------------------------------------------------------------

TEST_F(Replies, UnreadableRepliesLeaveTheRecordAsItWas) {
    // Each handler is one bit, so a case can name several of them: List | Clear | Game is 7, and
    // All is 15.
    enum Handler { List = 1, Clear = 2, Game = 4, Weekly = 8, All = 15 };
    // The count 6 differs from the 5 in the first slot, so an entry written before a later one
    // fails would show up in the snapshot.
    const json ok = Entry(8, 6);
    const json info = {{"UserGold", 50}};
    // Builds a reply that has what all four handlers need. The extra object then replaces
    // top-level keys, so a case differs from a good reply in just the point it names.
    auto with = [&](json quests, json extra = json::object()) {
        json r = {{"Quests", std::move(quests)}, {"User_Info", info}, {"UserGold", 50}};
        r.update(extra);
        return r.dump();
    };
    // Works on a copy, so the good entry stays intact for the other cases.
    auto entryWithout = [&](const char* key) {
        json e = ok;
        e.erase(key);
        return e;
    };
    auto entryWith = [&](const char* key, json v) {
        json e = ok;
        e[key] = std::move(v);
        return e;
    };
    struct Case {
        const char* what;
        std::string reply;
        int handlers;
    };
    // Cases that put a good entry before a bad one show that the whole reply is checked before
    // anything is written. The id 4294967304 is 2^32 + 8: cut to 32 bits it would become 8, a
    // quest that exists, so the range must be checked first. Four entries are too many for the
    // three daily slots, but the weekly list takes its size from the reply and is left out of that
    // case.
    const Case cases[] = {
        {"empty text", "", All},
        {"not JSON", "<user_data/>", All},
        {"cut JSON", R"({"Quests":[{"Id":8,)", All},
        {"an array, not an object", "[1,2,3]", All},
        {"a bare number", "42", All},
        {"no Quests", json{{"User_Info", info}, {"UserGold", 50}}.dump(), All},
        {"Quests not an array", with(json::object()), All},
        {"Quests a text", with("1,2,3"), All},
        {"an entry that is not an object", with({ok, 5}), All},
        {"an entry without Id", with({entryWithout("Id")}), All},
        {"Id not a number", with({entryWith("Id", "eight")}), All},
        {"Id a fraction", with({entryWith("Id", 8.5)}), All},
        {"Id beyond 32 bits", with({entryWith("Id", 4294967304LL)}), All},
        {"Id true", with({entryWith("Id", true)}), All},
        {"a quest id not in the master list", with({ok, Entry(555, 0)}), All},
        {"Value not a number", with({entryWith("Value", "lots")}), All},
        {"Date not a date", with({entryWith("Date", "yesterday")}), All},
        {"Date a number", with({entryWith("Date", 20240501)}), All},
        {"Cleared_Date impossible", with({entryWith("Cleared_Date", "2023-02-29 10:00:00")}), All},
        {"more entries than slots", with({ok, ok, ok, ok}), List | Clear | Game},
        {"Next_Time not a date", with({ok}, {{"Next_Time", "soon"}}), List},
        {"Next_Time a number", with({ok}, {{"Next_Time", 13}}), List},
        {"no User_Info", json{{"Quests", {ok}}}.dump(), Clear},
        {"User_Info not an object", with({ok}, {{"User_Info", 50}}), Clear},
        {"User_Info without UserGold", with({ok}, {{"User_Info", json::object()}}), Clear},
        {"UserGold not a number", with({ok}, {{"User_Info", {{"UserGold", "rich"}}}, {"UserGold", "rich"}}),
         Clear | Game},
        {"no UserGold", json{{"Quests", {ok}}}.dump(), Game},
        {"a best distance that is not a number", with({ok}, {{"2TScore", "far"}}), Game},
        {"a best distance that is a fraction", with({ok}, {{"3TScore", 12.5}}), Game},
    };
    struct Named {
        Handler handler;
        const char* name;
        // A pointer to member lets one loop run all four handlers, since they share the same
        // signature.
        bool (game::QuestManager::*apply)(std::string_view);
    };
    const Named handlers[] = {{List, "Refresh_Quest_List", &game::QuestManager::Refresh_Quest_List},
                              {Clear, "Execute_Quest_Clear", &game::QuestManager::Execute_Quest_Clear},
                              {Game, "Execute_Game_Clear", &game::QuestManager::Execute_Game_Clear},
                              {Weekly, "Refresh_WQuest_List", &game::QuestManager::Refresh_WQuest_List}};
    // Taken once is enough, because each refused reply has to leave the record exactly like this
    // for the next case.
    const std::string before = Snapshot();
    for (const auto& c : cases) {
        for (const auto& h : handlers) {
            // Skips handlers that do not read the broken part and would therefore accept the
            // reply.
            if ((c.handlers & h.handler) == 0) continue;
            // Log and hook counts start afresh for each pair, so the exact counts below belong to
            // this one call.
            engine.log().Clear();
            calls.clear();
            EXPECT_FALSE((manager->*h.apply)(c.reply)) << h.name << ": " << c.what;
            EXPECT_EQ(Snapshot(), before) << h.name << ": " << c.what;
            EXPECT_EQ(Errors(), 1) << h.name << ": " << c.what;
            // The single error line has to name the handler that refused the reply.
            EXPECT_EQ(Count(h.name), 1) << h.name << ": " << c.what;
            EXPECT_EQ(HookCalls(), 0) << h.name << ": " << c.what;
            // The manager's own list must be empty too, so that nothing from a refused reply is
            // left for the next one.
            EXPECT_TRUE(manager->Received_Quests.empty()) << h.name << ": " << c.what;
        }
    }
}

// A count or date that is missing, null or empty reads as the user-data load reads it: 0 and the
// minimum date-time. The reply is applied, not answered with the forced-quit popup.
TEST_F(Replies, MissingOrEmptyCountsAndDatesReadAsZeroAndTheMinimumDate) {
    enum Handler { List = 1, Clear = 2, Game = 4, Weekly = 8 };
    struct Case {
        const char* what;
        const char* key;
        json value;  // null json with erase = true: the key is left out
        bool erase;
    };
    const Case cases[] = {
        {"no Value", "Value", nullptr, true},         {"Value null", "Value", nullptr, false},
        {"Value empty", "Value", "", false},          {"no Date", "Date", nullptr, true},
        {"Date empty", "Date", "", false},            {"Date null", "Date", nullptr, false},
        {"no Cleared_Date", "Cleared_Date", nullptr, true}, {"Cleared_Date empty", "Cleared_Date", "", false},
    };
    struct Named {
        Handler handler;
        const char* name;
        bool (game::QuestManager::*apply)(std::string_view);
    };
    const Named handlers[] = {{List, "Refresh_Quest_List", &game::QuestManager::Refresh_Quest_List},
                              {Clear, "Execute_Quest_Clear", &game::QuestManager::Execute_Quest_Clear},
                              {Game, "Execute_Game_Clear", &game::QuestManager::Execute_Game_Clear},
                              {Weekly, "Refresh_WQuest_List", &game::QuestManager::Refresh_WQuest_List}};
    for (const auto& c : cases) {
        for (const auto& h : handlers) {
            // These replies are applied and change the record, so it is reset before each handler.
            // The reset also empties the log for the error count below.
            SetUp();
            // Count and both dates differ from their defaults, so a field that falls back to its
            // default can be told from one that was read.
            json entry = Entry(8, 6, "2024-05-01 09:00:00", "2024-05-01 10:00:00");
            if (c.erase) {
                entry.erase(c.key);
            } else {
                entry[c.key] = c.value;
            }
            // One reply serves all four handlers: the quest clear reads the gold inside User_Info,
            // the run result the one at the top level.
            const json reply = {{"Quests", {entry}}, {"User_Info", {{"UserGold", 50}}}, {"UserGold", 50}};
            EXPECT_TRUE((manager->*h.apply)(reply.dump())) << h.name << ": " << c.what;
            // The weekly handler writes to its own list, so the result has to be looked up there.
            const auto& list = h.handler == Weekly ? user.Receive_wquests() : user.Receive_Quests();
            ASSERT_FALSE(list.empty()) << h.name << ": " << c.what;
            const game::Quest_Info& q = list[0];
            EXPECT_EQ(q.ID, 8) << h.name << ": " << c.what;
            // Turned into a string because == on two char pointers would compare addresses, not
            // text.
            const std::string key = c.key;
            // Only the field named by the case falls back to its default; the other two must still
            // hold what the entry sent.
            EXPECT_EQ(q.Current_Count, key == "Value" ? 0 : 6) << h.name << ": " << c.what;
            EXPECT_EQ(q.Receive_Date, key == "Date" ? common::MinDateTime() : At("2024-05-01 09:00:00"))
                << h.name << ": " << c.what;
            EXPECT_EQ(q.Cleared_Date, key == "Cleared_Date" ? common::MinDateTime() : At("2024-05-01 10:00:00"))
                << h.name << ": " << c.what;
            EXPECT_EQ(Errors(), 0) << h.name << ": " << c.what;
        }
    }
}

TEST_F(Replies, WithoutAUserRecordEveryReplyIsRefused) {
    // Here the hook is set but returns null. The reply has what each of the four handlers needs,
    // so the missing record is the only reason to refuse it.
    manager->Hooks.User = [] { return static_cast<game::User_Info*>(nullptr); };
    const std::string reply = json{{"Quests", json::array()}, {"User_Info", {{"UserGold", 1}}}, {"UserGold", 1}}.dump();
    EXPECT_FALSE(manager->Refresh_Quest_List(reply));
    EXPECT_FALSE(manager->Execute_Quest_Clear(reply));
    EXPECT_FALSE(manager->Execute_Game_Clear(reply));
    EXPECT_FALSE(manager->Refresh_WQuest_List(reply));
    // One error line for each of the four refused replies; SetUp had emptied the log.
    EXPECT_EQ(Errors(), 4);
}

// ---- the progress text -----------------------------------------------------------------------------

TEST_F(Replies, TheProgressTextListsEverySlotInOrder) {
    // Sets a date in the middle slot only, so a date printed for the wrong slot would be noticed.
    user.Receive_Quests()[1].Cleared_Date = At("2024-04-29 23:59:59");
    // The text is compared exactly, so key order and quotes matter: I_id is a bare number, while
    // Id and Value are quoted. I_id is the slot's position, since these quests all hold slot
    // number 0 themselves. Dates that were not set are written as the minimum date, not left out.
    EXPECT_EQ(manager->Show_Quest_Info(),
              R"({"Quests":[)"
              R"({"I_id":0,"Id":"8","Value":"5","Date":"2024-04-30 08:00:00","Cleared_Date":"0001-01-01 00:00:00"},)"
              R"({"I_id":1,"Id":"9","Value":"2","Date":"0001-01-01 00:00:00","Cleared_Date":"2024-04-29 23:59:59"},)"
              R"({"I_id":2,"Id":"20","Value":"40","Date":"0001-01-01 00:00:00","Cleared_Date":"0001-01-01 00:00:00"}]})");
}
