// Sending a run's result: the theme distance total kept on the device, the theme's achievement,
// the leaderboard score and the analytics event that go with it.
#include "tests/game/net/NetFixture.h"

using namespace nettest;

class RunResult : public NetTest {
protected:
    RunResult() {
        fake().Hold(true);
        game::ChaManager::Instance().Current_Theme_ID = 3;
        game::ChaManager::Instance().Current_Cha_ID = 4;
    }
    std::size_t achievements() { return gameService().CallsOf("ReportProgress").size(); }
};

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
    EXPECT_EQ(prefs().GetInt("1Theme_meter", -1), -1) << "other themes are untouched";
}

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

    game::ChaManager::Instance().Current_Theme_ID = 0;
    net->Protocol_Game_Clear("1", "700");
    EXPECT_EQ(gameService().CallsOf("ReportScore").size(), 1u) << "no leaderboard outside themes 1 to 4";
}

TEST_F(RunResult, BoxRequestsReportTheBoxEventBeforeTheyAreSent) {
    net->Protocol_Box_Open();
    net->Protocol_Buy_Box();
    std::size_t boxes = 0;
    for (const auto& ev : analytics().events)
        if (ev.name == "Box_Buy") {
            ++boxes;
            EXPECT_EQ(ev.params, (std::vector<game::AnalyticsParam>{{"Box_Buy", std::int64_t{1}}}));
        }
    EXPECT_EQ(boxes, 2u);
}
