// Sending a run's result: the theme distance total kept on the device, the theme's achievement,
// the leaderboard score and the analytics event that go with it.
#include <optional>

#include "common/Base64.h"
#include "tests/game/net/NetFixture.h"

using namespace nettest;

class RunResult : public NetTest {
protected:
    // The expectations below rest on these two ids: theme 3 gives the key 3Theme_meter, the name
    // Glacier and the ids with theme3 in them, and character 4 is the number in the stage-clear
    // event.
    RunResult() {
        fake().Hold(true);
        game::ChaManager::Instance().Current_Theme_ID = 3;
        game::ChaManager::Instance().Current_Cha_ID = 4;
    }
    // Counts every progress report since the fixture was built, so a test that sends several runs
    // has to compare two readings.
    std::size_t achievements() { return gameService().CallsOf("ReportProgress").size(); }
};

// The score is added to the stored total and the sum is compared with 25000, inclusive: 24000 +
// 999 = 24999 stays silent, 24999 + 1 = 25000 reports. Beyond it each run reports again, even one
// that scores 0.
TEST_F(RunResult, TheThemeTotalGrowsAndPassingTheThresholdReportsEveryRun) {
    struct Case {
        int before;
        const char* score;
        int after;
        bool reported;
    };
    const Case cases[] = {
        {0, "850", 850, false},
        {24000, "999", 24999, false},
        {24999, "1", 25000, true},
        {25000, "10", 25010, true},
        {30000, "0", 30000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        // Overwriting the total makes each case independent of the sum the previous one stored.
        prefs().SetInt("3Theme_meter", c.before);
        const std::size_t reportsBefore = achievements();
        net->Protocol_Game_Clear("5", c.score);
        EXPECT_EQ(prefs().GetInt("3Theme_meter", -1), c.after);
        EXPECT_EQ(achievements() - reportsBefore, c.reported ? 1u : 0u);
        if (c.reported) {
            const auto call = gameService().CallsOf("ReportProgress").back();
            EXPECT_EQ(call.args, (std::vector<std::string>{"achievement_theme3_distance_25000", "100"}));
        }
    }
    // The default of -1 comes back only when the key was never written, which a stored 0 could not
    // show.
    EXPECT_EQ(prefs().GetInt("1Theme_meter", -1), -1) << "other themes are untouched";
}

// The score and the gold travel as text, just as they were passed in, while the character is a
// 64-bit integer. A parameter of another type would not compare equal, even with the same digits.
TEST_F(RunResult, TheStageClearEventCarriesTheThemeNameAndCharacter) {
    net->Protocol_Game_Clear("12", "850");
    ASSERT_FALSE(analytics().events.empty());
    const auto& ev = analytics().events.back();
    EXPECT_EQ(ev.name, game::analytics::kEventPostScore);
    EXPECT_EQ(ev.params, (std::vector<game::AnalyticsParam>{{game::analytics::kParamScore, std::string("850")},
                                                           {game::analytics::kParamLevel, std::string("Glacier")},
                                                           {"Gold", std::string("12")},
                                                           {game::analytics::kParamCharacter, std::int64_t{4}}}));
    EXPECT_TRUE(LogHas("Zebrook Analytics LogEvented"));
}

TEST_F(RunResult, TheLeaderboardGetsTheScoreOnlyWhileSignedIn) {
    net->Protocol_Game_Clear("1", "700");
    EXPECT_TRUE(gameService().CallsOf("ReportScore").empty());

    gameService().signInSucceeds = true;
    gameService().Authenticate({});
    net->Protocol_Game_Clear("1", "700");
    const auto scores = gameService().CallsOf("ReportScore");
    ASSERT_EQ(scores.size(), 1u);
    EXPECT_EQ(scores[0].args, (std::vector<std::string>{"700", "leaderboard_theme3"}));
    EXPECT_TRUE(LogHas("Successfully Upload Data."));

    // The calls add up over the test, so a count still at 1 means this third run reported nothing.
    game::ChaManager::Instance().Current_Theme_ID = 0;
    net->Protocol_Game_Clear("1", "700");
    EXPECT_EQ(gameService().CallsOf("ReportScore").size(), 1u) << "no leaderboard outside themes 1 to 4";
}

TEST_F(RunResult, BoxRequestsReportTheBoxEventBeforeTheyAreSent) {
    net->Protocol_Box_Open();
    net->Protocol_Buy_Box();
    std::size_t boxes = 0;
    // Other events may be in the list too, so the entries are picked by name instead of by
    // position.
    for (const auto& ev : analytics().events)
        if (ev.name == "Box_Buy") {
            ++boxes;
            EXPECT_EQ(ev.params, (std::vector<game::AnalyticsParam>{{"Box_Buy", std::int64_t{1}}}));
        }
    EXPECT_EQ(boxes, 2u);
}

// A recorded run: the ticket asked for as it started is written into its replay, the replay goes
// out (and is answered) before the result, and the ticket never reaches the log. Without a ticket
// (a server that has no such path) the replay is posted as it stands.
TEST_F(RunResult, ARecordedRunsReplayGoesOutWithItsTicketBeforeItsResult) {
    fake().Hold(false);
    const std::string ticket = "00112233445566778899aabbccddeeff";
    replies["ZB_Replay/Run_Replay"] = {200, R"({"Verified":1,"Score":100,"Gold":5})", ""};
    replies["ZB_User/Game_End"] = {200, R"({"Quests":[],"User_Gold":5})", ""};
    // The writer below keeps a reference to this list, so it must outlive every call of the
    // writer.
    std::vector<std::string> written;
    // Joining the two with a plus sign lets the decoded replay show which ticket, if any, was
    // written into it.
    net->SetTicketWriter([&](const std::string& bytes, const std::string& t) -> std::optional<std::string> {
        written.push_back(t);
        return bytes + "+" + t;
    });
    // The pass without a ticket comes second on purpose of the check: a ticket left over from the
    // first pass would show up in its replay and as a second entry in the written list.
    for (const bool withTicket : {true, false}) {
        SCOPED_TRACE(withTicket);
        if (withTicket) replies["ZB_Replay/Run_Start"] = {200, R"({"Run_Ticket":")" + ticket + "\"}", ""};
        else replies.erase("ZB_Replay/Run_Start");
        // Requests pile up over both passes. This index marks where the pass begins, so the ticket
        // request is at before and the replay at before + 1.
        const std::size_t before = fake().Requests().size();
        net->Request_Run_Ticket();
        net->SetReplaySource([] { return std::optional<std::string>("REPLAY"); });
        net->Protocol_Game_Clear("5", "100");
        Frames(20);
        std::vector<std::string> paths;
        for (std::size_t i = before; i < fake().Requests().size(); ++i)
            paths.push_back(fake().Requests()[i]->url.substr(std::string(kBase).size()));
        EXPECT_EQ(paths, (std::vector<std::string>{"ZB_Replay/Run_Start", "ZB_Replay/Run_Replay", "ZB_User/Game_End"}));
        const auto& replay = fake().Requests()[before + 1]->fields;
        // The field is found by name, so its place among the others may change.
        const auto field = std::find_if(replay.begin(), replay.end(), [](const auto& f) { return f.first == "Replay"; });
        ASSERT_NE(field, replay.end());
        EXPECT_EQ(*common::DecodeBase64(field->second), withTicket ? "REPLAY+" + ticket : "REPLAY");
    }
    EXPECT_EQ(written, std::vector<std::string>{ticket}) << "one ticket, written once";
    EXPECT_FALSE(LogHas(ticket));
}
