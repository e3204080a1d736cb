// Applying the user-data reply: the record, owned characters and effects, the daily quests, and the
// replies this client cannot read, which change nothing and end the game through the client-patch popup.
#include <chrono>

#include <nlohmann/json.hpp>

#include "game/net/NetDump.h"
#include "game/net/UserDataReply.h"
#include "tests/game/net/NetFixture.h"

using namespace nettest;
using game::Msg_Type;

namespace {

// A reply built from parts; each part defaults to a valid value.
struct Reply {
    // The JSON sits inside XML attributes, so its quotes are written as &quot;. The four theme
    // ranks cover the accepted forms of a score: a number with a rank beside it, an empty
    // attribute, a number alone and a number given as text.
    std::string userInfoAttrs =
        R"(Id="42" Nick="Zed" Gold="1500" Cash="7" Box_Count="2" pack_1="0" pack_2="1" pack_3="0" No_Ads="0" )"
        R"(Daily_Reward="1" Gold_buff="2024-03-01 10:00:00" Ref_Time="2024-03-01 12:30:00" )"
        R"(Theme_1Rank="{&quot;Score&quot;:120,&quot;Rank&quot;:3}" Theme_2Rank="" )"
        R"(Theme_3Rank="{&quot;Score&quot;:300}" Theme_4Rank="{&quot;Score&quot;:&quot;45&quot;}")";
    std::string chars = R"({&quot;Characters&quot;:[{&quot;char_id&quot;:1},{&quot;char_id&quot;:3}]})";
    std::string effects = R"({&quot;Effects&quot;:[{&quot;eff_id&quot;:2}]})";
    // The three slots show the three forms a quest can take: a full entry, an empty attribute, and
    // an Id of 0 that still has a slot number and dates.
    std::string quests =
        R"(Quest0="{&quot;Id&quot;:5,&quot;I_id&quot;:0,&quot;Value&quot;:3,&quot;Date&quot;:&quot;2024-03-01 09:00:00&quot;,&quot;Cleared_Date&quot;:&quot;0001-01-01 00:00:00&quot;}" )"
        R"(Quest1="" )"
        R"(Quest2="{&quot;Id&quot;:0,&quot;I_id&quot;:2,&quot;Date&quot;:&quot;2024-03-01 08:00:00&quot;,&quot;Cleared_Date&quot;:&quot;2024-02-29 23:00:00&quot;}")";
    // The parts are pasted in unchanged, so a test that replaces one must supply it already
    // escaped. A raw quote would end the attribute and make the document invalid.
    std::string Xml() const {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<user_data><User_Info " + userInfoAttrs +
               " /><Char_Info Info=\"" + chars + "\" /><Effect_Info Info=\"" + effects + "\" /><Quest " + quests +
               " /></user_data>\n";
    }
};

// For fixed, valid times only: the result is dereferenced without a check.
common::DateTime At(const char* text) { return *common::ParseDateTime(text); }

}  // namespace

class UserData : public NetTest {
protected:
    // Sets up the catalogue a reply is checked against: characters and tail effects with ids 0 to
    // 4, of which character 0 is owned, and master quests 5 and 6. Ids equal positions here, which
    // lets the tests look up an effect by its id. Ids such as 99 or 77 are unknown by this setup.
    UserData() {
        auto& cha = game::ChaManager::Instance();
        for (int id = 0; id < 5; ++id) {
            game::Cha_Info c;
            c.Cha_ID = id;
            c.isGot = id == 0;
            cha.Characters.push_back(c);
            game::Tail_Info t;
            t.Tail_ID = id;
            cha.TailEffects.push_back(t);
        }
        auto& quests = game::QuestManager::Instance();
        quests.Master_Quests = {
            game::Quest_Info(5, common::Quest_Action::Get_Coin, 0, 50, 300001, 20, "Coins", "Pick coins", 0),
            game::Quest_Info(6, common::Quest_Action::NPC_Hit, 0, 80, 0, 30, "Hops", "Land", 1),
        };
        // The fixed clock reads 01:00 on 1 March 2024, a time found nowhere in the default reply,
        // so a load time taken from the reply would be noticed.
        e().Service<engine::Device>().UseSimulatedClock(std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} +
                                                        std::chrono::hours{1});
    }
    // Gives the ownership marks in catalogue order, so one comparison covers both what was added
    // and what was left alone.
    std::vector<bool> owned() {
        std::vector<bool> out;
        for (const auto& c : game::ChaManager::Instance().Characters) out.push_back(c.isGot);
        return out;
    }
};

TEST_F(UserData, AReplyFillsTheRecord) {
    net->Execute_User_Data(Reply{}.Xml());
    const auto& u = net->User();
    EXPECT_TRUE(net->check_data_load());
    EXPECT_EQ(u.User_id(), "42");
    EXPECT_EQ(u.User_nick(), "Zed");
    EXPECT_EQ(u.User_Gold(), 1500);
    EXPECT_EQ(u.User_Cash(), 7);
    EXPECT_EQ(u.Box_count(), 2);
    EXPECT_EQ(u.Double_gold(), 0);
    // This comes from pack_2, the one pack attribute set to 1 in the default reply.
    EXPECT_EQ(u.Restart(), 1);
    EXPECT_EQ(u.Quest_reset(), 0);
    EXPECT_EQ(u.No_ads(), 0);
    EXPECT_EQ(u.Daily_reward(), 1);
    EXPECT_EQ(u.Buff_Time(), At("2024-03-01 10:00:00"));
    EXPECT_EQ(u.Refreshed_Time(), At("2024-03-01 12:30:00"));
    EXPECT_EQ(u.Regularly_Time(), At("2024-03-01 01:00:00")) << "the device's UTC time of the load";
    // Five entries for four themes: a theme's score is at the index of its number, and index 0
    // stays 0.
    ASSERT_EQ(u.Theme_Top_Score().size(), 5u);
    const std::vector<int> scores(u.Theme_Top_Score().begin(), u.Theme_Top_Score().end());
    EXPECT_EQ(scores, (std::vector<int>{0, 120, 0, 300, 45})) << "Theme_2Rank empty gives 0";
    EXPECT_EQ(owned(), (std::vector<bool>{true, true, false, true, false}))
        << "ids 1 and 3 are added, the catalogue's own marks stay";
    // The default reply names effect 2 and no other, so its neighbour must remain unowned.
    EXPECT_TRUE(game::ChaManager::Instance().TailEffects[2].isGot);
    EXPECT_FALSE(game::ChaManager::Instance().TailEffects[1].isGot);
}

// A slot joins two sources. For Id 5 the name, the target of 20 and the reward of 50 come from the
// master list, while the count of 3 and the dates come from the reply.
TEST_F(UserData, QuestSlotsAreBuiltFromTheMasterList) {
    net->Execute_User_Data(Reply{}.Xml());
    const auto& q = net->User().Receive_Quests();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(q[0].ID, 5);
    EXPECT_EQ(q[0].Name, "Coins");
    EXPECT_EQ(q[0].TargetCount, 20);
    EXPECT_EQ(q[0].Reward_Gold, 50);
    EXPECT_EQ(q[0].I_Id, 0);
    EXPECT_EQ(q[0].Current_Count, 3);
    EXPECT_EQ(q[0].Receive_Date, At("2024-03-01 09:00:00"));
    // Quest1 empty: a blank entry.
    EXPECT_EQ(q[1].ID, 0);
    EXPECT_EQ(q[1].I_Id, 0);
    EXPECT_EQ(q[1].Receive_Date, common::MinDateTime());
    // Id 0: blank, but with its slot and dates.
    EXPECT_EQ(q[2].ID, 0);
    EXPECT_EQ(q[2].I_Id, 2);
    // No Value was sent for this slot, and an absent count reads as 0.
    EXPECT_EQ(q[2].Current_Count, 0);
    EXPECT_EQ(q[2].Receive_Date, At("2024-03-01 08:00:00"));
    EXPECT_EQ(q[2].Cleared_Date, At("2024-02-29 23:00:00"));
    EXPECT_TRUE(net->User().Receive_wquests().empty()) << "the weekly list is not part of the user data";
}

TEST_F(UserData, EmptyTimesLeaveTheMinimumAndRepeatedElementsApplyInOrder) {
    Reply r;
    // The theme ranks are left out altogether, which is allowed and gives five zeros, whereas a
    // missing Gold or Daily_Reward makes the reply unreadable.
    r.userInfoAttrs = R"(Id="1" Nick="A" Gold="1" Cash="0" Box_Count="0" pack_1="0" pack_2="0" pack_3="0" )"
                      R"(No_Ads="0" Daily_Reward="0" Gold_buff="" Ref_Time="")";
    std::string xml = r.Xml();
    // A second Quest element, nested deeper: six entries in document order.
    xml.replace(xml.find("</user_data>"), 0,
                R"(<more><Quest Quest0="{&quot;Id&quot;:6,&quot;Value&quot;:9}" /></more>)");
    // Quest elements are collected at any depth, and each adds three entries whether or not its
    // attributes are present: three from the default element and three from this one make six. The
    // added Quest0 therefore lands at index 3.
    net->Execute_User_Data(xml);
    const auto& u = net->User();
    EXPECT_EQ(u.Buff_Time(), common::MinDateTime());
    EXPECT_EQ(u.Refreshed_Time(), common::MinDateTime());
    EXPECT_EQ(std::vector<int>(u.Theme_Top_Score().begin(), u.Theme_Top_Score().end()), (std::vector<int>(5, 0)));
    ASSERT_EQ(u.Receive_Quests().size(), 6u);
    EXPECT_EQ(u.Receive_Quests()[3].ID, 6);
    EXPECT_EQ(u.Receive_Quests()[3].Current_Count, 9);
    EXPECT_EQ(u.Receive_Quests()[3].Receive_Date, common::MinDateTime()) << "an absent date reads as the minimum";
}

// The same reply is applied twice with Load_Complete as the one difference. The box count is
// refreshed before the gold, and the comparison holds the code to that order.
TEST_F(UserData, TheLobbyRefreshesItsDisplaysWhenItIsAlreadyUp) {
    RecordingLobby& lobby = AddLobby();
    net->Execute_User_Data(Reply{}.Xml());
    EXPECT_TRUE(lobby.calls.empty()) << "not while loading";
    game::GameManager::Instance().Load_Complete = true;
    net->Execute_User_Data(Reply{}.Xml());
    EXPECT_EQ(lobby.calls, (std::vector<std::string>{"Refresh_Box_Count", "Refresh_Gold"}));
}

TEST_F(UserData, TheStartUpRequestLoadsTheRecordThroughTheDispatcher) {
    // The blanks around the document matter: an XML declaration may not follow white space, so the
    // reply has to be trimmed before it is parsed.
    replies["datas/zb_userdata.aspx"] = {200, "  \n" + Reply{}.Xml() + "\n ", ""};
    // The code must be set before Init sends the request, since it is the first field expected in
    // it.
    net->User().User_Code("code-1");
    net->Init(0);
    EXPECT_FALSE(msg->isLoadingShown()) << "the user data shows no loading indicator";
    // The reply arrives through the dispatcher over the following frames, not inside Init.
    Frames(3);
    EXPECT_TRUE(net->check_data_load());
    EXPECT_EQ(net->User().User_Gold(), 1500);
    // The dump has to show what the record holds, including quest details that come from the
    // master list and not from the reply.
    const nlohmann::json user = game::DumpUser(e());
    EXPECT_EQ(user["User_Gold"], 1500);
    EXPECT_EQ(user["Theme_Top_Score"], nlohmann::json::array({0, 120, 0, 300, 45}));
    EXPECT_EQ(user["Receive_Quests"][0]["ID"], 5);
    EXPECT_EQ(user["Receive_Quests"][0]["TargetCount"], 20);
    const nlohmann::json sent = game::DumpSent(e());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["command"], "User_Data");
    EXPECT_EQ(sent[0]["path"], "datas/zb_userdata.aspx");
    EXPECT_EQ(sent[0]["fields"], nlohmann::json::parse(R"([["User_Code","code-1"],["Auth_Type","0"]])"));
}

// Replies this client cannot read. Each must leave the record and the catalogue as they were, log the
// reason, show the client-patch popup, and leave data_loaded false.
TEST_F(UserData, AnUnreadableReplyChangesNothingAndEndsTheGame) {
    // The text to replace must occur in the default attributes exactly as given, spaces included.
    // Otherwise find returns npos and replace throws, so a change to the defaults has to be
    // carried over to the cases below.
    auto withInfo = [](std::string from, std::string to) {
        Reply r;
        r.userInfoAttrs.replace(r.userInfoAttrs.find(from), from.size(), to);
        return r.Xml();
    };
    auto withChars = [](std::string chars) {
        Reply r;
        r.chars = std::move(chars);
        return r.Xml();
    };
    // Replaces all three slots by one, so the broken quest is the sole quest content of the reply.
    auto withQuest0 = [](std::string json) {
        Reply r;
        r.quests = "Quest0=\"" + json + "\"";
        return r.Xml();
    };
    // Most cases spoil one detail of an otherwise valid reply, so a refusal can be traced to that
    // detail. 99999999999 does not fit a 32-bit integer, 30 February has the right form but is no
    // date, and the last case exceeds the size limit by the length of its two tags.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"not XML", "<user_data><User_Info"},
        {"plain text", "Server Error"},
        {"JSON", "{\"Gold\":5}"},
        {"another root", "<users><User_Info/></users>"},
        {"missing Gold", withInfo(R"(Gold="1500" )", "")},
        {"Gold not a number", withInfo(R"(Gold="1500")", R"(Gold="lots")")},
        {"Gold with a fraction", withInfo(R"(Gold="1500")", R"(Gold="1500.5")")},
        {"Gold out of range", withInfo(R"(Gold="1500")", R"(Gold="99999999999")")},
        {"Gold with spaces", withInfo(R"(Gold="1500")", R"(Gold=" 1500")")},
        {"missing Daily_Reward", withInfo(R"(Daily_Reward="1" )", "")},
        {"flag not a number", withInfo(R"(pack_2="1")", R"(pack_2="yes")")},
        {"bad buff time", withInfo(R"(Gold_buff="2024-03-01 10:00:00")", R"(Gold_buff="tomorrow")")},
        {"theme rank not JSON", withInfo(R"(Theme_2Rank="")", R"(Theme_2Rank="{")")},
        {"theme rank not an object", withInfo(R"(Theme_2Rank="")", R"(Theme_2Rank="[1]")")},
        {"theme score not a number", withInfo(R"(Theme_2Rank="")", R"(Theme_2Rank="{&quot;Score&quot;:true}")")},
        {"Characters not an array", withChars(R"({&quot;Characters&quot;:{&quot;char_id&quot;:1}})")},
        {"Characters absent", withChars(R"({})")},
        {"Info not JSON", withChars("chars")},
        {"Info a JSON array", withChars("[1,2]")},
        {"char entry not an object", withChars(R"({&quot;Characters&quot;:[1]})")},
        {"char_id not a number", withChars(R"({&quot;Characters&quot;:[{&quot;char_id&quot;:&quot;x&quot;}]})")},
        {"character not in the catalogue", withChars(R"({&quot;Characters&quot;:[{&quot;char_id&quot;:99}]})")},
        {"quest not in the master list", withQuest0(R"({&quot;Id&quot;:77})")},
        {"quest JSON broken", withQuest0(R"({&quot;Id&quot;:)")},
        {"quest Value not a number", withQuest0(R"({&quot;Id&quot;:5,&quot;Value&quot;:[]})")},
        {"quest date unreadable", withQuest0(R"({&quot;Id&quot;:5,&quot;Date&quot;:&quot;2024-02-30 00:00:00&quot;})")},
        {"too large", "<user_data>" + std::string(game::kMaxUserDataBytes, ' ') + "</user_data>"},
    };
    for (const auto& [what, xml] : cases) {
        SCOPED_TRACE(what);
        // Closes the popup of the previous case, so that the one seen below must have been opened
        // by this reply.
        msg->OnClick_Cancel_Btn();
        // The log keeps the lines of earlier cases. Searching from this position on means each
        // case has to log its own reason.
        const std::size_t logLines = e().log().Lines().size();
        net->Execute_User_Data(xml);
        EXPECT_FALSE(net->check_data_load());
        EXPECT_EQ(net->User().User_Gold(), 0);
        EXPECT_EQ(net->User().User_nick(), "DEFAULT");
        EXPECT_TRUE(net->User().Theme_Top_Score().empty());
        EXPECT_TRUE(net->User().Receive_Quests().empty());
        EXPECT_EQ(net->User().Regularly_Time(), common::MinDateTime());
        // Character 0 keeps the mark from the setup and nobody else gains one. In many cases the
        // character list is valid and the fault lies elsewhere, so this fails if characters are
        // applied before the whole reply has been checked.
        EXPECT_EQ(owned(), (std::vector<bool>{true, false, false, false, false}));
        EXPECT_TRUE(msg->isShowing());
        EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_By_Client));
        bool logged = false;
        // Levels and lines share an index, so the level and the text are checked for the same
        // entry.
        for (std::size_t i = logLines; i < e().log().Lines().size(); ++i)
            logged = logged || (e().log().Levels()[i] == engine::LogLevel::Error &&
                                e().log().Lines()[i].starts_with("Reply of User_Data cannot be read: "));
        EXPECT_TRUE(logged);
    }
}

// Quest 77 is not in the master list, and that alone refuses the reply although its user info is
// valid. The record loaded before stays in use behind the popup.
TEST_F(UserData, AnUnreadableReplyAfterAGoodOneKeepsTheGoodRecord) {
    net->Execute_User_Data(Reply{}.Xml());
    Reply bad;
    bad.quests = R"(Quest0="{&quot;Id&quot;:77}")";
    net->Execute_User_Data(bad.Xml());
    EXPECT_EQ(net->User().User_Gold(), 1500);
    EXPECT_EQ(net->User().Receive_Quests().size(), 3u);
    EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_By_Client));
}

// Parsing needs no fixture, managers or catalogue; it turns text into plain lists, or into an
// error with no reply. Matching ids against the catalogue and the master list belongs to applying
// the reply, which is why quest 5 passes here with no master quests set up.
TEST(UserDataReply, ParsesWithoutTheGame) {
    const auto parsed = game::ParseUserDataReply(Reply{}.Xml());
    ASSERT_TRUE(parsed.reply) << parsed.error;
    EXPECT_EQ(parsed.reply->userInfos.size(), 1u);
    EXPECT_EQ(parsed.reply->characters, (std::vector<int>{1, 3}));
    EXPECT_EQ(parsed.reply->effects, (std::vector<int>{2}));
    EXPECT_EQ(parsed.reply->quests.size(), 3u);
    // The empty Quest1 keeps its place as an entry marked blank, so the slots after it do not move
    // up.
    EXPECT_TRUE(parsed.reply->quests[1].blank);
    const auto bad = game::ParseUserDataReply("<user_data><User_Info Gold=\"x\"/></user_data>");
    EXPECT_FALSE(bad.reply);
    // The message must name the element at fault, since it is what the log has to explain a
    // refused reply.
    EXPECT_NE(bad.error.find("User_Info"), std::string::npos) << bad.error;
}
