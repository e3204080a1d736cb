// Rewarded and full-screen ads over the stand-in services, and the analytics events they send.
#include "game/services/AdsManager.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/GoogleAdManager.h"
#include "game/services/VideoAdsManager.h"
#include "tests/game/net/NetFixture.h"

using namespace nettest;
using game::Ad_Type;
using game::ShowResult;

// Shared set-up for the ad tests: a lobby and a play object that count what they are told, a play
// counter and a fixed clock. AdsManager decides whether an ad is needed and which service shows
// it, and the results are read from those objects, the services' call counts, the log and the
// analytics events.
class Ads : public NetTest {
protected:
    Ads() {
        fake().Hold(true);
        // Starts above zero so that a reset to 0 can be seen.
        prefs().SetInt("Play_Count", 4);
        lobby = &AddLobby();
        play = &AddPlay();
        // Midnight on a fixed day, so the stored ad time can be compared exactly in
        // ExpectAdClockReset.
        e().Service<engine::Device>().UseSimulatedClock(std::chrono::sys_days{std::chrono::year{2024} / 5 / 6});
    }
    // Collects the first parameter of each event with this name, in sending order. That parameter
    // must exist and hold a string, otherwise at() or std::get throws and the test fails.
    std::vector<std::string> EventsNamed(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& ev : analytics().events)
            if (ev.name == name) out.push_back(std::get<std::string>(ev.params.at(0).value));
        return out;
    }
    // The default of -1 keeps a missing counter from passing as a reset one.
    void ExpectAdClockReset() {
        EXPECT_EQ(prefs().GetInt("Play_Count", -1), 0);
        EXPECT_EQ(net->User().Regularly_Time(), *common::ParseDateTime("2024-05-06 00:00:00"));
    }
    // Both point at objects made by AddLobby and AddPlay; nothing here deletes them.
    RecordingLobby* lobby = nullptr;
    RecordingPlay* play = nullptr;
};

TEST_F(Ads, AContinueGrantedByTheAccountNeedsNoAdAndStillResetsTheAdClock) {
    net->User().Restart(1);
    game::AdsManager::Instance().Show_Ads(Ad_Type::ReStart);
    EXPECT_EQ(play->restartGranted, 1);
    ExpectAdClockReset();
    EXPECT_EQ(videoAds().CountOf("Show"), 0u);
    // The view event is sent even though no ad is shown, so Ad_View counts requests as well as
    // real showings.
    EXPECT_EQ(EventsNamed("Ad_View"), std::vector<std::string>{"ReStart"});
}

TEST_F(Ads, APermanentGoldBuffGrantsNothingAndShowsNothing) {
    net->User().Double_gold(1);
    game::AdsManager::Instance().Show_Ads(Ad_Type::Double_Gold);
    EXPECT_EQ(videoAds().CountOf("Show"), 0u);
    EXPECT_EQ(rewardedAds().CountOf("ShowRewarded"), 0u);
    EXPECT_TRUE(fake().Requests().empty()) << "no gold buff request";
    // The clock resets although neither a reward nor an ad came of the call.
    ExpectAdClockReset();
}

TEST_F(Ads, AQuestRefreshGrantedByTheAccountCompletesAtOnce) {
    net->User().Quest_reset(1);
    game::AdsManager::Instance().Show_Ads(Ad_Type::Quest_Refresh);
    // No frame is run first: a refresh granted by the account completes inside Show_Ads.
    EXPECT_EQ(lobby->calls, std::vector<std::string>{"Quest_Ads_Complete"});
}

TEST_F(Ads, TheContinueIsPaidByTheVideoServiceAfterAShortDelay) {
    game::AdsManager::Instance().Show_Ads(Ad_Type::ReStart);
    EXPECT_EQ(videoAds().CountOf("Show"), 1u);
    // The reward must wait for the service's answer, so right after the call nothing has been
    // granted.
    EXPECT_EQ(play->restartGranted, 0);
    Frames(45);  // the stand-in answers half a second later
    EXPECT_EQ(play->restartGranted, 1);
    EXPECT_TRUE(LogHas("OnReStartCallBack result : Finished"));
    // Two views (the request and the video service) and one completion.
    EXPECT_EQ(EventsNamed("Ad_View"), (std::vector<std::string>{"ReStart", "ReStart"}));
    EXPECT_EQ(EventsNamed("Ad_Complete"), std::vector<std::string>{"ReStart"});
    // Another second or so of frames, to catch a second payment that arrives late.
    Frames(60);
    EXPECT_EQ(play->restartGranted, 1) << "paid once";
}

TEST_F(Ads, TheContinueNeverUsesTheFirstServiceEvenWithAnAdLoaded) {
    // Has to be set before Load_Ad, since it decides whether that load finds an ad.
    rewardedAds().fill = true;
    auto& google = game::GoogleAdManager::Instance();
    google.Load_Ad();
    // Without this the zero count below would prove little, as the first service might simply have
    // had nothing to show.
    ASSERT_TRUE(google.Check_Ads());
    game::AdsManager::Instance().Show_Ads(Ad_Type::ReStart);
    EXPECT_EQ(rewardedAds().CountOf("ShowRewarded"), 0u);
    EXPECT_EQ(videoAds().CountOf("Show"), 1u);
}

TEST_F(Ads, AQuestRefreshUsesALoadedFirstServiceAdAndPaysOnce) {
    rewardedAds().fill = true;
    auto& google = game::GoogleAdManager::Instance();
    google.Load_Ad();
    game::AdsManager::Instance().Show_Ads(Ad_Type::Quest_Refresh);
    // Show, reward and completion all happen within the one call, so there are no frames to run
    // here.
    EXPECT_EQ(rewardedAds().CountOf("ShowRewarded"), 1u);
    EXPECT_EQ(videoAds().CountOf("Show"), 0u);
    EXPECT_EQ(lobby->calls, std::vector<std::string>{"Quest_Ads_Complete"});
    // The pending type is cleared once the reward has been paid.
    EXPECT_EQ(google.Current_Type, Ad_Type::Null);
    EXPECT_EQ(EventsNamed("Ad_Complete"), std::vector<std::string>{"Quest_Refresh"});
    EXPECT_TRUE(LogHas("HandleRewardBasedVideoRewarded event received for 1 reward"));
}

TEST_F(Ads, WithNothingLoadedTheFirstServiceLoadsAndTheVideoServiceShows) {
    game::AdsManager::Instance().Show_Ads(Ad_Type::Quest_Refresh);
    // At least one rather than exactly one, because the manager also keeps asking in a loop of its
    // own while no ad is loaded.
    EXPECT_GE(rewardedAds().CountOf("LoadRewarded"), 1u);
    EXPECT_TRUE(LogHas("HandleRewardBasedVideoFailedToLoad event received with message: "));
    EXPECT_EQ(videoAds().CountOf("Show"), 1u);
    Frames(45);
    EXPECT_EQ(lobby->calls, std::vector<std::string>{"Quest_Ads_Complete"});
    EXPECT_TRUE(LogHas("QuestRefresh Ads Finished. Get Reward."));
}

TEST_F(Ads, VideoAnswersByPurpose) {
    // One answer from the video service and what should follow: the log line, the two counters on
    // the play object, and whether a gold buff request goes out.
    struct Case {
        Ad_Type type;
        ShowResult result;
        const char* logLine;
        int restarts, reopens;
        bool goldBuffSent;
    };
    const Case cases[] = {
        {Ad_Type::Double_Gold, ShowResult::Skipped, "Ads Skipped.", 0, 0, false},
        {Ad_Type::Double_Gold, ShowResult::Failed, "Show Ads Failed.", 0, 0, false},
        {Ad_Type::Double_Gold, ShowResult::Finished, "DoubleGold Ads Finished. Get Reward.", 0, 0, true},
        {Ad_Type::ReStart, ShowResult::Skipped, "OnReStartCallBack result : Skipped", 0, 1, false},
        // A failed continue ad ends the run (the result panel follows), so the rider never waits.
        {Ad_Type::ReStart, ShowResult::Failed, "Show Ads Failed.", 1, 0, false},
        {Ad_Type::Regularly, ShowResult::Finished, "Regularly Ads Finished. Get Reward.", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(game::Ad_TypeName(c.type)) + " " + std::string(game::ShowResultName(c.result)));
        // The play object lives through all the cases, so its counters start from zero each time.
        play->restartGranted = play->continueReopened = 0;
        const std::size_t sentBefore = fake().Requests().size();
        // Two cases expect the same "Show Ads Failed." line; without clearing, the first could
        // satisfy the check for the second.
        e().log().Clear();
        videoAds().result = c.result;
        // Calls the video manager directly, past the account grants and the choice of service that
        // AdsManager makes.
        game::VideoAdsManager::Instance().Show_Ads(c.type);
        Frames(45);
        EXPECT_TRUE(LogHas(c.logLine));
        // This counter also goes up when a failed continue ends the run, so it does not by itself
        // mean that an ad was watched.
        EXPECT_EQ(play->restartGranted, c.restarts);
        EXPECT_EQ(play->continueReopened, c.reopens);
        // The size comparison comes first, so an old request is not mistaken for a new one and
        // back() is never called on an empty list.
        const bool sent = fake().Requests().size() > sentBefore &&
                          fake().Requests().back()->url == std::string(kBase) + "ZB_User/Gold_Buff";
        EXPECT_EQ(sent, c.goldBuffSent);
    }
}

TEST_F(Ads, NoVideoReadyShowsNothingAndAContinueEndsTheRun) {
    videoAds().ready = false;
    game::AdsManager::Instance().Show_Ads(Ad_Type::Double_Gold);
    // Well past the half second an answer takes, so nothing is merely late.
    Frames(120);
    EXPECT_EQ(play->restartGranted, 0);
    EXPECT_EQ(videoAds().CountOf("Show"), 0u);
    // The continue's ad cannot be shown: the run goes to its result instead of waiting for an answer.
    game::AdsManager::Instance().Show_Ads(Ad_Type::ReStart);
    Frames(120);
    EXPECT_EQ(play->restartGranted, 1);
    EXPECT_EQ(videoAds().CountOf("Show"), 0u);
    EXPECT_TRUE(LogHas("No continue ad can be shown; the run ends."));
}

TEST_F(Ads, FullScreenAdsShowWhenLoadedAndResetTheAdClockWhenClosed) {
    auto& google = game::GoogleAdManager::Instance();
    Frames(1);  // Start loads the first full-screen ad; the stand-in has none
    google.Show_Full_Ads();
    // With no ad loaded the call is a quiet no-op, and no view is reported for it.
    EXPECT_EQ(rewardedAds().CountOf("Interstitial.Show"), 0u);
    EXPECT_TRUE(EventsNamed("Ad_View").empty());

    rewardedAds().fill = true;
    // The earlier load came back empty, so a new one is needed now that the service has an ad to
    // give.
    google.Load_Full_Ad();
    google.Show_Full_Ads();
    EXPECT_EQ(rewardedAds().CountOf("Interstitial.Show"), 1u);
    EXPECT_EQ(EventsNamed("Ad_View"), std::vector<std::string>{"Full_Ad"});
    // No frame separates this from Show_Full_Ads: showing, closing, destroying the old ad and
    // loading the next all happen within that call.
    ExpectAdClockReset();
    EXPECT_EQ(rewardedAds().CountOf("Interstitial.Destroy"), 1u);
    ASSERT_TRUE(google.ms_Ad);
    EXPECT_TRUE(google.ms_Ad->IsLoaded()) << "a new one is loaded after each close";
}

TEST_F(Ads, TheLoadingLoopKeepsAskingTheFirstServiceForAnAd) {
    game::AdsManager::Instance();
    // Taken after the manager exists, so requests made during its creation do not count towards
    // the two expected later.
    const std::size_t first = rewardedAds().CountOf("LoadRewarded");
    // Eleven seconds at 60 frames a second, which takes in the asks at about 5 and 10 seconds.
    Frames(60 * 11);
    EXPECT_GE(rewardedAds().CountOf("LoadRewarded"), first + 2) << "one ask every 5 s while none is loaded";
    EXPECT_EQ(rewardedAds().lastRequest().keywords, std::vector<std::string>{"game"});
    EXPECT_EQ(rewardedAds().lastRequest().birthYear, 1985);
    EXPECT_EQ(rewardedAds().lastRequest().extras,
              (std::vector<std::pair<std::string, std::string>>{{"color_bg", "9B30FF"}}));
}

TEST_F(Ads, AnalyticsNamesAdTypesThemesAndSignUpKinds) {
    auto& a = game::AnalyticsManager::Instance();
    // This relies on the Instance call above being the first one, since the login event is sent at
    // creation.
    EXPECT_EQ(analytics().events.at(0).name, game::analytics::kEventLogin) << "sent when the manager is created";
    a.Ad_View(Ad_Type::Full_Ad);
    EXPECT_EQ(EventsNamed("Ad_View"), std::vector<std::string>{"Full_Ad"});
    // Kinds 0 and 1 share a name, and the unlisted 7 falls back to it as well.
    const std::pair<int, const char*> signUps[] = {{0, "Google"}, {1, "Google"}, {2, "Facebook"}, {3, "Apple"}, {7, "Google"}};
    for (const auto& [kind, name] : signUps) {
        a.Sign_Up(kind);
        EXPECT_EQ(std::get<std::string>(analytics().events.back().params.at(0).value), name) << kind;
    }
    // Themes arrive as text. A number without a name, such as 9, and text that is no number, such
    // as x, both give "none" instead of failing.
    for (const auto& [theme, name] : std::vector<std::pair<std::string, std::string>>{
             {"0", "none"}, {"1", "Savanna"}, {"3", "Glacier"}, {"4", "Volcano"}, {"9", "none"}, {"x", "none"}}) {
        a.Stage_Clear("10", theme, "1");
        // The theme is the second parameter of this event, so EventsNamed, which reads the first,
        // cannot be used.
        EXPECT_EQ(std::get<std::string>(analytics().events.back().params.at(1).value), name) << theme;
    }
}
