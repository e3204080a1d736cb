// The shared protocol table, the form reader and the quest progress bounds, without a server.
#include <gtest/gtest.h>

#include <set>

#include "common/Protocol.h"
#include "server/Form.h"
#include "server/rules/QuestRules.h"

namespace {

using common::Protocol;

// Looks the command up without a null check, so `p` must have an entry in the table; the loop
// below asserts that first.
std::vector<std::string> FieldNames(Protocol p) {
    std::vector<std::string> out;
    for (const auto& f : common::FindCommand(p)->fields) out.emplace_back(f.name);
    return out;
}

// Pins the table that client and server share: a changed path, or a field renamed, added or moved,
// fails here.
TEST(ProtocolTable, PathsAndFieldOrder) {
    struct Case {
        Protocol p;
        const char* path;
        std::vector<std::string> fields;
    };
    const std::vector<Case> cases = {
        {Protocol::User_Data, "datas/zb_userdata.aspx", {"User_Code", "Auth_Type"}},
        {Protocol::Quest_Get, "ZB_User/Test_Get", {"User_Code", "In_id", "isAd", "pid"}},
        {Protocol::Quest_Set, "ZB_User/Refresh_Quest", {"User_Code", "Quest_Info"}},
        {Protocol::Quest_Clear, "ZB_User/Quest_Clear", {"User_Code", "In_ids"}},
        {Protocol::Auth_Change, "ZB_User/Change_Auth", {"Auth_Type", "User_Code", "User_Mail", "Unique_Code"}},
        {Protocol::Quest_List, "ZB_User/User_QList", {"User_Code"}},
        {Protocol::Box_Open, "ZB_User/Box_Open", {"User_Code"}},
        {Protocol::Buy_Box, "ZB_User/Box_Opens", {"User_Code"}},
        {Protocol::Game_Clear,
         "ZB_User/Game_End",
         {"User_Code", "Quest_Info", "Gold", "Score", "Theme", "Auth_Type", "Nick", "Id", "Char_Id"}},
        {Protocol::Gold_Cheat, "ZB_User/Gold_Up", {"User_Code"}},
        {Protocol::Get_Ranking, "ZB_User/GetRanking", {"User_Code", "Theme", "Auth_Type", "nickname", "Id"}},
        {Protocol::Set_Nick, "ZB_User/Set_Nick", {"User_Code", "Request_Nick"}},
        {Protocol::Friends_Ranking,
         "ZB_User/Friends_Ranking",
         {"User_Code", "Theme", "data", "Auth_Type", "nickname", "Id"}},
        {Protocol::Gold_Buff, "ZB_User/Gold_Buff", {"User_Code"}},
        {Protocol::WQuest_List, "ZB_User/User_WQList", {"User_Code"}},
        {Protocol::L_Bonus, "ZB_User/L_Bonus", {"User_Code"}},
        {Protocol::Conn_Test, "ZB_User/Conn_Test", {"User_Code", "pid"}},
    };
    // The loop only checks the commands listed above, so the equal count is what catches one added
    // to the table without a row here.
    EXPECT_EQ(common::Commands().size(), cases.size());
    for (const auto& c : cases) {
        const auto* cmd = common::FindCommand(c.p);
        ASSERT_NE(cmd, nullptr) << c.path;
        EXPECT_EQ(cmd->path, c.path);
        // Vectors compare element by element, so the order of the fields matters as well as their
        // names.
        EXPECT_EQ(FieldNames(c.p), c.fields) << c.path;
        // Compares pointers: the path must lead to the very same table entry, with or without a
        // leading slash.
        EXPECT_EQ(common::FindCommandByPath(c.path), cmd);
        EXPECT_EQ(common::FindCommandByPath(std::string("/") + c.path), cmd);
        EXPECT_EQ(common::FindProtocol(cmd->name), c.p);
    }
    // Null stands for no command, and an unknown or empty path gives a null pointer rather than
    // some default entry.
    EXPECT_EQ(common::FindCommand(Protocol::Null), nullptr);
    EXPECT_EQ(common::FindCommandByPath("ZB_User/Nope"), nullptr);
    EXPECT_EQ(common::FindCommandByPath(""), nullptr);
}

TEST(ProtocolTable, NamesValuesAndLoadingIndicator) {
    // The numeric values are pinned as well, so inserting an enumerator before these two would
    // show up here.
    EXPECT_EQ(static_cast<int>(Protocol::Get_Ranking), 12);
    EXPECT_EQ(static_cast<int>(Protocol::L_Bonus), 20);
    EXPECT_EQ(common::FindProtocol("Null"), Protocol::Null);
    EXPECT_EQ(common::FindProtocol("game_clear"), Protocol::Null);  // exact names only
    EXPECT_EQ(common::ProtocolName(Protocol::Game_Clear), "Game_Clear");
    // A number outside the enum falls back to the name "Null".
    EXPECT_EQ(common::ProtocolName(static_cast<Protocol>(99)), "Null");
    // Comparing whole sets catches both a command that lost the flag and one that gained it.
    std::set<Protocol> loading;
    for (const auto& c : common::Commands())
        if (c.showsLoading) loading.insert(c.id);
    const std::set<Protocol> expected = {Protocol::Quest_Set,   Protocol::Quest_Clear,     Protocol::Auth_Change,
                                         Protocol::Quest_List,  Protocol::Box_Open,        Protocol::Buy_Box,
                                         Protocol::Get_Ranking, Protocol::Friends_Ranking, Protocol::Gold_Buff,
                                         Protocol::WQuest_List, Protocol::L_Bonus};
    EXPECT_EQ(loading, expected);
    // Index 3 is `pid`, by the field order checked in the test above. Its constant 1 is why a
    // Quest_Get with pid=2 is refused further down.
    EXPECT_EQ(common::FindCommand(Protocol::Quest_Get)->fields[3].constant, 1);
    EXPECT_EQ(common::FindCommand(Protocol::Conn_Test)->fields[1].constant, 3);
    EXPECT_EQ(common::ThemeScoreKey(3), "3TScore");
    EXPECT_EQ(common::ThemeRankAttribute(2), "Theme_2Rank");
    EXPECT_EQ(common::QuestSlotAttribute(1), "Quest1");
}

TEST(ProtocolTable, RejectionMarkers) {
    // Whitespace around the marker is ignored, but other text in front of it means the reply is
    // not a rejection.
    EXPECT_TRUE(common::IsRejectedReply("  #HERDHOP-REJECTED#\n"));
    EXPECT_FALSE(common::IsRejectedReply("x#HERDHOP-REJECTED#"));
    // This check is looser and finds a marker anywhere in the text, even inside a JSON value.
    EXPECT_TRUE(common::ContainsRejectionMarker(R"({"Rejected":"#HERDHOP-REJECT-TAMPERED#"})"));
    EXPECT_TRUE(common::ContainsRejectionMarker(std::string("a") + std::string(common::kBadRequestMarker)));
    // The bare "#HERDHOP" beginning is not enough, so a nickname holding it does not turn a good
    // reply into a rejection.
    EXPECT_FALSE(common::ContainsRejectionMarker(R"({"UserGold":300,"Nick":"#HERDHOP"})"));
    EXPECT_EQ(common::RejectionMarkers().size(), 3u);
}

TEST(FormReader, ParsesAndDecodes) {
    // %2F becomes a slash, "+" a space and %C3%A9 the two UTF-8 bytes of one letter. A field with
    // an empty value still counts, hence three fields.
    const auto f = server::Form::Parse("User_Code=dev%2F1&Request_Nick=a+b%C3%A9&empty=");
    ASSERT_EQ(f.Fields().size(), 3u);
    EXPECT_EQ(f.Text("User_Code"), "dev/1");
    EXPECT_EQ(f.Text("Request_Nick"), "a b\xC3\xA9");
    EXPECT_EQ(f.Text("empty"), "");
    EXPECT_TRUE(server::Form::Parse("").Fields().empty());
    server::Form g;
    // The value holds the separators "&" and "=", so it survives the round trip only if Encode
    // escapes them; otherwise Parse would split it into more fields.
    g.Add("k", "a b&c=d/\xC3\xA9");
    EXPECT_EQ(server::Form::Parse(g.Encode()).Text("k"), "a b&c=d/\xC3\xA9");
}

TEST(FormReader, RefusesMalformedBodies) {
    // In order: no "=", an empty pair, an empty name, a cut-off escape, non-hex digits, a UTF-8
    // lead byte without its continuation byte, a byte that UTF-8 never uses, and a trailing "&"
    // that leaves an empty pair.
    for (const char* body : {"a", "a=1&&b=2", "=1", "a=%4", "a=%zz", "a=%C3%28", "%FF=1", "a=1&"}) {
        EXPECT_THROW(server::Form::Parse(body), server::BadRequest) << body;
    }
}

// Parse only handles the syntax, while CheckFields compares names, number format and constants
// with the command's table entry.
TEST(FormReader, ChecksFieldsAgainstTheCommand) {
    const auto& cmd = *common::FindCommand(Protocol::Quest_Get);
    struct Case {
        const char* body;
        const char* field;  // nullptr: accepted
    };
    // Each refused body has a single fault, so the field named in the exception is unambiguous:
    // one missing, a wrong constant, numbers that are not plain integers or do not fit, an unknown
    // name and a repeated one.
    const std::vector<Case> cases = {
        {"User_Code=u&In_id=0&isAd=1&pid=1", nullptr},
        {"pid=1&isAd=1&In_id=2&User_Code=u", nullptr},  // any order
        {"User_Code=u&In_id=0&isAd=1", "pid"},
        {"User_Code=u&In_id=0&isAd=1&pid=2", "pid"},
        {"User_Code=u&In_id=x&isAd=1&pid=1", "In_id"},
        {"User_Code=u&In_id=1.5&isAd=1&pid=1", "In_id"},
        {"User_Code=u&In_id=+1&isAd=1&pid=1", "In_id"},
        {"User_Code=u&In_id=99999999999&isAd=1&pid=1", "In_id"},
        {"User_Code=u&In_id=0&isAd=1&pid=1&extra=1", "extra"},
        {"User_Code=u&User_Code=v&In_id=0&isAd=1&pid=1", "User_Code"},
    };
    for (const auto& c : cases) {
        // Parsed outside the try block: these bodies are well formed, even the one that repeats
        // User_Code, and must be refused only by the field check.
        const auto form = server::Form::Parse(c.body);
        if (!c.field) {
            EXPECT_NO_THROW(form.CheckFields(cmd)) << c.body;
            continue;
        }
        // A plain EXPECT_THROW could not look at which field the exception names.
        try {
            form.CheckFields(cmd);
            ADD_FAILURE() << "accepted " << c.body;
        } catch (const server::BadRequest& e) {
            EXPECT_EQ(e.field(), c.field) << c.body;
        }
    }
}

TEST(QuestBounds, ProgressAllowedByKind) {
    using A = common::Quest_Action;
    server::Settings s;  // allowance 200 events + 3 a metre
    // The fifth value is the quest's target. The last is 0 for a quest that adds up over runs and
    // 1 for one that must be met in a single run.
    const common::QuestDef distAcc{1, "", "", A::Distance_Check, 500, 0, 100, 0};
    const common::QuestDef distSingle{2, "", "", A::Distance_Check, 300, 2, 80, 1};
    const common::QuestDef hits{3, "", "", A::NPC_Hit, 10, 0, 50, 0};
    const common::QuestDef hitsSingle{4, "", "", A::NPC_Hit_Theme, 30, 1, 70, 1};
    const common::QuestDef coins{5, "", "", A::Get_Coin, 20, common::kTargetCoin, 60, 0};
    struct Case {
        const common::QuestDef* q;
        // `stored` is the count before the run and `reported` the one the client claims after it;
        // `score` is the run's length in metres and `gold` what it earned.
        long long stored, reported, score, gold;
        bool allowed;
    };
    // Most limits are tested in pairs, the highest value allowed and one more. A stored 100 plus a
    // 250 m run allows 350 but not 351; five hits and a 10 m run allow 5 + 200 + 30 = 235 but not
    // 236; 40 gold allows 240 coins but not 241.
    const std::vector<Case> cases = {
        {&distAcc, 100, 350, 250, 0, true},      // adds the run's distance
        {&distAcc, 100, 351, 250, 0, false},     // more than the run covered
        {&distAcc, 100, 99, 250, 0, false},      // backwards
        {&distSingle, 0, 400, 400, 0, true},     // takes the run's distance
        {&distSingle, 350, 120, 120, 0, true},   // a later shorter run replaces it
        {&distSingle, 0, 401, 400, 0, false},
        {&hits, 5, 5 + 200 + 3 * 10, 10, 0, true},
        {&hits, 5, 5 + 200 + 3 * 10 + 1, 10, 0, false},
        {&hits, 5, 4, 10, 0, false},
        {&hits, 0, -1, 10, 0, false},
        {&hitsSingle, 12, 0, 10, 0, true},       // single-run reset below the target
        {&hitsSingle, 31, 0, 10, 0, false},      // a reached single-run quest keeps its count
        {&coins, 0, 200 + 40, 0, 40, true},      // coin pickups bounded by the run's gold
        {&coins, 0, 200 + 41, 0, 40, false},
    };
    // The message repeats the inputs, because the cases share this one line and a failure would
    // not show which of them it was.
    for (const auto& c : cases)
        EXPECT_EQ(server::ProgressAllowed(*c.q, c.stored, c.reported, {c.score, c.gold}, s), c.allowed)
            << "quest " << c.q->id << " " << c.stored << " -> " << c.reported << " (run " << c.score << " m, "
            << c.gold << " gold)";
    // A 100 m run may bring 50 + 5 * 100 = 550 gold, and with the flag set twice that, 1100.
    EXPECT_EQ(server::MaxRunGold(100, false, s), 50 + 5 * 100);
    EXPECT_EQ(server::MaxRunGold(100, true, s), 2 * (50 + 5 * 100));
}

TEST(QuestBounds, ProgressTextShape) {
    // Numbers may arrive as JSON numbers or as text, so "3" and 0 are both accepted as an Id.
    const auto q = server::ParseQuestProgress(
        R"({"Quests":[{"I_id":0,"Id":"3","Value":"7","Date":"x","Cleared_Date":"y"},{"I_id":0,"Id":0,"Value":0}]})", 3,
        "Quest_Info");
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].questId, 3);
    EXPECT_EQ(q[0].value, 7);
    // The slot comes from the position in the array: both entries carry I_id 0, yet the second is
    // slot 1. Its Id of 0 does not remove it from the result.
    EXPECT_EQ(q[1].slot, 1);
    // Covers a missing or wrongly typed list, entries that are not objects, a non-numeric Id, a
    // missing or fractional Value and a Date that is not text. The last text has four entries, one
    // more than the 3 passed to the parser.
    for (const char* bad : {"", "[]", R"({"Quests":{}})", R"({"Quests":[1]})", R"({"Quests":[{"Id":"x","Value":1}]})",
                            R"({"Quests":[{"Id":1}]})", R"({"Quests":[{"Id":1,"Value":1.5}]})",
                            R"({"Quests":[{"Id":1,"Value":1,"Date":3}]})",
                            R"({"Quests":[{"Id":1,"Value":1},{"Id":1,"Value":1},{"Id":1,"Value":1},{"Id":1,"Value":1}]})"})
        EXPECT_THROW(server::ParseQuestProgress(bad, 3, "Quest_Info"), server::BadRequest) << bad;
}

}  // namespace
