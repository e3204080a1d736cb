// Every command over real HTTP on loopback, and the rules behind them.
#include <algorithm>
#include <set>
#include <thread>

#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using common::Protocol;
using nlohmann::json;
using namespace std::chrono_literals;

// Drives a running server with the fixture's requests and checks both the JSON replies and what a
// later login, query or snapshot finds stored. Accounts come into being at their first login, so a
// test logs in before it edits a slot or a balance directly. Time passes only in the sense that
// the test moves the server clock, which lets limits of hours be checked to the second. A refused
// request is recognised by a marker in its reply, and snapshots taken before and after show that
// it stored nothing. Quests are matched by slot position as well as by id, so progress is built
// from a fresh login.
int SlotOf(const UserData& u, int questId) {
    for (int i = 0; i < static_cast<int>(u.quests.size()); ++i)
        if (!u.quests[static_cast<std::size_t>(i)].is_null() && u.quests[static_cast<std::size_t>(i)].at("Id") == questId)
            return i;
    return -1;
}

// The set drops repeated ids, so a size of 3 for three slots proves that they all differ. An
// emptied slot counts with its id 0, and a null entry makes at() throw.
std::set<int> QuestIds(const json& quests) {
    std::set<int> ids;
    for (const auto& q : quests) ids.insert(q.at("Id").get<int>());
    return ids;
}

using CommandsTest = ServerTest;

TEST_F(CommandsTest, NewUserGetsTheStartingRecord) {
    const auto r = Send(Protocol::User_Data, {"device-1", "0"});
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.contentType.find("xml"), std::string::npos);
    const auto u = ParseUserData(r.body);
    EXPECT_EQ(u.nick, "dummy");
    EXPECT_EQ(u.gold, 300);
    EXPECT_EQ(u.boxCount, 0);
    EXPECT_EQ(u.characters, std::vector<int>{0});
    EXPECT_EQ(u.effects, std::vector<int>{0});
    EXPECT_EQ(u.dailyReward, 1);
    EXPECT_EQ(u.goldBuff, "");
    EXPECT_EQ(u.refTime, "");
    EXPECT_TRUE(u.topScore.empty());
    // The count is asserted, not just expected, because the loop below indexes three entries and
    // would read past the end of a shorter array.
    ASSERT_EQ(u.quests.size(), 3u);
    std::set<int> ids;
    for (int i = 0; i < 3; ++i) {
        const auto& q = u.quests[static_cast<std::size_t>(i)];
        ASSERT_TRUE(q.is_object());
        EXPECT_EQ(q.at("I_id"), i);
        EXPECT_EQ(q.at("Value"), 0);
        EXPECT_EQ(q.at("Date"), common::FormatDateTime(ServerNow()));
        // A quest that has not been cleared carries this earliest date instead of an empty string
        // or null, while Date holds the server clock's time at login.
        EXPECT_EQ(q.at("Cleared_Date"), "0001-01-01 00:00:00");
        ids.insert(q.at("Id").get<int>());
    }
    EXPECT_EQ(ids.size(), 3u) << "three different quests";
    for (int id : ids) EXPECT_TRUE(id >= kDistance500 && id <= kFever3);

    // The same identity finds the same account; another identity gets its own.
    const auto again = Login("device-1");
    EXPECT_EQ(again.id, u.id);
    EXPECT_EQ(again.quests, u.quests);
    const auto other = Login("device-2");
    EXPECT_NE(other.id, u.id);
}

TEST_F(CommandsTest, RunResultStoresGoldBestDistanceAndProgress) {
    auto u = Login("runner");
    // The starting quests need not include kHit10. SlotOf then gives -1, and both the progress of
    // 7 and its check further down are skipped while the gold and distance checks still run.
    const int hitSlot = SlotOf(u, kHit10);
    std::vector<std::pair<int, long long>> progress;
    for (const auto& q : u.quests) progress.emplace_back(q.at("Id").get<int>(), 0);
    if (hitSlot >= 0) progress[static_cast<std::size_t>(hitSlot)].second = 7;

    // The arguments after the quests are gold, distance, theme and character. The starting 300
    // plus 40 makes 340, and the best distance comes back under a key built from the theme, so
    // theme 2 gives 2TScore and theme 1, not yet played, has no key.
    auto r = GameEnd("runner", QuestInfo(progress), 40, 250, 2, 1);
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = r.Json();
    EXPECT_EQ(j.at("UserGold"), 340);
    EXPECT_EQ(j.at("2TScore"), 250);
    EXPECT_FALSE(j.contains("1TScore"));
    ASSERT_EQ(j.at("Quests").size(), 3u);
    if (hitSlot >= 0) {
        EXPECT_EQ(j.at("Quests")[static_cast<std::size_t>(hitSlot)].at("Value"), 7);
    }

    // A shorter run keeps the best distance; another theme gets its own.
    r = GameEnd("runner", QuestInfo(progress), 0, 100, 2, 1);
    EXPECT_EQ(r.Json().at("2TScore"), 250);
    // An empty quest list is accepted and leaves the rest of the run to count: 340 + 0 from the
    // shorter run + 5 makes 345. The reply carries the bests of both themes, not just the one
    // played.
    r = GameEnd("runner", QuestInfo({}), 5, 90, 4, 3);
    j = r.Json();
    EXPECT_EQ(j.at("4TScore"), 90);
    EXPECT_EQ(j.at("2TScore"), 250);
    EXPECT_EQ(j.at("UserGold"), 345);

    u = Login("runner");
    EXPECT_EQ(u.gold, 345);
    EXPECT_EQ(u.topScore, (std::map<int, long long>{{2, 250}, {4, 90}}));
    // The run that was not a best is stored too, so three calls leave three rows.
    EXPECT_EQ(Query("SELECT COUNT(*) FROM runs")[0][0], "3");
}

TEST_F(CommandsTest, QuestClearPaysOnceAndTheSlotRefillsFourHoursLater) {
    auto u = Login("q");
    SetSlot("q", 1, kHit10, 0);
    // The second login rereads the slots after SetSlot has put kHit10 into slot 1. Progress built
    // from the first reply could name the replaced quest, and progress whose id does not match its
    // slot is dropped.
    u = Login("q");
    std::vector<std::pair<int, long long>> progress;
    for (const auto& q : u.quests) progress.emplace_back(q.at("Id").get<int>(), 0);
    progress[1].second = 12;  // above the target of 10
    ASSERT_EQ(GameEnd("q", QuestInfo(progress), 0, 50).status, 200);

    auto r = Send(Protocol::Quest_Clear, {"q", "1"});
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = r.Json();
    // The run itself brought 0 gold, so the 50 above the starting 300 is the reward of the quest
    // alone.
    EXPECT_EQ(j.at("User_Info").at("UserGold"), 300 + 50);
    const auto& cleared = j.at("Quests")[1];
    // Clearing keeps the slot in the array with id 0, so the positions of the other quests do not
    // shift. Its Cleared_Date is the moment from which the four hours below are counted.
    EXPECT_EQ(cleared.at("Id"), 0);
    EXPECT_EQ(cleared.at("Cleared_Date"), common::FormatDateTime(ServerNow()));

    // A second clear of the emptied slot pays nothing.
    r = Send(Protocol::Quest_Clear, {"q", "1"});
    EXPECT_EQ(r.Json().at("User_Info").at("UserGold"), 350);

    // One second short of four hours the slot is still empty, and the next second fills it, so the
    // limit itself counts as reached. The list request is enough to bring the new quest, without a
    // login in between.
    Advance(4h - 1s);
    EXPECT_EQ(Send(Protocol::Quest_List, {"q"}).Json().at("Quests")[1].at("Id"), 0);
    Advance(1s);
    j = Send(Protocol::Quest_List, {"q"}).Json();
    const int fresh = j.at("Quests")[1].at("Id").get<int>();
    EXPECT_NE(fresh, 0);
    EXPECT_EQ(j.at("Quests")[1].at("Value"), 0);
    EXPECT_EQ(QuestIds(j.at("Quests")).size(), 3u) << "the new quest differs from the other slots";
    EXPECT_EQ(Login("q").gold, 350);
}

TEST_F(CommandsTest, QuestClearBelowTheTargetPaysNothing) {
    Login("q");
    // 9 is one below the target of 10. Asking too early is answered as a normal request with the
    // quest still in its slot, not refused as tampering, and the equal snapshots show that nothing
    // was written.
    SetSlot("q", 0, kHit10, 9);
    const auto before = Snapshot();
    const auto r = Send(Protocol::Quest_Clear, {"q", "0"});
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(IsTampered(r));
    EXPECT_EQ(r.Json().at("Quests")[0].at("Id"), kHit10);
    EXPECT_EQ(r.Json().at("User_Info").at("UserGold"), 300);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CommandsTest, QuestRefreshIsPaidByAnAdAndWaitsForItsTime) {
    auto u = Login("ref");
    const int old = u.quests[2].at("Id").get<int>();
    // The second field names the slot and the third says whether the refresh is paid for; the last
    // check of this test sends 0 there.
    auto r = Send(Protocol::Quest_Get, {"ref", "2", "1", "1"});
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = r.Json();
    const int fresh = j.at("Quests")[2].at("Id").get<int>();
    EXPECT_NE(fresh, old);
    EXPECT_EQ(QuestIds(j.at("Quests")).size(), 3u);
    EXPECT_EQ(j.at("Next_Time"), common::FormatDateTime(ServerNow() + 30min));
    EXPECT_EQ(Login("ref").refTime, common::FormatDateTime(ServerNow() + 30min));

    // Before the refresh time nothing changes.
    r = Send(Protocol::Quest_Get, {"ref", "2", "1", "1"});
    // An early request is answered with the unchanged quest rather than refused. After exactly 30
    // minutes the same request works again, and its result must differ from the quest it replaces.
    EXPECT_EQ(r.Json().at("Quests")[2].at("Id"), fresh);
    Advance(30min);
    r = Send(Protocol::Quest_Get, {"ref", "2", "1", "1"});
    EXPECT_NE(r.Json().at("Quests")[2].at("Id"), fresh);

    // Unpaid refreshes are refused.
    EXPECT_TRUE(IsTampered(Send(Protocol::Quest_Get, {"ref", "0", "0", "1"})));
}

TEST_F(CommandsTest, QuestSetStoresProgress) {
    auto u = Login("qs");
    SetSlot("qs", 0, kHit10, 2);
    u = Login("qs");
    std::vector<std::pair<int, long long>> progress;
    // The current values of the other slots are sent back as they are, so that only slot 0
    // changes, from 2 to 6. The login at the end shows that the value was stored and not merely
    // echoed.
    for (const auto& q : u.quests) progress.emplace_back(q.at("Id").get<int>(), q.at("Value").get<long long>());
    progress[0].second = 6;
    const auto r = Send(Protocol::Quest_Set, {"qs", QuestInfo(progress)});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.Json().at("Quests")[0].at("Value"), 6);
    EXPECT_EQ(Login("qs").quests[0].at("Value"), 6);
}

TEST_F(CommandsTest, StaleProgressForAReplacedQuestIsDropped) {
    Login("st");
    SetSlot("st", 0, kHit10, 3);
    // The client still reports the quest that the slot held before a refresh.
    const auto r = GameEnd("st", QuestInfo({{kFever3, 2}}), 0, 10);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(IsTampered(r));
    EXPECT_EQ(r.Json().at("Quests")[0].at("Id"), kHit10);
    EXPECT_EQ(r.Json().at("Quests")[0].at("Value"), 3);
}

TEST_F(CommandsTest, BoxesCostGoldOrABoxAndHoldCatalogueItems) {
    Login("box");
    auto r = Send(Protocol::Buy_Box, {"box"});
    ASSERT_EQ(r.status, 200) << r.body;
    auto j = r.Json();
    // A box costs 300, exactly the starting gold, so a balance equal to the price is enough and
    // leaves 0.
    EXPECT_EQ(j.at("Gold"), 0);
    EXPECT_EQ(j.at("Box_Count"), 0);
    // Comparing the two booleans for inequality demands exactly one of the keys: a box holds
    // either a character or an effect, never both or none.
    EXPECT_NE(j.contains("New_Char"), j.contains("New_Effect"));
    EXPECT_TRUE(j.at("Characters").is_array());
    // Not enough gold and no box held: refused, nothing changes.
    const auto before = Snapshot();
    EXPECT_TRUE(IsTampered(Send(Protocol::Buy_Box, {"box"})));
    EXPECT_TRUE(IsTampered(Send(Protocol::Box_Open, {"box"})));
    EXPECT_EQ(Snapshot(), before);

    // Two boxes and gold for exactly 30 purchases. Opening a held box takes one from the count, 2
    // to 1, and leaves the 9000 gold alone.
    SetAccountField("box", "box_count", 2);
    SetAccountField("box", "gold", 300 * 30);
    r = Send(Protocol::Box_Open, {"box"});
    EXPECT_EQ(r.Json().at("Box_Count"), 1);
    EXPECT_EQ(r.Json().at("Gold"), 9000);

    std::set<int> chars, effects;
    for (int i = 0; i < 30; ++i) {
        j = Send(Protocol::Buy_Box, {"box"}).Json();
        // The balance falls by 300 each time, from 8700 after the first purchase to 0 after the
        // thirtieth, so a repeated item costs the same as a new one.
        EXPECT_EQ(j.at("Gold"), 9000 - 300 * (i + 1));
        if (j.contains("New_Char")) chars.insert(j.at("New_Char").get<int>());
        else effects.insert(j.at("New_Effect").get<int>());
    }
    // Thirty boxes must bring at least one item of each kind. The sets collapse duplicates, and
    // the login afterwards must list every item that a reply announced.
    EXPECT_FALSE(chars.empty());
    EXPECT_FALSE(effects.empty());
    for (int c : chars) EXPECT_TRUE(c >= 0 && c <= 3) << c;
    for (int e : effects) EXPECT_TRUE(e == 0 || e == 1) << e;
    const auto u = Login("box");
    for (int c : chars) EXPECT_NE(std::find(u.characters.begin(), u.characters.end(), c), u.characters.end());
    for (int e : effects) EXPECT_NE(std::find(u.effects.begin(), u.effects.end(), e), u.effects.end());
}

TEST_F(CommandsTest, LoginBonusOncePerServerDay) {
    EXPECT_EQ(Login("lb").dailyReward, 1);
    auto j = Send(Protocol::L_Bonus, {"lb"}).Json();
    // The bonus is 80, so 300 becomes 380. A second claim on the same day is answered normally
    // with the balance unchanged, and the flag stays 0 until the server day turns.
    EXPECT_EQ(j.at("UserGold"), 380);
    EXPECT_EQ(j.at("L_Bonus"), 0);
    j = Send(Protocol::L_Bonus, {"lb"}).Json();
    EXPECT_EQ(j.at("UserGold"), 380);
    EXPECT_EQ(Login("lb").dailyReward, 0);
    // 12:00 on the server clock now: the server day turns after 12 hours.
    Advance(12h - 1s);
    EXPECT_EQ(Login("lb").dailyReward, 0);
    Advance(1s);
    EXPECT_EQ(Login("lb").dailyReward, 1);
    EXPECT_EQ(Send(Protocol::L_Bonus, {"lb"}).Json().at("UserGold"), 460);
}

TEST_F(CommandsTest, GoldBuffRunsItsLengthAndDoublesWhatARunMayBring) {
    Login("gb");
    // The bound for a run of 100 is 50 + 5 * 100 = 550 gold, and the buff makes it 1100. The same
    // claim is therefore refused before the buff and accepted during it.
    const int doubled = 2 * (50 + 5 * 100);
    EXPECT_TRUE(IsTampered(GameEnd("gb", QuestInfo({}), doubled, 100)));
    auto j = Send(Protocol::Gold_Buff, {"gb"}).Json();
    const std::string end = common::FormatDateTime(ServerNow() + 30min);
    EXPECT_EQ(j.at("Gold_Time"), end);
    Advance(10min);
    EXPECT_EQ(Send(Protocol::Gold_Buff, {"gb"}).Json().at("Gold_Time"), end) << "a running buff is not restarted";
    EXPECT_EQ(Login("gb").goldBuff, end);
    EXPECT_EQ(GameEnd("gb", QuestInfo({}), doubled, 100).Json().at("UserGold"), 300 + doubled);
    // 1100 passed and 1101 does not, so the bound is inclusive.
    EXPECT_TRUE(IsTampered(GameEnd("gb", QuestInfo({}), doubled + 1, 100)));
    // Past the buff and its grace the bound is single again.
    Advance(50min + 1s);
    EXPECT_TRUE(IsTampered(GameEnd("gb", QuestInfo({}), doubled, 100)));
    EXPECT_NE(Send(Protocol::Gold_Buff, {"gb"}).Json().at("Gold_Time"), end);
}

TEST_F(CommandsTest, RankingsByBestDistanceWithTiesToTheEarlierRun) {
    for (const char* c : {"a", "b", "c", "d"}) Login(c);
    ASSERT_EQ(Send(Protocol::Set_Nick, {"a", "Alpha"}).status, 200);
    GameEnd("b", QuestInfo({}), 0, 300, 1, 0);   // first to 300
    GameEnd("a", QuestInfo({}), 0, 300, 1, 2);   // same distance, later
    GameEnd("c", QuestInfo({}), 0, 500, 1, 1);
    GameEnd("c", QuestInfo({}), 0, 100, 1, 1);   // not a best
    GameEnd("a", QuestInfo({}), 0, 900, 3, 2);   // another theme

    // Theme 1 has bests of 500 for c and 300 for both b and a. The earlier b takes rank 2 and a
    // gets rank 3, not a shared rank; the 900 from theme 3 must not appear here.
    auto j = Send(Protocol::Get_Ranking, {"a", "1", "0", "Alpha", "1"}).Json();
    const auto& list = j.at("Ranking");
    ASSERT_EQ(list.size(), 3u);
    // The whole object is compared, so a field that is added, missing or of another type fails the
    // test as well as a wrong value.
    EXPECT_EQ(list[0], (json{{"Rank", 1}, {"Score", 500}, {"Char_Id", 1}, {"User_Nick", "dummy"}, {"Auth_Type", 0}}));
    EXPECT_EQ(list[1].at("Score"), 300);
    EXPECT_EQ(list[1].at("Rank"), 2);
    EXPECT_EQ(list[2].at("User_Nick"), "Alpha");
    EXPECT_EQ(list[2].at("Rank"), 3);
    EXPECT_EQ(j.at("MyRanking"), list[2]);

    j = Send(Protocol::Get_Ranking, {"d", "1", "0", "dummy", "4"}).Json();
    EXPECT_FALSE(j.contains("MyRanking")) << "an unranked user has no entry";
    j = Send(Protocol::Get_Ranking, {"a", "3", "0", "Alpha", "1"}).Json();
    ASSERT_EQ(j.at("Ranking").size(), 1u);
    EXPECT_EQ(j.at("MyRanking").at("Score"), 900);
    // A theme that nobody has played gives an empty list, not an error.
    EXPECT_TRUE(Send(Protocol::Get_Ranking, {"a", "2", "0", "", ""}).Json().at("Ranking").empty());
}

TEST_F(CommandsTest, FriendsRankingAmongTheListedFriends) {
    for (const char* c : {"fb-1", "fb-2", "fb-3", "me"}) Login(c, 2);
    GameEnd("fb-1", QuestInfo({}), 0, 200);
    GameEnd("fb-2", QuestInfo({}), 0, 700);
    GameEnd("fb-3", QuestInfo({}), 0, 999);  // not a friend
    GameEnd("me", QuestInfo({}), 0, 400);
    const std::string data =
        R"({"data":[{"id":"fb-1","name":"One"},{"id":"fb-2","name":"Two"},{"id":"nobody","name":"X"}],)"
        R"("paging":{"cursors":{}}})";
    const auto r = Send(Protocol::Friends_Ranking, {"me", "1", data, "2", "dummy", "4"});
    ASSERT_EQ(r.status, 200) << r.body;
    const auto j = r.Json();
    const auto& f = j.at("Friends");
    // The three entries are the two friends with accounts and the caller, who is added without
    // being in the data. The id nobody has no account and is passed over, and fb-3 stays out in
    // spite of the longest run.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].at("Score"), 700);
    EXPECT_EQ(f[1].at("Score"), 400);
    EXPECT_EQ(f[2].at("Score"), 200);
    EXPECT_EQ(f[2].at("Rank"), 3);
    EXPECT_EQ(j.at("MyRanking").at("Rank"), 2);
    EXPECT_EQ(f[0].at("Auth_Type"), 2);
}

TEST_F(CommandsTest, NicknamesAreStoredAsTypedWithinTheirLength) {
    Login("n");
    auto r = Send(Protocol::Set_Nick, {"n", "Zebra Rider"});
    EXPECT_EQ(r.Json().at("Nick"), "Zebra Rider");
    EXPECT_EQ(Login("n").nick, "Zebra Rider");
    // Text that looks like SQL is only a nickname.
    const std::string sqlNick = "x';DROP--";
    r = Send(Protocol::Set_Nick, {"n", sqlNick});
    EXPECT_EQ(r.Json().at("Nick"), sqlNick);
    EXPECT_EQ(Login("n").nick, sqlNick);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM accounts")[0][0], "1");
    // 14 UTF-16 units pass (a character outside the basic plane counts two).
    const std::string fourteen = "\xF0\x9F\xA6\x93" "abcdefghijkl";  // zebra emoji + 12
    EXPECT_EQ(Send(Protocol::Set_Nick, {"n", fourteen}).Json().at("Nick"), fourteen);

    const auto before = Snapshot();
    // Each entry breaks a rule: one character is too short, 15 are too long, as is the long SQL
    // text, a control character is refused, and so is the rejection marker itself, which in a
    // reply would look like a refusal. The last one has 2 + 13 = 15 units.
    const std::vector<std::string> bad = {"a", "fifteen chars!!", "x'); DROP TABLE accounts; --", "tab\there",
                                          std::string(common::kTamperedMarker), "\xF0\x9F\xA6\x93" "abcdefghijklm"};
    for (const auto& nick : bad)
        EXPECT_TRUE(IsTampered(Send(Protocol::Set_Nick, {"n", nick}))) << nick;
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CommandsTest, AuthChangeMovesTheGuestAccountToTheSocialIdentity) {
    const auto guest = Login("device-9");
    ASSERT_EQ(Send(Protocol::L_Bonus, {"device-9"}).status, 200);
    auto r = Send(Protocol::Auth_Change, {"1", "google-9", "", "device-9"});
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_FALSE(common::ContainsRejectionMarker(r.body));
    auto moved = Login("google-9", 1);
    EXPECT_EQ(moved.id, guest.id);
    // 380 is the starting 300 plus the bonus of 80 claimed as a guest, so with the equal id it
    // shows that the account itself moved and was not created anew.
    EXPECT_EQ(moved.gold, 380);
    EXPECT_EQ(Query("SELECT auth_type FROM accounts WHERE user_code = 'google-9'")[0][0], "1");
    // The device's identity now starts afresh.
    EXPECT_NE(Login("device-9").id, guest.id);

    // A social identity that already has an account keeps it; the guest stays where it was.
    const auto second = Login("device-10");
    // The reply is not examined here; the two logins after it show that neither account changed
    // its owner.
    Send(Protocol::Auth_Change, {"1", "google-9", "", "device-10"});
    EXPECT_EQ(Login("google-9", 1).id, guest.id);
    EXPECT_EQ(Login("device-10").id, second.id);
    // A social account is never moved by naming it as the device.
    Send(Protocol::Auth_Change, {"2", "fb-77", "mail@example.com", "google-9"});
    EXPECT_EQ(Login("google-9", 1).id, guest.id);
    // The target must be a social identity, so a change to type 0, the guest type, is refused.
    EXPECT_TRUE(IsTampered(Send(Protocol::Auth_Change, {"0", "x", "", "device-10"})));
}

TEST_F(CommandsTest, GoldCheatOnlyWhenAllowed) {
    Login("ch");
    const auto before = Snapshot();
    EXPECT_TRUE(IsTampered(Send(Protocol::Gold_Cheat, {"ch"})));
    EXPECT_EQ(Snapshot(), before);
    // The setting takes effect through a restart of the server. The 10300 is the starting 300 plus
    // 10000 from the cheat, so the refused attempt before added nothing.
    auto s = MakeSettings();
    s.allowCheats = true;
    Restart(s);
    EXPECT_EQ(Send(Protocol::Gold_Cheat, {"ch"}).Json().at("UserGold"), 10300);
}

TEST_F(CommandsTest, WeeklyQuestsStayForTheWeek) {
    Login("w");
    auto j = Send(Protocol::WQuest_List, {"w"}).Json();
    ASSERT_EQ(j.at("Quests").size(), 3u);
    EXPECT_EQ(QuestIds(j.at("Quests")).size(), 3u);
    const auto first = j.at("Quests");
    // The clock starts on a Monday, so six days later is the Sunday of the same week and the whole
    // array, dates and values included, must be equal.
    Advance(24h * 6);
    EXPECT_EQ(Send(Protocol::WQuest_List, {"w"}).Json().at("Quests"), first);
    Advance(24h);  // a new week on Monday
    const auto next = Send(Protocol::WQuest_List, {"w"}).Json().at("Quests");
    // The date is what shows the new week; the check holds even if the same quest ids come up
    // again.
    EXPECT_NE(next[0].at("Date"), first[0].at("Date"));
}

TEST_F(CommandsTest, ConnTestAndHealth) {
    EXPECT_EQ(Send(Protocol::Conn_Test, {"anyone", "3"}).Json().at("Result"), "OK");
    const auto h = Get("/health");
    EXPECT_EQ(h.status, 200);
    EXPECT_EQ(h.Json().at("status"), "ok");
    EXPECT_EQ(PostRaw("/health", "").status, 405);
}

TEST_F(CommandsTest, AccessLogHasOneLinePerRequestWithoutIdentityOrForm) {
    Login("secret-device-id");
    GameEnd("secret-device-id", QuestInfo({}), 3, 10);
    Get("/health");
    Get("/nope");
    // The access line is written once the reply has gone out, so the last one may trail the
    // client's read of its reply by a moment.
    std::vector<std::string> lines;
    // Waits up to 200 * 10 ms = 2 s. The lines are copied under the lock because the server's
    // threads append to them, and the inner scope releases it before the sleep so that they can go
    // on writing.
    for (int i = 0; i < 200; ++i) {
        {
            std::lock_guard lock(*logMutex_);
            lines = accessLog_;
        }
        if (lines.size() >= 4u) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(lines.size(), 4u);
    // Requests on different connections may log in another order than they were sent.
    for (const char* expected : {"POST /datas/zb_userdata.aspx 200", "/ZB_User/Game_End 200", "GET /health 200",
                                 "GET /nope 404"}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(expected) != std::string::npos; }),
                  1)
            << expected;
    }
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("secret-device-id"), std::string::npos) << l;
        EXPECT_EQ(l.find("Quest_Info"), std::string::npos) << l;
    }
}

TEST_F(CommandsTest, ConcurrentRunsAddUpPerAccountWhileRejectedOnesLeaveNoTrace) {
    constexpr int kThreads = 8, kRuns = 30;
    // Eight logins make four accounts, since t % 4 repeats and a known identity finds its account
    // again. They are created before the threads start, so the runs meet only existing accounts.
    for (int t = 0; t < kThreads; ++t) Login("par-" + std::to_string(t % 4));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0}, rejected{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread has its own client and so its own connection, which lets the requests
            // reach the server at the same time.
            httplib::Client c("127.0.0.1", server_->Port());
            c.set_tcp_nodelay(true);
            const std::string code = "par-" + std::to_string(t % 4);
            for (int i = 0; i < kRuns; ++i) {
                // Every third run claims more gold than 10 m can bring: it fails inside the shared commit
                // batch and must take nothing of the others with it.
                const bool tampered = i % 3 == 2;
                server::Form f;
                for (const auto& [k, v] : Fields{{"User_Code", code}, {"Quest_Info", R"({"Quests":[]})"},
                                                 {"Gold", tampered ? "5000" : "2"}, {"Score", "10"}, {"Theme", "1"},
                                                 {"Auth_Type", "0"}, {"Nick", "dummy"}, {"Id", "0"}, {"Char_Id", "0"}})
                    f.Add(k, v);
                auto res = c.Post("/ZB_User/Game_End", f.Encode(), "application/x-www-form-urlencoded");
                // A refused run still has status 200, so it is counted by the marker in its body,
                // apart from failures of transport or status.
                if (!res || res->status != 200) ++failures;
                else if (common::ContainsRejectionMarker(res->body)) ++rejected;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(rejected, kThreads * kRuns / 3);
    // Of 30 runs, those with i = 2, 5, ... 29 are refused, which is 10, and 20 count. Two threads
    // with 2 gold per run give 300 + 2 * 2 * 20 = 380 per account, and 8 * 20 = 160 rows in all.
    const int good = kRuns - kRuns / 3;
    // Two threads per account.
    for (int a = 0; a < 4; ++a) EXPECT_EQ(Login("par-" + std::to_string(a)).gold, 300 + 2 * 2 * good);
    EXPECT_EQ(Query("SELECT COUNT(*) FROM runs")[0][0], std::to_string(kThreads * good));
}

}  // namespace
}  // namespace servertest
