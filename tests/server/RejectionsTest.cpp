// Tampered data and malformed requests: each gets a clear error reply and changes nothing stored.
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using common::Protocol;
using nlohmann::json;

// Each test starts from the same stored state: "player" holds three quest slots with known values
// and one finished run, and "someone-else" is a second account. The tests send a request that must
// be refused, then compare a full database snapshot taken before it with one taken after. The
// second account's rows are in that snapshot too, so a change that lands on the wrong account also
// shows.
class RejectionsTest : public ServerTest {
protected:
    // Login has to come before SetSlot, which only updates rows that already exist. Slot 2 is set
    // to 31, past its target of 30, because one case below needs a single-run quest that has
    // already been reached.
    void SetUp() override {
        ServerTest::SetUp();
        user_ = Login("player");
        SetSlot("player", 0, kHit10, 4);
        SetSlot("player", 1, kDistance500, 100);
        SetSlot("player", 2, kThemeHitSingle30, 31);
        GameEnd("player", QuestInfo({}), 10, 120, 1);
        Login("someone-else");
    }
    // Slots as stored above, with one changed.
    static std::string Progress(long long hit, long long dist, long long single, int id0 = kHit10) {
        // id0 replaces only the quest id of slot 0, so a case can name a quest that is not in the
        // tables (77) while the rest of the text stays valid.
        return QuestInfo({{id0, hit}, {kDistance500, dist}, {kThemeHitSingle30, single}});
    }
    // The reply to the first login, taken before the slots and the run are stored, so its quests
    // and gold are older than the state the tests start from.
    UserData user_;
};

TEST_F(RejectionsTest, TamperedRunResultsAreRejectedAndChangeNothing) {
    struct Case {
        const char* what;
        std::string questInfo;
        int gold, score, theme, charId;
        const char* reason;
    };
    // The most gold accepted for a score of 200: 50 + 5 * 200 = 1050. The first case claims 1051
    // and is refused; the run after the loop claims exactly 1050 and is taken.
    const int maxGold = 50 + 5 * 200;
    // Each case bends one value and keeps the others plausible, so the reason can only come from
    // that value. Distance is stored as 100, so a run of 200 can bring it to 300 and 301 is
    // refused. Landings are stored as 4, and a score of 10 leaves room for 200 + 3 * 10 = 230
    // more, so 235 is one too many.
    const std::vector<Case> cases = {
        {"gold beyond the run", Progress(4, 100, 31), maxGold + 1, 200, 1, 0, "gold_beyond_run"},
        {"negative gold", Progress(4, 100, 31), -1, 200, 1, 0, "gold_beyond_run"},
        {"negative distance", Progress(4, 100, 31), 0, -5, 1, 0, "score_beyond_run"},
        {"distance beyond a run", Progress(4, 100, 31), 0, 100001, 1, 0, "score_beyond_run"},
        {"theme 0", Progress(4, 100, 31), 0, 10, 0, 0, "unknown_theme"},
        {"theme 5", Progress(4, 100, 31), 0, 10, 5, 0, "unknown_theme"},
        {"unknown character", Progress(4, 100, 31), 0, 10, 1, 99, "unknown_character"},
        {"unknown quest", Progress(4, 100, 31, 77), 0, 10, 1, 0, "unknown_quest"},
        {"progress backwards", Progress(3, 100, 31), 0, 10, 1, 0, "quest_progress"},
        {"distance beyond the run", Progress(4, 100 + 201, 31), 0, 200, 1, 0, "quest_progress"},
        {"landings beyond the run", Progress(4 + 200 + 3 * 10 + 1, 110, 31), 0, 10, 1, 0, "quest_progress"},
        {"reached single-run quest reset", Progress(4, 100, 0), 0, 10, 1, 0, "quest_progress"},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, so a case that does change something fails alone and not in
        // all the cases after it.
        const auto before = Snapshot();
        const auto r = GameEnd("player", c.questInfo, c.gold, c.score, c.theme, c.charId);
        // This kind of refusal arrives with status 200, so only the body tells it from a success.
        // The reason is checked as well, since a refusal by a different rule would otherwise pass.
        EXPECT_TRUE(IsTampered(r)) << c.what << ": " << r.status << " " << r.body;
        EXPECT_EQ(r.Json().value("Reason", ""), c.reason) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
    // The same run within its bounds is stored.
    const auto ok = GameEnd("player", Progress(4 + 230, 300, 31), maxGold, 200, 1, 0);
    EXPECT_FALSE(IsTampered(ok)) << ok.body;
    // 310 is the balance before this run, with the 10 gold of the run in SetUp already in it.
    EXPECT_EQ(ok.Json().at("UserGold"), 310 + maxGold);
}

TEST_F(RejectionsTest, OtherImpossibleValuesAreRejected) {
    struct Case {
        Protocol cmd;
        std::vector<std::string> values;
        const char* reason;
    };
    // Values stand in the order of the command's fields, and Send reports a wrong count. The
    // unknown code has never logged in, so the equal snapshots also show that these commands do
    // not create an account. Its Game_Clear claims no gold and no score, which leaves the user as
    // the only thing to refuse.
    const std::vector<Case> cases = {
        {Protocol::Quest_Clear, {"player", "3"}, "unknown_quest_slot"},
        {Protocol::Quest_Clear, {"player", "-1"}, "unknown_quest_slot"},
        {Protocol::Quest_Get, {"player", "7", "1", "1"}, "unknown_quest_slot"},
        {Protocol::Get_Ranking, {"player", "9", "0", "dummy", "1"}, "unknown_theme"},
        {Protocol::User_Data, {"player", "7"}, "unknown_auth_type"},
        {Protocol::Quest_Set, {"player", Progress(4 + 201, 100, 31)}, "quest_progress"},
        {Protocol::Quest_List, {"nobody-has-this-code"}, "unknown_user"},
        {Protocol::Buy_Box, {"nobody-has-this-code"}, "unknown_user"},
        {Protocol::Game_Clear,
         {"nobody-has-this-code", R"({"Quests":[]})", "0", "0", "1", "0", "dummy", "0", "0"},
         "unknown_user"},
    };
    for (const auto& c : cases) {
        const auto before = Snapshot();
        const auto r = Send(c.cmd, c.values);
        EXPECT_TRUE(IsTampered(r)) << common::ProtocolName(c.cmd) << ": " << r.body;
        EXPECT_EQ(r.Json().value("Reason", ""), c.reason) << common::ProtocolName(c.cmd);
        EXPECT_EQ(Snapshot(), before) << common::ProtocolName(c.cmd);
    }
}

TEST_F(RejectionsTest, MalformedRequestsGetAClearErrorAndChangeNothing) {
    const std::string gameEnd = "/ZB_User/Game_End";
    // Quest_Info is the percent-encoded form of {"Quests":[]}. Cases that append to this text
    // differ from an accepted form by just the appended part.
    const std::string good =
        "User_Code=player&Quest_Info=%7B%22Quests%22%3A%5B%5D%7D&Gold=1&Score=10&Theme=1&Auth_Type=0&Nick=dummy&Id=1&"
        "Char_Id=0";
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
        const char* field;  // the Field the error names; nullptr for errors without one
    };
    // Bodies are written out by hand because the form encoder would escape the broken bytes. With
    // several fields missing, the error names the first, Quest_Info. The friends list %5B1%5D is
    // [1], which does parse as JSON but is still refused. The huge body also has an extra field,
    // yet the error names "body" with 413, so size is judged before fields.
    const std::vector<Case> cases = {
        {"missing field", gameEnd, "User_Code=player&Gold=1", 400, "Quest_Info"},
        {"extra field", gameEnd, good + "&Bonus=999", 400, "Bonus"},
        {"field given twice", gameEnd, good + "&Gold=2", 400, "Gold"},
        {"non-numeric gold", gameEnd, "User_Code=player&Quest_Info=%7B%7D&Gold=lots&Score=10&Theme=1&Auth_Type=0&Nick=a&Id=1&Char_Id=0", 400, "Gold"},
        {"non-numeric id", "/ZB_User/Quest_Clear", "User_Code=player&In_ids=one", 400, "In_ids"},
        {"SQL as a number", "/ZB_User/Quest_Clear", "User_Code=player&In_ids=0%3BDROP+TABLE+accounts", 400, "In_ids"},
        {"overflowing number", gameEnd, "User_Code=player&Quest_Info=%7B%7D&Gold=99999999999&Score=10&Theme=1&Auth_Type=0&Nick=a&Id=1&Char_Id=0", 400, "Gold"},
        {"wrong constant", "/ZB_User/Test_Get", "User_Code=player&In_id=0&isAd=1&pid=2", 400, "pid"},
        {"progress text not JSON", gameEnd, "User_Code=player&Quest_Info=%7Bnope&Gold=1&Score=10&Theme=1&Auth_Type=0&Nick=a&Id=1&Char_Id=0", 400, "Quest_Info"},
        {"friends list not JSON", "/ZB_User/Friends_Ranking", "User_Code=player&Theme=1&data=%5B1%5D&Auth_Type=0&nickname=a&Id=1", 400, "data"},
        {"invalid UTF-8 nickname", "/ZB_User/Set_Nick", "User_Code=player&Request_Nick=ab%FF%FE", 400, "Request_Nick"},
        {"invalid UTF-8 identity", "/ZB_User/User_QList", "User_Code=pl%C0%AFayer", 400, "User_Code"},
        {"empty identity", "/ZB_User/User_QList", "User_Code=", 400, "User_Code"},
        {"control character in identity", "/ZB_User/User_QList", "User_Code=a%0Ab", 400, "User_Code"},
        {"overlong identity", "/ZB_User/User_QList", "User_Code=" + std::string(200, 'x'), 400, "User_Code"},
        {"broken escape", "/ZB_User/User_QList", "User_Code=%G1", 400, "body"},
        {"not a form", "/ZB_User/User_QList", "just text", 400, "body"},
        {"huge body", gameEnd, good + "&pad=" + std::string(600 * 1024, 'a'), 413, "body"},
    };
    for (const auto& c : cases) {
        const auto before = Snapshot();
        const auto r = PostRaw(c.path, c.body);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
        // IsBadRequest accepts both 400 and 413, which is why the exact status is compared
        // separately.
        EXPECT_TRUE(IsBadRequest(r)) << c.what << ": " << r.body;
        EXPECT_EQ(r.Json().value("Field", ""), c.field) << c.what;
        EXPECT_FALSE(r.Json().value("Message", "").empty()) << c.what;
        EXPECT_EQ(Snapshot(), before) << c.what;
    }
    // Without this, the cases built on the good form could be refused for a fault they all share.
    // It stays outside the loop because an accepted run changes the database.
    EXPECT_EQ(PostRaw(gameEnd, good).status, 200) << "the good form is accepted";
}

TEST_F(RejectionsTest, WrongPathsMethodsAndEncodingsAreRefused) {
    const auto before = Snapshot();
    auto r = PostRaw("/ZB_User/No_Such_Command", "User_Code=player");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.Json().at("Error"), "not_found");
    r = Get("/ZB_User/Game_End");
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(r.Json().at("Error"), "method_not_allowed");
    r = Get("/datas/zb_userdata.aspx?User_Code=player&Auth_Type=0");
    EXPECT_EQ(r.status, 405);
    // The body alone would be a complete request; the query string on the path is what gets it
    // refused.
    r = PostRaw("/ZB_User/User_QList?User_Code=player", "User_Code=player");
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(IsBadRequest(r));
    r = PostRaw("/ZB_User/User_QList", R"({"User_Code":"player"})", "application/json");
    EXPECT_EQ(r.status, 415);
    // The fixture has no helper for DELETE, so the client is used directly. The result must be
    // asserted before it is dereferenced, as it is empty when no reply came.
    auto del = client_->Delete("/ZB_User/Set_Nick");
    ASSERT_TRUE(del);
    EXPECT_EQ(del->status, 405);
    EXPECT_EQ(Snapshot(), before);
    // The server still answers afterwards.
    EXPECT_EQ(Send(Protocol::Quest_List, {"player"}).status, 200);
}

TEST_F(RejectionsTest, AccountsStayApart) {
    const auto mine = Login("player");
    const auto theirs = Login("someone-else");
    EXPECT_NE(mine.id, theirs.id);
    // Progress for quests the other account holds does not touch it.
    SetSlot("someone-else", 0, kHit10, 0);
    // Both accounts hold the same quest in slot 0, so an update keyed on the quest alone would
    // reach both. Going from 4 to 9 stays below the target of 10. Status 200 does not prove the
    // run was taken, since tampered replies have it too; the value 9 read back at the end does.
    ASSERT_EQ(GameEnd("player", Progress(9, 100, 31), 5, 50).status, 200);
    const auto after = Login("someone-else");
    EXPECT_EQ(after.quests[0].at("Value"), 0);
    EXPECT_EQ(after.gold, theirs.gold);
    EXPECT_EQ(Login("player").quests[0].at("Value"), 9);
}

}  // namespace
}  // namespace servertest
