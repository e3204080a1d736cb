// The house ads against a real server that verifies rewarded views: a gold-buff ad is shown full
// screen with its countdown, runs its length, is redeemed, and the buff it pays for is granted; a
// closed ad pays nothing; with no server answering, the ad fails (no fill).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/ui/Label.h"
#include "game/headless/GameHost.h"
#include "game/lobby/LobbyManager.h"
#include "game/progress/QuestManager.h"
#include "server/storage/Storage.h"
#include "server/analytics/Report.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Device.h"
#include "game/net/NetworkingManager.h"
#include "game/bot/BotRunner.h"
#include "game/services/AdsManager.h"
#include "game/services/GoogleAdManager.h"
#include "game/services/AnalyticsManager.h"
#include "game/services/ServerAnalyticsService.h"
#include "game/services/HouseAdService.h"
#include "game/services/HouseRewardedAdService.h"
#include "game/services/VideoAdsManager.h"
#include "game/services/PlatformServices.h"
#include "server/EmbeddedServer.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/TestDir.h"

namespace {

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
const auto kStart = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours(10);

// One text cell of a query on the server's database.
std::string Scalar(const std::string& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string out;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
            sqlite3_column_text(s, 0) != nullptr)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return out;
}

class HouseAds : public ::testing::Test {
protected:
    HouseAds() : dir(folder.path()), db((dir / "server.db").string()) {}

    void StartServer() {
        server::ServerConfig config;
        config.db = db;
        config.contentDir = kPackage.string();
        config.settings.verifyAdViews = true;
        // The server reads the client's simulated clock, as the embedded server of a headless client does.
        config.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(simMs.load())); };
        srv.Start(std::move(config));
    }
    void StartClient(const std::string& url) {
        simMs = std::chrono::duration_cast<std::chrono::milliseconds>(kStart.time_since_epoch()).count();
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir / "client";
        o.packageDir = kPackage;
        o.serverUrl = url;
        o.deviceId = "ads-device";
        o.seed = 7;
        o.now = kStart;
        o.houseAds = true;
        o.serverAnalytics = true;
        host = herdhop_test::BootGame(std::move(o), herdhop_test::TutorialsSeen());
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            host->Frame();
            simMs = std::chrono::duration_cast<std::chrono::milliseconds>(kStart.time_since_epoch()).count() +
                    static_cast<std::int64_t>(host->engine().time().frameCount) * 1000 / 60;
        }
    }
    game::HouseAdService& Ads() {
        return dynamic_cast<game::HouseAdService&>(game::PlatformServices::Of(host->engine()).VideoAds());
    }
    // Frames until the ad is in `stage`, at most `limit` of them.
    bool FramesUntil(game::HouseAdService::Stage stage, int limit) {
        for (int i = 0; i < limit && Ads().stage() != stage; ++i) Frames(1);
        return Ads().stage() == stage;
    }
    int SentCount(const std::string& command) {
        int n = 0;
        const nlohmann::json dump = host->Dump();
        for (const auto& s : dump["sent"]) n += s["command"] == command ? 1 : 0;
        return n;
    }

    herdhop_test::TestDir folder;
    std::filesystem::path dir;
    std::string db;
    std::atomic<std::int64_t> simMs{0};
    server::EmbeddedServer srv;
    std::unique_ptr<game::GameHost> host;
};

TEST_F(HouseAds, AWatchedGoldAdIsRedeemedAndPaysTheBuffOnce) {
    StartServer();
    StartClient(srv.BaseUrl());
    Frames(170);  // in the lobby
    host->engine().MakeCurrent();
    ASSERT_EQ(Scalar(db, "SELECT buff_end IS NULL FROM accounts"), "1");

    // The second ads service (the first one's rewarded ad is played in a test below).
    game::VideoAdsManager::Instance().Show_Ads(game::Ad_Type::Double_Gold);
    ASSERT_EQ(Ads().stage(), game::HouseAdService::Stage::Starting);
    ASSERT_TRUE(FramesUntil(game::HouseAdService::Stage::Showing, 120));
    engine::Object* screen = engine::Object::Find("HouseAd_Screen");
    ASSERT_NE(screen, nullptr) << "the ad covers the screen";
    EXPECT_EQ(Ads().secondsLeft(), 15);
    EXPECT_TRUE(Ads().closable()) << "a rewarded ad can be closed, unpaid";
    EXPECT_FALSE(Ads().creative().empty());
    Frames(60 * 5);
    EXPECT_EQ(Ads().secondsLeft(), 10);
    const auto* countdown = screen->transform().Find("HouseAd_Countdown");
    ASSERT_NE(countdown, nullptr);
    EXPECT_EQ(countdown->object().GetComponent<engine::ui::Label>()->text(), "10");

    ASSERT_TRUE(FramesUntil(game::HouseAdService::Stage::Idle, 60 * 11));
    Frames(60);
    EXPECT_EQ(engine::Object::Find("HouseAd_Screen"), nullptr) << "the ad has closed";
    EXPECT_EQ(SentCount("Gold_Buff"), 1);
    EXPECT_FALSE(host->Dump()["popup"]["shown"].get<bool>()) << host->Dump()["popup"].dump();
    EXPECT_EQ(Scalar(db, "SELECT buff_end IS NOT NULL FROM accounts"), "1") << "the server granted the buff";
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE ad_type = 2 AND spent IS NOT NULL"), "1");

    // Closed before its end: skipped, nothing redeemed, nothing asked for.
    game::VideoAdsManager::Instance().Show_Ads(game::Ad_Type::Double_Gold);
    ASSERT_TRUE(FramesUntil(game::HouseAdService::Stage::Showing, 120));
    Frames(60 * 3);
    Ads().Close();
    Frames(2);
    EXPECT_EQ(Ads().stage(), game::HouseAdService::Stage::Idle);
    Frames(60);
    EXPECT_EQ(SentCount("Gold_Buff"), 1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE redeemed IS NULL"), "1");
}

TEST_F(HouseAds, WithNoServerAnsweringTheAdFailsAsNoFill) {
    // A port nothing listens on: every request fails.
    StartServer();
    const std::string url = srv.BaseUrl();
    StartClient(url);
    Frames(170);
    srv.Stop();
    host->engine().MakeCurrent();
    game::VideoAdsManager::Instance().Show_Ads(game::Ad_Type::Double_Gold);
    ASSERT_EQ(Ads().stage(), game::HouseAdService::Stage::Starting);
    ASSERT_TRUE(FramesUntil(game::HouseAdService::Stage::Idle, 600));
    EXPECT_EQ(engine::Object::Find("HouseAd_Screen"), nullptr);
    EXPECT_EQ(SentCount("Gold_Buff"), 0);
}

// The first ads service on the house ads: a rewarded ad is loaded once the game has its account, the
// gold-buff request plays it there (full screen, verified by the server) and pays once; the next one
// is loaded after it.
TEST_F(HouseAds, TheFirstServicePlaysItsLoadedRewardedAdAndPaysOnce) {
    StartServer();
    StartClient(srv.BaseUrl());
    Frames(170);
    host->engine().MakeCurrent();
    auto& first = dynamic_cast<game::HouseRewardedAdService&>(game::PlatformServices::Of(host->engine()).RewardedAds());
    ASSERT_TRUE(game::GoogleAdManager::Instance().Check_Ads()) << "loaded in the background";
    game::AdsManager::Instance().Show_Ads(game::Ad_Type::Double_Gold);
    EXPECT_EQ(Ads().stage(), game::HouseAdService::Stage::Idle) << "the second service is not asked";
    EXPECT_EQ(game::GoogleAdManager::Instance().Current_Type, game::Ad_Type::Double_Gold);
    auto stage = [&] { return first.player().stage(); };
    for (int i = 0; i < 120 && stage() != game::HouseAdService::Stage::Showing; ++i) Frames(1);
    ASSERT_EQ(stage(), game::HouseAdService::Stage::Showing);
    EXPECT_NE(engine::Object::Find("HouseAd_Screen"), nullptr);
    for (int i = 0; i < 60 * 17 && stage() != game::HouseAdService::Stage::Idle; ++i) Frames(1);
    ASSERT_EQ(stage(), game::HouseAdService::Stage::Idle);
    Frames(60);
    EXPECT_EQ(SentCount("Gold_Buff"), 1);
    EXPECT_EQ(game::GoogleAdManager::Instance().Current_Type, game::Ad_Type::Null) << "back to Null after the reward";
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE ad_type = 2 AND spent IS NOT NULL"), "1");
    EXPECT_EQ(Scalar(db, "SELECT buff_end IS NOT NULL FROM accounts"), "1");
    EXPECT_FALSE(host->Dump()["popup"]["shown"].get<bool>()) << host->Dump()["popup"].dump();
    Frames(60 * 11);  // the loading loop asks again
    EXPECT_TRUE(game::GoogleAdManager::Instance().Check_Ads()) << "the next ad is loaded";
    EXPECT_EQ(SentCount("Gold_Buff"), 1) << "paid once";
}

// A quest refresh paid by the first service's ad: the watched view of purpose Quest_Refresh is spent
// by the Quest_Get it pays for, once.
TEST_F(HouseAds, AQuestRefreshAdOfTheFirstServicePaysItsQuestGetOnce) {
    StartServer();
    StartClient(srv.BaseUrl());
    Frames(170);
    host->engine().MakeCurrent();
    auto& first = dynamic_cast<game::HouseRewardedAdService&>(game::PlatformServices::Of(host->engine()).RewardedAds());
    ASSERT_TRUE(game::GoogleAdManager::Instance().Check_Ads());
    game::LobbyManager* lobby = game::LobbyManager::Find();
    ASSERT_NE(lobby, nullptr);
    lobby->Quest_Index = 1;
    game::AdsManager::Instance().Show_Ads(game::Ad_Type::Quest_Refresh);
    for (int i = 0; i < 60 * 18 && first.rewardedState() != game::HouseRewardedAdService::State::Empty; ++i) Frames(1);
    Frames(30);
    EXPECT_EQ(SentCount("Quest_Get"), 1);
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE ad_type = 0 AND spent IS NOT NULL"), "1");
    EXPECT_FALSE(host->Dump()["popup"]["shown"].get<bool>()) << host->Dump()["popup"].dump();
}

// The first service's loaded ad when the server has gone: the view cannot start, the ad closes
// unpaid, its purpose stays set (as after any ad closed without reward), and nothing is asked for.
TEST_F(HouseAds, TheFirstServicesAdClosesUnpaidWhenTheServerIsGone) {
    StartServer();
    StartClient(srv.BaseUrl());
    Frames(170);
    host->engine().MakeCurrent();
    auto& first = dynamic_cast<game::HouseRewardedAdService&>(game::PlatformServices::Of(host->engine()).RewardedAds());
    ASSERT_TRUE(game::GoogleAdManager::Instance().Check_Ads());
    srv.Stop();
    game::AdsManager::Instance().Show_Ads(game::Ad_Type::Quest_Refresh);
    EXPECT_EQ(first.rewardedState(), game::HouseRewardedAdService::State::Showing);
    for (int i = 0; i < 600 && first.rewardedState() == game::HouseRewardedAdService::State::Showing; ++i) Frames(1);
    EXPECT_EQ(first.rewardedState(), game::HouseRewardedAdService::State::Empty) << "used up: the next one is loaded";
    EXPECT_EQ(engine::Object::Find("HouseAd_Screen"), nullptr);
    EXPECT_EQ(game::GoogleAdManager::Instance().Current_Type, game::Ad_Type::Quest_Refresh);
    EXPECT_EQ(SentCount("Quest_Get"), 0);
}

// A session of the reference bot on the house ads: a death, the continue's ad shown full screen and
// watched to its end, the run goes on; a full-screen ad after a result once the regular-ad rule allows
// (more than 3 runs since the last ad, 4 minutes); the day's report lists the runs and the ad views.
TEST_F(HouseAds, ABotSessionWatchesTheContinuesAdThenAFullScreenAdAndTheReportListsThem) {
    StartServer();
    StartClient(srv.BaseUrl());
    engine::Engine& e = host->engine();
    e.MakeCurrent();
    bool adOnScreen = false;
    auto beforeFrame = [&] {
        simMs = std::chrono::duration_cast<std::chrono::milliseconds>(kStart.time_since_epoch()).count() +
                static_cast<std::int64_t>(e.time().frameCount) * 1000 / 60;
        adOnScreen = adOnScreen || engine::Object::Find("HouseAd_Screen") != nullptr;
    };
    game::BotRunOptions takes;
    takes.theme = 1;
    takes.seed = 11;
    game::BotSession session(*host, takes, beforeFrame);
    std::string why;
    ASSERT_TRUE(session.Boot(&why)) << why;

    game::BotRunReport run;
    ASSERT_TRUE(session.PlayRun(11, run, &why)) << why;
    EXPECT_TRUE(run.continued);
    EXPECT_EQ(run.deaths.size(), 2u) << "the run went on after the continue";
    EXPECT_TRUE(adOnScreen) << "the continue's ad covered the screen";
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE ad_type = 1 AND redeemed IS NOT NULL"), "1");
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE ad_type = 4"), "0") << "the continue reset the ad clock";

    // Three runs since the last ad and five minutes: the next result brings a full-screen ad.
    ASSERT_TRUE(session.WaitForStartLine(30.0));
    e.Service<engine::Prefs>().SetInt("Play_Count", 3);
    auto& user = game::NetworkingManager::Instance().User();
    user.Regularly_Time(common::DateTimeFromSystem(e.Service<engine::Device>().UtcNow()) - std::chrono::minutes(5));
    adOnScreen = false;
    game::BotRunOptions declines = takes;
    declines.takeContinue = false;
    game::BotSession second(*host, declines, beforeFrame);
    ASSERT_TRUE(second.PlayRun(12, run, &why)) << why;
    EXPECT_FALSE(run.continued);
    // The result reaches the server as the panel is left; its reply brings the ad.
    ASSERT_TRUE(second.Settle(10.0));
    auto frame = [&] {
        beforeFrame();
        host->Frame();
    };
    for (int i = 0; i < 120 && !adOnScreen; ++i) frame();
    EXPECT_TRUE(adOnScreen);
    for (int i = 0; i < 60 * 10 && engine::Object::Find("HouseAd_Screen") != nullptr; ++i) frame();
    EXPECT_EQ(engine::Object::Find("HouseAd_Screen"), nullptr) << "a full-screen ad closes after its length";
    ASSERT_TRUE(second.WaitForStartLine(30.0));
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM ad_views WHERE ad_type = 4 AND redeemed IS NOT NULL"), "1");
    EXPECT_EQ(e.Service<engine::Prefs>().GetInt("Play_Count", -1), 0) << "the closed ad restarts the clock";
    for (int i = 0; i < 60 * 12; ++i) frame();  // the analytics batch goes out

    auto storage = server::OpenStorage(db, {});
    const auto day = std::chrono::floor<std::chrono::days>(common::ServerClockFromUtc(
        common::DateTimeFromSystem(std::chrono::system_clock::time_point(std::chrono::milliseconds(simMs.load())))));
    const auto report = server::BuildReport(*storage, day - std::chrono::days(1), day + std::chrono::days(1));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].runsPerTheme[0], 2);
    EXPECT_EQ(report[0].activeAccounts, 1);
    EXPECT_EQ(report[0].adViews[1], 2) << "the continue: the request and the video service";
    EXPECT_EQ(report[0].adCompletions[1], 1);
    EXPECT_EQ(report[0].adViews[4], 1) << "the full-screen ad";
}

// The analytics of the ads above reach the server in batches; while it is away they wait in the queue
// file, and a new start of the client delivers them.
TEST_F(HouseAds, AnalyticsReachTheServerAndWaitInTheQueueFileWhileOffline) {
    StartServer();
    StartClient(srv.BaseUrl());
    Frames(170);
    host->engine().MakeCurrent();
    auto& analytics = dynamic_cast<game::ServerAnalyticsService&>(game::PlatformServices::Of(host->engine()).Analytics());
    game::AnalyticsManager::Instance().Ad_View(game::Ad_Type::Full_Ad);
    game::AnalyticsManager::Instance().Box_Buy();
    Frames(60 * 11);  // the batch delay
    EXPECT_EQ(analytics.queued(), 0u);
    EXPECT_EQ(Scalar(db, "SELECT params FROM analytics_events WHERE name = 'Ad_View'"), R"([["Ad_Type","Full_Ad"]])");
    EXPECT_EQ(Scalar(db, "SELECT params FROM analytics_events WHERE name = 'Box_Buy'"), R"([["Box_Buy",1]])");
    EXPECT_NE(Scalar(db, "SELECT COUNT(*) FROM analytics_events WHERE name = 'login'"), "0");

    // Offline: nothing is lost, the queue is on disk.
    srv.Stop();
    game::AnalyticsManager::Instance().Ad_Complete(game::Ad_Type::ReStart);
    Frames(60 * 12);
    EXPECT_EQ(analytics.queued(), 1u);
    host.reset();
    const auto queueFile = dir / "client" / "analytics_queue.jsonl";
    ASSERT_TRUE(std::filesystem::exists(queueFile));

    server::EmbeddedServer again;
    server::ServerConfig config;
    config.db = db;
    config.contentDir = kPackage.string();
    again.Start(std::move(config));
    StartClient(again.BaseUrl());
    Frames(60 * 12);
    EXPECT_EQ(Scalar(db, "SELECT params FROM analytics_events WHERE name = 'Ad_Complete'"), R"([["Ad_Type","ReStart"]])");
    EXPECT_EQ(Scalar(db, "SELECT COUNT(*) FROM analytics_events WHERE name = 'Ad_Complete'"), "1");
    host.reset();
    again.Stop();
}

}  // namespace
