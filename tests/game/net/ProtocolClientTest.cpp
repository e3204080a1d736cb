// The protocol client: every command's path and fields in order, which commands show the loading
// indicator, when replies are routed and to which handler, and the failures that end the game.
#include <functional>

#include <nlohmann/json.hpp>

#include "tests/game/net/NetFixture.h"

using namespace nettest;
using game::Msg_Type;
using game::NetworkingManager;
using game::Protocol;

namespace {

using Fields = engine::HttpFields;

// One row of the command table: send triggers the command, and the other members say what must
// come out. Fields are compared as an ordered list, so a row must list them in the order they are
// posted. The name is the protocol's own, which can differ from the method's: Protocol_Daily_Bonus
// sends L_Bonus.
struct CommandCase {
    const char* name;
    std::function<void(NetworkingManager&)> send;
    const char* path;
    Fields fields;
    bool showsLoading;
};

}  // namespace

// Fills the user record and the current selection before each test, because commands read most of
// their fields from there and not from arguments.
class ProtocolClient : public NetTest {
protected:
    ProtocolClient() {
        // The values differ from one another so that a swapped field shows up. The Google sign-in,
        // for instance, appears in requests as Auth_Type "1", and the nick as "Zed".
        auto& u = net->User();
        u.User_Code("code-7");
        u.Auth(game::Auth_Type::Google);
        u.User_nick("Zed");
        u.User_id("42");
        u.User_Email("zed@example.test");
        // Game_Clear takes its Theme "3" and Char_Id "9" from here, while the ranking commands
        // send the theme passed to them: Protocol_Get_Ranking("2") posts Theme "2" although 3 is
        // current.
        game::ChaManager::Instance().Current_Theme_ID = 3;
        game::ChaManager::Instance().Current_Cha_ID = 9;
    }
};

TEST_F(ProtocolClient, EveryCommandPostsItsPathAndFieldsInOrder) {
    // Quest_Set and Game_Clear both post this text. Taking it from the quest manager keeps the
    // expectation independent of which quests the fixture happens to have.
    const std::string quests = game::QuestManager::Instance().Show_Quest_Info();
    const std::vector<CommandCase> cases = {
        {"User_Data", [](auto& n) { n.Protocol_User_Data(); }, "datas/zb_userdata.aspx",
         {{"User_Code", "code-7"}, {"Auth_Type", "1"}}, false},
        {"Quest_Get", [](auto& n) { n.Protocol_Quest_Get(2, 1); }, "ZB_User/Test_Get",
         {{"User_Code", "code-7"}, {"In_id", "2"}, {"isAd", "1"}, {"pid", "1"}}, false},
        {"Quest_Set", [](auto& n) { n.Protocol_Quest_Set(); }, "ZB_User/Refresh_Quest",
         {{"User_Code", "code-7"}, {"Quest_Info", quests}}, true},
        {"Quest_Clear", [](auto& n) { n.Protocol_Quest_Clear(1); }, "ZB_User/Quest_Clear",
         {{"User_Code", "code-7"}, {"In_ids", "1"}}, true},
        {"Auth_Change", [](auto& n) { n.Protocol_Change_Auth(); }, "ZB_User/Change_Auth",
         {{"Auth_Type", "1"}, {"User_Code", "code-7"}, {"User_Mail", "zed@example.test"}, {"Unique_Code", kDevice}},
         true},
        {"Quest_List", [](auto& n) { n.Protocol_Quest_List(); }, "ZB_User/User_QList", {{"User_Code", "code-7"}}, true},
        {"Box_Open", [](auto& n) { n.Protocol_Box_Open(); }, "ZB_User/Box_Open", {{"User_Code", "code-7"}}, true},
        {"Buy_Box", [](auto& n) { n.Protocol_Buy_Box(); }, "ZB_User/Box_Opens", {{"User_Code", "code-7"}}, true},
        {"Game_Clear", [](auto& n) { n.Protocol_Game_Clear("15", "850"); }, "ZB_User/Game_End",
         {{"User_Code", "code-7"}, {"Quest_Info", quests}, {"Gold", "15"}, {"Score", "850"}, {"Theme", "3"},
          {"Auth_Type", "1"}, {"Nick", "Zed"}, {"Id", "42"}, {"Char_Id", "9"}},
         false},
        {"Gold_Cheat", [](auto& n) { n.Protocol_Cheat_Gold(); }, "ZB_User/Gold_Up", {{"User_Code", "code-7"}}, false},
        {"Get_Ranking", [](auto& n) { n.Protocol_Get_Ranking("2"); }, "ZB_User/GetRanking",
         {{"User_Code", "code-7"}, {"Theme", "2"}, {"Auth_Type", "1"}, {"nickname", "Zed"}, {"Id", "42"}}, true},
        {"Set_Nick", [](auto& n) { n.Protocol_Set_Nick("Nova"); }, "ZB_User/Set_Nick",
         {{"User_Code", "code-7"}, {"Request_Nick", "Nova"}}, false},
        {"Friends_Ranking", [](auto& n) { n.Protocol_Friends_Ranking("{\"data\":[]}", "4"); },
         "ZB_User/Friends_Ranking",
         {{"User_Code", "code-7"}, {"Theme", "4"}, {"data", "{\"data\":[]}"}, {"Auth_Type", "1"}, {"nickname", "Zed"},
          {"Id", "42"}},
         true},
        {"Gold_Buff", [](auto& n) { n.Protocol_Gold_Buff(); }, "ZB_User/Gold_Buff", {{"User_Code", "code-7"}}, true},
        {"WQuest_List", [](auto& n) { n.Protocol_WQuest_List(); }, "ZB_User/User_WQList", {{"User_Code", "code-7"}},
         true},
        {"L_Bonus", [](auto& n) { n.Protocol_Daily_Bonus(); }, "ZB_User/L_Bonus", {{"User_Code", "code-7"}}, true},
    };
    // Held requests stay unanswered, so no reply can hide the loading indicator or open a popup
    // while the table is being checked.
    fake().Hold(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier command may have left the indicator on, which would make a command that does
        // not show it look wrong.
        msg->Switch_Loading_UI(false);
        const std::size_t before = fake().Requests().size();
        c.send(*net);
        // Stops the test here if nothing was sent; otherwise the checks below would compare
        // against the previous command's request.
        ASSERT_EQ(fake().Requests().size(), before + 1);
        EXPECT_EQ(fake().Requests().back()->url, std::string(kBase) + c.path);
        EXPECT_EQ(LastFields(), c.fields);
        EXPECT_EQ(msg->isLoadingShown(), c.showsLoading);
        ASSERT_FALSE(net->sentRequests().empty());
        // The client keeps its own record of what it sent, separate from the transport's. Both
        // must agree with the row, and the command name can be seen only in this one.
        EXPECT_EQ(net->sentRequests().back().command, c.name);
        EXPECT_EQ(net->sentRequests().back().path, c.path);
        EXPECT_EQ(net->sentRequests().back().fields, c.fields);
    }
    // Each command appears once and matches the shared protocol table.
    EXPECT_EQ(cases.size(), common::Commands().size() - 1) << "every command but Conn_Test has a request";
    for (const auto& c : cases) {
        const common::Command* cmd = common::FindCommand(common::FindProtocol(c.name));
        // Must stop the test, because the lines below dereference the pointer.
        ASSERT_NE(cmd, nullptr) << c.name;
        EXPECT_EQ(cmd->path, c.path);
        // The same expected flag was compared with the real indicator above, so this ties the
        // client's behaviour to the shared table.
        EXPECT_EQ(cmd->showsLoading, c.showsLoading) << c.name;
    }
}

TEST_F(ProtocolClient, FieldValuesAreEncodedAsAUtf8Form) {
    fake().Hold(true);
    net->Protocol_Set_Nick("Zé & co");
    // The é becomes its two UTF-8 bytes, %C3%A9. A space is sent as %20 and not as a plus sign,
    // and the ampersand as %26, since a bare one would end the field early.
    EXPECT_EQ(fake().Bodies().back(), "User_Code=code-7&Request_Nick=Z%C3%A9%20%26%20co");
}

TEST_F(ProtocolClient, AReplyIsRoutedOneFrameAfterItsRequestHasFinished) {
    replies["ZB_User/Set_Nick"] = {200, "{\"Nick\":\"Nova\"}", ""};
    RecordingLobby& lobby = AddLobby();
    net->Protocol_Set_Nick("Nova");
    Frames(1);  // the transport finishes before this frame; the request sequence sees it after Update
    // Checked together with the empty call list: the request is complete, but its reply has not
    // been handed on yet.
    EXPECT_TRUE(fake().Requests().back()->isDone());
    EXPECT_TRUE(lobby.calls.empty()) << "delivery waits one frame";
    Frames(1);
    // Comparing the whole list also proves that the reply is delivered once and with its text
    // unchanged.
    EXPECT_EQ(lobby.calls, std::vector<std::string>{"Execute_Set_Nick:{\"Nick\":\"Nova\"}"});
    EXPECT_TRUE(LogHas("Protocol Received : Set_Nick : Data : {\"Nick\":\"Nova\"}"));
}

TEST_F(ProtocolClient, LobbyRepliesGoToTheirHandlersAndBuyBoxToTheBoxOpening) {
    RecordingLobby& lobby = AddLobby();
    // Buy_Box shares the handler of Box_Open although it posts to another path. Auth_Change is the
    // one row without ":r", because its hook takes no reply text.
    const std::vector<std::pair<Protocol, std::string>> cases = {
        {Protocol::Box_Open, "Execute_Open_Box:r"},        {Protocol::Buy_Box, "Execute_Open_Box:r"},
        {Protocol::Gold_Cheat, "Execute_Cheat_Gold:r"},     {Protocol::Get_Ranking, "Set_Rank_Data:r"},
        {Protocol::Set_Nick, "Execute_Set_Nick:r"},         {Protocol::Friends_Ranking, "Execute_Friends_Ranking:r"},
        {Protocol::Gold_Buff, "Execute_Gold_Buff:r"},       {Protocol::L_Bonus, "Execute_Login_Bonus:r"},
        {Protocol::Auth_Change, "Show_ReStart_Panel"},
    };
    for (const auto& [call, expected] : cases) {
        lobby.calls.clear();
        // Hands a reply text and a command name straight to the dispatcher, so neither the
        // transport nor the one-frame delay is involved.
        net->on_recv({"r", std::string(common::ProtocolName(call))});
        EXPECT_EQ(lobby.calls, std::vector<std::string>{expected}) << common::ProtocolName(call);
    }
}

TEST_F(ProtocolClient, UnknownAndUnroutedCommandsAreDroppedAfterLogging) {
    RecordingLobby& lobby = AddLobby();
    // Conn_Test is a real protocol with no handler, and "user_data" differs from a routed command
    // by case alone. They must all end the same way: no lobby call and no popup.
    for (const char* name : {"Conn_Test", "Null", "No_Such_Command", "user_data"}) {
        net->on_recv({"{}", name});
        EXPECT_TRUE(lobby.calls.empty()) << name;
        EXPECT_FALSE(msg->isShowing()) << name;
    }
    // The line is written before routing is decided, so even a dropped reply leaves a trace.
    EXPECT_TRUE(LogHas("Protocol Received : Conn_Test : Data : {}"));
    EXPECT_TRUE(LogHas("Protocol Received : Null : Data : {}"));
}

TEST_F(ProtocolClient, ALobbyReplyWithNoLobbyUpIsDroppedWithALogLine) {
    // No lobby was added in this test. The reply is lost rather than kept for a lobby that appears
    // later, and the game goes on without a popup.
    net->on_recv({"{}", "Box_Open"});
    EXPECT_TRUE(LogHas("Reply of Box_Open dropped: the lobby is not up."));
    EXPECT_FALSE(msg->isShowing());
}

TEST_F(ProtocolClient, TheFirstRoutedReplyHidesTheLoadingIndicatorWhileAnotherIsInFlight) {
    AddLobby();
    // Keeps both requests open so that the test can answer the second and leave the first pending.
    fake().Hold(true);
    net->Protocol_Quest_List();
    net->Protocol_Box_Open();
    ASSERT_TRUE(msg->isLoadingShown());
    // Only the box reply arrives.
    fake().Requests()[1]->Complete(200, "{}");
    Frames(3);
    // Guards the premise: if the quest request had finished too, the next check would prove
    // nothing about a request still in flight.
    EXPECT_FALSE(fake().Requests()[0]->isDone());
    EXPECT_FALSE(msg->isLoadingShown()) << "one switch: the first reply hides it";
}

TEST_F(ProtocolClient, ATransportErrorShowsTheNetworkPopupAndRoutesNothing) {
    RecordingLobby& lobby = AddLobby();
    // The handler answers an unscripted path with status 0 and an error text.
    net->Protocol_Box_Open();  // no reply scripted: the transport fails
    Frames(4);
    EXPECT_TRUE(msg->isShowing());
    EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_By_Network));
    EXPECT_TRUE(lobby.calls.empty());
    // Box_Open turned the indicator on, and hiding it is part of dispatching a reply, which does
    // not happen here.
    EXPECT_TRUE(msg->isLoadingShown()) << "the indicator stays behind the popup";
    EXPECT_FALSE(LogHas("Protocol Received"));
}

TEST_F(ProtocolClient, AnHttpErrorStatusIsATransportError) {
    RecordingLobby& lobby = AddLobby();
    // The body is readable JSON on purpose: the status alone must keep it from reaching the lobby.
    replies["ZB_User/Box_Open"] = {500, "{\"Gold\":1}", ""};
    net->Protocol_Box_Open();
    Frames(4);
    EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_By_Network));
    EXPECT_TRUE(lobby.calls.empty());
}

TEST_F(ProtocolClient, RejectedRepliesAreNotRoutedAndShowTheCrackingPopup) {
    // The rejection text counts as the whole reply even with white space around it, while the two
    // markers are found anywhere inside a longer body. The third case also carries a Gold value,
    // which must not reach the lobby.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"whole reply", std::string(common::kRejectedReply)},
        {"whole reply with white space", "\n " + std::string(common::kRejectedReply) + " \n"},
        {"tampered marker inside", "{\"Rejected\":\"" + std::string(common::kTamperedMarker) + "\",\"Gold\":5}"},
        {"bad-request marker inside", "{\"Rejected\":\"" + std::string(common::kBadRequestMarker) + "\"}"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        NetTest::replies["ZB_User/Box_Open"] = {200, body, ""};
        RecordingLobby& lobby = AddLobby();
        // Closes the popup of the previous case; without this, isShowing would be true before the
        // new reply arrived.
        msg->OnClick_Cancel_Btn();
        net->Protocol_Box_Open();
        Frames(4);
        EXPECT_TRUE(lobby.calls.empty());
        EXPECT_TRUE(msg->isShowing());
        EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_Cracking));
        // Each pass adds its own lobby, so the old one is destroyed and a frame is run before the
        // next pass begins.
        e().Destroy(&lobby.object());
        Frames(1);
    }
}

TEST_F(ProtocolClient, ADispatchedReplyWithAMarkerIsNotRouted) {
    RecordingLobby& lobby = AddLobby();
    // Turned on by hand because on_recv is called directly and no command has shown it. Finding it
    // off afterwards is then the dispatcher's doing.
    msg->Switch_Loading_UI(true);
    // The marker sits between other characters, so the dispatcher has to search the text and not
    // compare it as a whole. It makes this check itself, also for replies that skipped the
    // delivery sequence.
    net->on_recv({"xx" + std::string(common::kTamperedMarker) + "xx", "Set_Nick"});
    EXPECT_TRUE(lobby.calls.empty());
    EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_Cracking));
    EXPECT_FALSE(msg->isLoadingShown()) << "the dispatcher hides the indicator before it checks";
}

TEST_F(ProtocolClient, ARefusedGoldGrantTurnsTheGrantOffWithoutAPopup) {
    RecordingLobby& lobby = AddLobby();
    const std::string rejection = nlohmann::json{{std::string(common::reply::Rejected), std::string(common::kTamperedMarker)},
                                                 {"Reason", "cheats_disabled"}}
                                      .dump();
    // As a whole reply through the delivery sequence, and as a dispatched one.
    fake().Hold(true);
    net->Protocol_Cheat_Gold();
    fake().Requests().back()->Complete(200, rejection);
    Frames(4);
    net->on_recv({"xx" + std::string(common::kTamperedMarker) + "xx", "Gold_Cheat"});
    EXPECT_EQ(lobby.calls, (std::vector<std::string>{"Refuse_Cheat_Gold", "Refuse_Cheat_Gold"}));
    EXPECT_FALSE(msg->isShowing());
    EXPECT_FALSE(net->Cheats_Allowed());
    EXPECT_TRUE(LogHas("Gold_Cheat refused by the server"));
}

TEST_F(ProtocolClient, QuestRepliesGoToTheQuestManagerAndAnUnreadableOneEndsTheGame) {
    auto& quests = game::QuestManager::Instance();
    game::Quest_Info master(5, common::Quest_Action::Get_Coin, 0, 50, 300001, 20, "Coins", "Pick coins", 0);
    // Replies name quests by Id and are matched against this list, so Id 5 must be here for the
    // good reply to be readable.
    quests.Master_Quests = {master};
    // Starts with three default quests. The reply carries a single entry with I_id 0, so the size
    // check shows that the list is updated in place and not replaced by a list of one.
    net->User().Receive_Quests(std::vector<game::Quest_Info>(3));
    net->on_recv({R"({"Quests":[{"Id":5,"I_id":0,"Value":3,"Date":"2024-01-02 03:04:05","Cleared_Date":"0001-01-01 00:00:00"}]})",
                  "Quest_List"});
    ASSERT_EQ(net->User().Receive_Quests().size(), 3u);
    EXPECT_EQ(net->User().Receive_Quests()[0].ID, 5);
    // The entry's Value of 3 arrives as the quest's current count.
    EXPECT_EQ(net->User().Receive_Quests()[0].Current_Count, 3);
    EXPECT_FALSE(msg->isShowing());

    // Each text fails at a later stage: the first is not JSON, the second has a number where the
    // list belongs, and the third names quest 77, which the master list does not hold.
    for (const char* bad : {"not json", R"({"Quests":5})", R"({"Quests":[{"Id":77}]})"}) {
        SCOPED_TRACE(bad);
        // Closes the popup left by the previous text so that isShowing speaks for this one.
        msg->OnClick_Cancel_Btn();
        net->on_recv({bad, "Quest_List"});
        EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_By_Client));
        EXPECT_TRUE(msg->isShowing());
        // Id 5 and count 3 come from the good reply above; a failed reply must not leave a
        // half-written quest behind.
        EXPECT_EQ(net->User().Receive_Quests()[0].ID, 5) << "the record stays as it was";
        EXPECT_EQ(net->User().Receive_Quests()[0].Current_Count, 3);
    }
}

TEST_F(ProtocolClient, RequestsAreNotQueuedAndRepliesComeBackInArrivalOrder) {
    RecordingLobby& lobby = AddLobby();
    fake().Hold(true);
    net->Protocol_Cheat_Gold();
    net->Protocol_Set_Nick("A");
    ASSERT_EQ(fake().Requests().size(), 2u) << "both are in flight at once";
    // The second request is answered first, and its reply must go out without waiting for the
    // older one.
    fake().Requests()[1]->Complete(200, "nick");
    Frames(3);
    fake().Requests()[0]->Complete(200, "gold");
    Frames(3);
    // Each reply finds its handler through the command it was sent with: "nick" arrives first yet
    // goes to Execute_Set_Nick, not to the handler of the first request.
    EXPECT_EQ(lobby.calls, (std::vector<std::string>{"Execute_Set_Nick:nick", "Execute_Cheat_Gold:gold"}));
}

TEST_F(ProtocolClient, CheckNetworkMapsTheDeviceReachability) {
    // The same client is asked again after each change, so the answer has to follow the device's
    // present state and cannot be remembered from the first call.
    auto& device = e().Service<engine::Device>();
    device.SetReachability(engine::NetworkReachability::NotReachable);
    EXPECT_EQ(net->CheckNetwork(), 0);
    device.SetReachability(engine::NetworkReachability::ViaLocalArea);
    EXPECT_EQ(net->CheckNetwork(), 1);
    device.SetReachability(engine::NetworkReachability::ViaCarrier);
    EXPECT_EQ(net->CheckNetwork(), 2);
}

TEST_F(ProtocolClient, FindProtocolMatchesMemberNamesExactly) {
    EXPECT_EQ(NetworkingManager::FindProtocol("Game_Clear"), Protocol::Game_Clear);
    EXPECT_EQ(NetworkingManager::FindProtocol("Conn_Test"), Protocol::Conn_Test);
    // A name that differs only by case is not found. Null is the result for no match, so callers
    // have to handle it as a value instead of expecting an error.
    EXPECT_EQ(NetworkingManager::FindProtocol("game_clear"), Protocol::Null);
    EXPECT_EQ(NetworkingManager::FindProtocol(""), Protocol::Null);
}

TEST_F(ProtocolClient, TheRecordOfSentRequestsIsBounded) {
    fake().Hold(true);
    // Five more than the limit are sent, and the record must stay at the limit. Only the size is
    // checked here, not which entries remain.
    for (std::size_t i = 0; i < NetworkingManager::kSentRecordLimit + 5; ++i) net->Protocol_Cheat_Gold();
    EXPECT_EQ(net->sentRequests().size(), NetworkingManager::kSentRecordLimit);
}
