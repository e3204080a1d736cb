// Sign-in with an OpenID Connect provider, end to end: the whole game headless against the game
// server on loopback and a real provider started by the test (tests/support/OidcTestProvider.h);
// the user at the browser is the provider-walking HTTP client.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "game/data/ChaManager.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/lobby/GameRecordsPanel.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/FBManager.h"
#include "game/net/GooglePlayManager.h"
#include "game/net/NetworkingManager.h"
#include "game/services/AnalyticsService.h"
#include "game/services/OidcGameService.h"
#include "game/services/PlatformServices.h"
#include "game/services/ServiceSettings.h"
#include "server/EmbeddedServer.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/OidcTestProvider.h"
#include "tests/support/TestDir.h"

namespace {

using testsupport::OidcTestProvider;

// Counts the achievements handed to the records on their way to the server.
class CountingRecords : public game::GameRecords {
public:
    // Shares ownership of the wrapped records, so requests still reach the server and the test can
    // keep its own pointer to the counter.
    explicit CountingRecords(std::shared_ptr<game::GameRecords> inner) : inner_(std::move(inner)) {}
    void PostAchievement(const std::string& id, Done done) override {
        // A missing id starts at zero in the map, so its first post counts as 1. The count goes up
        // before the call is passed on, so a post counts whatever the server answers.
        ++posts[id];
        inner_->PostAchievement(id, std::move(done));
    }
    void PostScore(const std::string& board, std::int64_t score, Done done) override {
        inner_->PostScore(board, score, std::move(done));
    }
    void FetchAchievements(std::function<void(bool, std::vector<std::string>)> done) override {
        inner_->FetchAchievements(std::move(done));
    }
    void FetchLeaderboard(const std::string& board,
                          std::function<void(bool, std::vector<game::LeaderboardEntry>)> done) override {
        inner_->FetchLeaderboard(board, std::move(done));
    }
    // Passed on like the other calls; without it the wrapped records would no longer be polled
    // once the wrapper takes their place.
    void Poll() override { inner_->Poll(); }
    // Public for the test to read; its size is the number of different ids posted.
    std::map<std::string, int> posts;

private:
    std::shared_ptr<game::GameRecords> inner_;
};

// Device identities as the game makes them (128 random bits in hexadecimal).
constexpr const char* kDevice = "5f0c2a9e41d37b86a0e4c1f29d6b3a70";
// A second identity, for the second player and for the client without a provider, so neither
// shares the guest account of kDevice.
constexpr const char* kBareDevice = "0b1e7d24c9a85f3160e2d4b7a9c8f051";

// The same package feeds the server as its content and the client as its data, so both sides work
// from one catalogue.
const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";

// One server, one data folder and one provider for each test. The tests start several clients in
// turn against them, which is how a restart of the game, or a second player, is played out.
class SocialSignIn : public ::testing::Test {
protected:
    void SetUp() override {
        // Unavailable() returns the reason why the provider cannot run, or an empty string. A skip
        // in SetUp leaves the function at once and the test body does not run.
        if (const std::string why = OidcTestProvider::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        provider = std::make_unique<OidcTestProvider>();
        // An empty issuer means that the provider did not come up, and its error() goes into the
        // failure message.
        ASSERT_FALSE(provider->issuer().empty()) << provider->error();
        server::ServerConfig config;
        config.db = (folder.path() / "server.db").string();
        config.contentDir = kPackage.string();
        // The tests pay for their boxes with Protocol_Cheat_Gold. A character share of 1.0 and a
        // fixed seed make the boxes repeatable, which the first test needs when it expects a new
        // character from one purchase.
        config.settings.allowCheats = true;
        config.settings.boxCharacterShare = 1.0;
        config.settings.randomSeed = 7;
        // The server checks the ID tokens of the same provider, as the game's own server does.
        config.settings.oidcIssuer = provider->issuer();
        // The same client id goes into the client's provider settings in Start; the tokens are
        // issued to that id, so the two must agree.
        config.settings.oidcAudience = provider->clientId();
        srv.Start(std::move(config));
    }

    // A start of the client on the same device. The user at the browser signs in as `login`
    // (empty: nobody is there, the browser cannot be opened).
    std::unique_ptr<game::GameHost> Start(const std::string& login, const std::string& issuer = {},
                                          bool facebook = false, const std::string& device = kDevice,
                                          const std::string& folderName = "client") {
        // Calling this again with the same folderName finds the preferences of the previous
        // client, refresh token included, and so acts as a restart. Another folder and device make
        // another player.
        game::HostOptions o;
        o.headless = true;
        o.dataDir = folder.path() / folderName;
        o.packageDir = kPackage;
        o.serverUrl = srv.BaseUrl();
        o.deviceId = device;
        o.seed = 7;
        o.oidcServices = true;
        // An empty issuer means the fixture's provider. A test that stops the provider reads the
        // issuer beforehand and passes it in explicitly.
        o.googleProvider = {issuer.empty() ? provider->issuer() : issuer, provider->clientId(), ""};
        // Both sign-in kinds then talk to the same provider; without the flag the Facebook kind
        // stays unconfigured.
        if (facebook) o.facebookProvider = o.googleProvider;
        // The login is captured by value because the callback outlives this call. The fixture is
        // captured by pointer, which holds because the hosts are locals of the test bodies and go
        // before it.
        o.openBrowser = [this, login](const std::string& url) {
            // Counted before the login is looked at, so an attempt with nobody at the browser
            // counts as well.
            ++browserOpened;
            // Succeeds only when the walk through the provider's pages ends with status 200; an
            // empty login reports that the browser could not be opened.
            return !login.empty() && OidcTestProvider::SignInAs(url, login) == 200;
        };
        return herdhop_test::BootGame(std::move(o), herdhop_test::TutorialsSeen());
    }

    static void Frames(game::GameHost& host, int n) { herdhop_test::Frames(host, n); }
    // The ASSERT leaves this helper and not the test that called it: after a failed load the test
    // is marked as failed but goes on with its next line.
    static void UntilLoaded(game::GameHost& host) {
        ASSERT_TRUE(herdhop_test::FinishLoading(host)) << "the client never finished loading";
    }
    // Walks the list from its end, so of several requests with one command the newest is returned,
    // or null when none was sent. The pointer leads into the manager's list, so the tests use it
    // before they run more frames.
    static const game::NetworkingManager::SentRequest* LastSent(game::GameHost&, const std::string& command) {
        const auto& sent = game::NetworkingManager::Instance().sentRequests();
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->command == command) return &*it;
        return nullptr;
    }
    // The ids come in catalogue order, so two results can be compared directly as vectors.
    static std::vector<int> Owned() {
        std::vector<int> ids;
        for (const auto& c : game::ChaManager::Instance().Characters)
            if (c.isGot) ids.push_back(c.Cha_ID);
        return ids;
    }
    // A button's text is in the Label of its first child. A missing button, child or label gives
    // "(none)", so the comparison fails with a readable text instead of following a null pointer.
    static std::string ButtonLabel(const engine::Handle<engine::ui::Button>& b) {
        const engine::ui::Button* btn = b.get();
        if (btn == nullptr || btn->object().transform().childCount() == 0) return "(none)";
        const auto* l = btn->object().transform().GetChild(0)->object().GetComponent<engine::ui::Label>();
        return l != nullptr ? l->text() : "(none)";
    }

    // Declared first and therefore destroyed last: the server, whose database lies in this folder,
    // is gone by then.
    herdhop_test::TestDir folder;
    std::unique_ptr<OidcTestProvider> provider;
    server::EmbeddedServer srv;
    // Belongs to the fixture and not to a host, so it adds up over all the starts of one test: an
    // expected 2 in a later start includes the 1 of an earlier one.
    std::atomic<int> browserOpened{0};
};

TEST_F(SocialSignIn, AGuestSignsInKeepsTheAccountAndIsSignedInAgainSilentlyUntilSignOut) {
    int gold = 0;
    std::vector<int> owned;
    {
        // A guest with a nickname, a debug gold grant and a box bought: an account worth keeping.
        auto host = Start("alice");
        UntilLoaded(*host);
        game::NetworkingManager& net = game::NetworkingManager::Instance();
        // A guest's account code is the device identity itself, and the request for its data
        // carries no bearer token.
        EXPECT_EQ(net.User().User_Code(), kDevice);
        EXPECT_EQ(LastSent(*host, "User_Data")->bearer, false);
        net.Protocol_Set_Nick("Alicia");
        net.Protocol_Cheat_Gold();
        // The gold grant gets ten frames to be answered before the box is paid for.
        Frames(*host, 10);
        net.Protocol_Buy_Box();
        Frames(*host, 60);
        // Taken after the purchase, so that the restart below can be compared with the account
        // exactly as the sign-in found it.
        gold = net.User().User_Gold();
        owned = Owned();
        ASSERT_GT(owned.size(), 1u);

        game::LobbyManager* lobby = game::LobbyManager::Find();
        ASSERT_NE(lobby, nullptr);
        // Called by hand so that the buttons are labelled before the first one is read. The last
        // label check of this block does without it and so shows that the sign-in updates the
        // label itself.
        lobby->Check_Login();
        EXPECT_EQ(ButtonLabel(lobby->Google_Auth_Btn), "Sign in");
        lobby->Google_Btn();
        Frames(*host, 10);
        EXPECT_EQ(browserOpened.load(), 1);
        // Despite its name the flag stands for being signed in: it is true after the sign-in has
        // been answered and false after sign-out.
        EXPECT_TRUE(game::GooglePlayManager::Instance().mAuthenticating);
        // The account code has changed from the device identity to the provider's login.
        EXPECT_EQ(net.User().User_Code(), "alice");
        auto& prefs = host->engine().Service<engine::Prefs>();
        // IsAuth keeps the sign-in kind for the next start: 1 for this one, 2 for the Facebook
        // kind and 0 for a guest.
        EXPECT_EQ(prefs.GetInt("IsAuth"), 1);
        EXPECT_FALSE(prefs.GetString(game::OidcGameService::kRefreshKey).empty());
        // The refresh token is a secret: the preferences file is the user's alone, the dump hides it.
        EXPECT_EQ(host->Dump()["prefs"][game::OidcGameService::kRefreshKey], "(kept)");
        // Written out now because the next lines look at the file on disk and not at the values in
        // memory.
        ASSERT_TRUE(prefs.Save());
        const auto perms = std::filesystem::status(folder.path() / "client" / "prefs.json").permissions();
        // The mask takes the six bits of group and others, and any one of them fails the test:
        // 0600 leaves nothing, while 0640 leaves 0040.
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
        // The move of the account shows the server the ID token; the restart panel follows.
        const auto* change = LastSent(*host, "Auth_Change");
        ASSERT_NE(change, nullptr);
        EXPECT_TRUE(change->bearer);
        EXPECT_TRUE(lobby->ReStart_Panel.get()->activeSelf());
        // The first social sign-in is a sign-up.
        const auto& events =
            dynamic_cast<game::RecordingAnalyticsService&>(game::PlatformServices::Of(host->engine()).Analytics()).events;
        // The events are counted rather than searched for, so a second sign-up event would fail as
        // well. The cast above is to a reference and throws if the host uses another analytics
        // service.
        int signUps = 0;
        for (const auto& ev : events) signUps += ev.name == game::analytics::kEventSignUp ? 1 : 0;
        EXPECT_EQ(signUps, 1);
        // The label turned as the sign-in answered.
        EXPECT_EQ(ButtonLabel(lobby->Google_Auth_Btn), "Sign out");
        // Shut down before the next start, since the managers are reached through Instance() and
        // belong to one running game at a time.
        host->Shutdown();
    }
    {
        // The restart: signed in again with the kept refresh token, no browser, the same account.
        auto host = Start("");
        UntilLoaded(*host);
        game::NetworkingManager& net = game::NetworkingManager::Instance();
        // Still the 1 of the first start. The login is empty, so a browser attempt would have
        // raised the count and failed; the kept refresh token is the only way in.
        EXPECT_EQ(browserOpened.load(), 1);
        EXPECT_EQ(net.User().User_Code(), "alice");
        EXPECT_EQ(net.User().User_nick(), "Alicia");
        EXPECT_EQ(net.User().User_Gold(), gold);
        EXPECT_EQ(Owned(), owned);
        EXPECT_TRUE(LastSent(*host, "User_Data")->bearer);
        // The first client did send this command, so the check also relies on the list of sent
        // requests starting afresh with the new client.
        EXPECT_EQ(LastSent(*host, "Auth_Change"), nullptr) << "the account moves only once";

        // Sign-out forgets the refresh token.
        game::LobbyManager* lobby = game::LobbyManager::Find();
        // The same handler that signed in now signs out, because the player is signed in.
        lobby->Google_Btn();
        EXPECT_FALSE(game::GooglePlayManager::Instance().mAuthenticating);
        EXPECT_EQ(ButtonLabel(lobby->Google_Auth_Btn), "Sign in");
        // The key itself must be gone, not merely hold an empty string.
        EXPECT_FALSE(host->engine().Service<engine::Prefs>().HasKey(game::OidcGameService::kRefreshKey));
        host->Shutdown();
    }
    {
        // So the next start asks in the browser again (here nobody answers: the sign-in fails).
        auto host = Start("");
        // A fixed number of frames instead of UntilLoaded, because this start is judged by its
        // popup. No button is pressed: the start itself asks for the sign-in, and after the
        // failure IsAuth is back at 0.
        Frames(*host, 300);
        EXPECT_EQ(browserOpened.load(), 2);
        EXPECT_EQ(host->Dump()["popup"]["kind"], 3);
        EXPECT_EQ(host->engine().Service<engine::Prefs>().GetInt("IsAuth"), 0);
    }
}

// Three starts on one device: a normal sign-in, a start with the provider stopped, and the start
// after that, which must get in as the guest of the device.
TEST_F(SocialSignIn, AProviderThatIsDownGivesThePopupAndTheNextStartIsAGuest) {
    const std::string issuer = provider->issuer();
    {
        auto host = Start("alice");
        UntilLoaded(*host);
        game::LobbyManager::Find()->Google_Btn();
        Frames(*host, 10);
        ASSERT_EQ(game::NetworkingManager::Instance().User().User_Code(), "alice");
        host->Shutdown();
    }
    // The game server keeps running, so what fails in the next start is the sign-in and not the
    // connection to the game.
    provider->Stop();
    {
        auto host = Start("", issuer);
        Frames(*host, 300);
        EXPECT_EQ(host->Dump()["popup"]["shown"], true);
        EXPECT_EQ(host->Dump()["popup"]["kind"], 3);
        EXPECT_EQ(host->engine().Service<engine::Prefs>().GetInt("IsAuth"), 0);
        // The 1 comes from alice's sign-in in the first block. The callback counts even with an
        // empty login, so an attempt in this start would show as 2.
        EXPECT_EQ(browserOpened.load(), 1) << "an unreachable provider opens no browser";
        host->Shutdown();
    }
    {
        auto host = Start("", issuer);
        UntilLoaded(*host);
        // The failed start left IsAuth at 0, so the provider, still down, is not needed, and the
        // account is the one named by the device again.
        EXPECT_EQ(game::NetworkingManager::Instance().User().User_Code(), kDevice);
        EXPECT_EQ(host->Dump()["popup"]["shown"], false);
    }
}

TEST_F(SocialSignIn, AchievementsAndBestDistancesShowOnTheLobbysOwnScreens) {
    auto host = Start("bob");
    // Set before loading finishes, so the purchases below count on from 8 and pass ten without
    // buying ten boxes.
    host->engine().Service<engine::Prefs>().SetInt("Box_Open_Count", 8);
    UntilLoaded(*host);
    game::NetworkingManager& net = game::NetworkingManager::Instance();
    // A reference cast: any other service type throws here instead of giving a null pointer.
    auto& service = dynamic_cast<game::OidcGameService&>(game::PlatformServices::Of(host->engine()).Game());
    auto counting = std::make_shared<CountingRecords>(service.sharedRecords());
    // The wrapper takes the place of the service's own records and forwards to them, so the posts
    // are counted and still stored on the server, where the screen below reads them.
    service.SetRecords(counting);
    net.Protocol_Cheat_Gold();
    Frames(*host, 10);
    // The 9th, 10th and 11th boxes: the tenth reports its achievement, once.
    for (int i = 0; i < 3; ++i) {
        net.Protocol_Buy_Box();
        Frames(*host, 40);
    }
    // 8 stored and 3 bought make 11, so one box after the tenth is included and a repeated report
    // would be noticed.
    EXPECT_EQ(host->engine().Service<engine::Prefs>().GetInt("Box_Open_Count"), 11);
    EXPECT_EQ(counting->posts[std::string(game::service_ids::kBox10Achievement)], 1);
    // The line above inserts the id when it is missing, so that line proves the single post and
    // this one proves that no other achievement was reported.
    EXPECT_EQ(counting->posts.size(), 1u);

    // The lobby's screen lists what the server keeps.
    game::LobbyManager* lobby = game::LobbyManager::Find();
    lobby->OnClick_Social_Ache();
    Frames(*host, 3);
    game::GameRecordsPanel* panel = game::GameRecordsPanel::Of(host->engine());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(panel->title(), "Achievements");
    const auto rows = panel->rows();
    // One row for each known achievement, reached or not; a reached one begins with "[x]", which
    // the loop below tests as a prefix.
    ASSERT_EQ(rows.size(), game::GameRecordsPanel::AllAchievements().size());
    int done = 0;
    for (const std::string& r : rows) done += r.rfind("[x]", 0) == 0 ? 1 : 0;
    EXPECT_EQ(done, 1);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "[x] 10 boxes opened"), rows.end());
    panel->Records_Close();
    EXPECT_FALSE(panel->shown());

    // Scores go to the leaderboard only while signed in; the board keeps the best.
    lobby->OnClick_Social_Ranking();
    Frames(*host, 3);
    // "bob" has so far only been named as the user at the browser. Nobody has signed in yet, so
    // the board shows its hint instead of entries.
    EXPECT_EQ(panel->rows(), std::vector<std::string>{"No distance yet: play a run while signed in."});
    panel->Records_Close();
    net.Protocol_Set_Nick("Bobby");
    Frames(*host, 10);
    lobby->Google_Btn();
    Frames(*host, 10);
    ASSERT_TRUE(service.IsAuthenticated());
    // The account moved: the game asks for a restart, and signs in again by itself.
    host->Shutdown();
    // The new client is built before the assignment destroys the old one, so the old one has to be
    // shut down beforehand. The lobby, panel and manager taken from it are looked up again below.
    host = Start("");
    UntilLoaded(*host);
    ASSERT_TRUE(game::PlatformServices::Of(host->engine()).Game().IsAuthenticated());
    lobby = game::LobbyManager::Find();
    game::NetworkingManager& net2 = game::NetworkingManager::Instance();
    // A run with no input after the first tap: the rider dies, the result panel's back key sends the
    // run, and the server enters its distance on the theme's board.
    auto deliver = [&](game::ScriptEvent::Kind kind) {
        // Sends one input due on the next frame. Its ASSERT leaves only the lambda, so the test
        // itself goes on after a refusal.
        game::ScriptEvent ev;
        ev.kind = kind;
        ev.frame = host->engine().time().frameCount + 1;
        std::string why;
        ASSERT_TRUE(host->Deliver(ev, &why)) << why;
    };
    // Taps close the title overlay, then start the run; today's login bonus is collected on the way.
    for (int i = 0; i < 4 && host->Dump()["rider"]["isRun"] != true; ++i) {
        // At most four inputs, each followed by 20 frames, until the rider runs. While the bonus
        // panel is open its button is clicked instead of tapping.
        if (host->Dump()["lobby"]["bonusPanel"] == true) {
            game::ScriptEvent click;
            click.kind = game::ScriptEvent::Kind::Click;
            click.name = "LBonus_Btn";
            click.frame = host->engine().time().frameCount + 1;
            std::string why;
            ASSERT_TRUE(host->Deliver(click, &why)) << why;
        } else {
            deliver(game::ScriptEvent::Kind::Tap);
        }
        Frames(*host, 20);
    }
    ASSERT_EQ(host->Dump()["rider"]["isRun"], true);
    // Enough frames for the unsteered rider to die and the result panel to open; the Back event
    // below depends on that panel.
    Frames(*host, 1400);
    deliver(game::ScriptEvent::Kind::Back);
    Frames(*host, 200);
    // Index 1 is the theme whose board is titled Savanna below, so the account's best and the
    // board's entry must be the same number.
    const int best = net2.User().Theme_Top_Score()[1];
    ASSERT_GT(best, 0);
    lobby->OnClick_Social_Ranking();
    Frames(*host, 3);
    panel = game::GameRecordsPanel::Of(host->engine());
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(panel->title(), "Best distances: Savanna");
    // The player's own row says "You" and not the nickname Bobby. A best of 57 would read "1. You
    // 57 m", with two spaces before the number.
    EXPECT_EQ(panel->rows(), std::vector<std::string>{"1. You  " + std::to_string(best) + " m"});
}

TEST_F(SocialSignIn, TheFacebookKindTakesItsProfileFromTheIdToken) {
    // The third argument gives the Facebook kind the same provider as the Google kind, so alice
    // can answer here too.
    auto host = Start("alice", {}, true);
    UntilLoaded(*host);
    game::LobbyManager* lobby = game::LobbyManager::Find();
    lobby->Check_Login();
    EXPECT_EQ(ButtonLabel(lobby->FB_Auth_Btn), "Sign in");
    lobby->FB_Btn();
    Frames(*host, 10);
    game::NetworkingManager& net = game::NetworkingManager::Instance();
    EXPECT_TRUE(game::FBManager::Instance().isAuthed);
    EXPECT_EQ(net.User().User_Code(), "alice");
    // The name and email come from the provider's profile of alice; the test sets neither of them
    // in the game.
    EXPECT_EQ(net.User().User_Name(), "Alice Example");
    EXPECT_EQ(net.User().User_Email(), "alice@example.test");
    EXPECT_EQ(host->engine().Service<engine::Prefs>().GetInt("IsAuth"), 2);
    const auto* change = LastSent(*host, "Auth_Change");
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->bearer);
    EXPECT_TRUE(lobby->ReStart_Panel.get()->activeSelf());
    EXPECT_EQ(ButtonLabel(lobby->FB_Auth_Btn), "Sign out");
    // No friend linked yet: the friends ranking asks with an empty list, and nothing ends.
    game::FBManager::Instance().Request_Friends_Ranking();
    Frames(*host, 5);
    const auto* sent = LastSent(*host, "Friends_Ranking");
    ASSERT_NE(sent, nullptr);
    std::string list;
    // The request's fields are name and value pairs; the friend list travels as JSON text under
    // "data".
    for (const auto& [name, value] : sent->fields)
        if (name == "data") list = value;
    // Compared as exact text: an empty array has to be sent, not a missing or empty field.
    EXPECT_EQ(list, R"({"data":[]})");
    EXPECT_EQ(host->Dump()["popup"]["shown"], false);
}

TEST_F(SocialSignIn, TwoPlayersBecomeFriendsByCodeAndSeeEachOtherInTheFriendsRanking) {
    // The friends screen of the lobby, after `typed` is entered in its field (empty: nothing typed).
    auto friendsScreen = [](game::GameHost& host, const std::string& typed) {
        // Opens the screen afresh on each call, so the rows belong to the current state of the
        // list.
        game::LobbyManager::Find()->OnClick_Social_Friends();
        Frames(host, 3);
        if (!typed.empty()) {
            game::ScriptEvent ev;
            ev.kind = game::ScriptEvent::Kind::Text;
            ev.name = "Friend_Code_Input";
            ev.value = typed;
            ev.frame = host.engine().time().frameCount + 1;
            std::string why;
            EXPECT_TRUE(host.Deliver(ev, &why)) << why;
            Frames(host, 4);
        }
        // The lambda returns by value, so the callers keep these rows while the screen changes or
        // closes.
        return game::GameRecordsPanel::Of(host.engine())->rows();
    };
    auto signIn = [](game::GameHost& host, const char* nick) {
        UntilLoaded(host);
        // The nickname is set while still a guest and moves with the account, which is why the
        // other player later sees it.
        game::NetworkingManager::Instance().Protocol_Set_Nick(nick);
        Frames(host, 5);
        game::LobbyManager::Find()->FB_Btn();
        Frames(host, 10);
        ASSERT_TRUE(game::FBManager::Instance().isAuthed);
    };
    std::string aliceCode;
    {
        // Each player has a device and a data folder of their own, "a" here and "b" below, while
        // both accounts live on the one server.
        auto host = Start("alice", {}, true, kDevice, "a");
        signIn(*host, "Alicia");
        const auto rows = friendsScreen(*host, "");
        ASSERT_FALSE(rows.empty());
        ASSERT_EQ(rows[0].rfind("Your friend code: ", 0), 0u) << rows[0];
        // 18 is the length of "Your friend code: ", so the rest of the row is the code alone: four
        // characters, a hyphen and four more.
        aliceCode = rows[0].substr(18);
        ASSERT_EQ(aliceCode.size(), 9u) << "shown as XXXX-XXXX";
        EXPECT_NE(std::find(rows.begin(), rows.end(), "No friends yet."), rows.end());
        host->Shutdown();
    }
    {
        auto host = Start("bob", {}, true, kBareDevice, "b");
        signIn(*host, "Bobby");
        const std::string ownCode = friendsScreen(*host, "")[0].substr(18);
        struct Case {
            std::string typed;
            std::string message;
        };
        // The code typed in lower case must be accepted as well. The cast to unsigned char is
        // needed because tolower is undefined for negative values.
        std::string lower = aliceCode;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The order matters: the first two entries must not link anyone, the third makes the
        // friendship, and the fourth, the same code in its shown form, must find it already there.
        const Case cases[] = {
            {"ZZZZ-ZZZZ", "No player has that code."},
            {ownCode, "That is your own code."},
            {lower, "You are friends with Alicia now."},
            {aliceCode, "You are friends with Alicia already."},
        };
        for (const Case& c : cases) {
            const auto rows = friendsScreen(*host, c.typed);
            EXPECT_NE(std::find(rows.begin(), rows.end(), c.message), rows.end()) << c.typed;
        }
        const auto rows = friendsScreen(*host, "");
        // Two accepted spellings of one code still leave a single row for the friend.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Alicia"), 1);
        game::GameRecordsPanel::Of(host->engine())->Records_Close();

        // The friends ranking: the friend list goes to the server, whose reply fills the rows.
        game::LobbyManager* lobby = game::LobbyManager::Find();
        lobby->Switch_Friends_Ranking();
        Frames(*host, 10);
        const auto* sent = LastSent(*host, "Friends_Ranking");
        ASSERT_NE(sent, nullptr);
        std::string list;
        for (const auto& [name, value] : sent->fields)
            if (name == "data") list = value;
        std::string bare = aliceCode;
        // The list carries the code without its hyphen: ABCD-EFGH on the screen is sent as
        // friend:ABCDEFGH.
        bare.erase(4, 1);
        EXPECT_NE(list.find("friend:" + bare), std::string::npos) << list;
        EXPECT_TRUE(sent->bearer);
        // The reply is applied (Alicia has no distance in the theme yet, so no row is hers).
        EXPECT_EQ(host->Dump()["popup"]["shown"], false);
        EXPECT_EQ(host->Dump()["lobby"]["ranking"]["friends"], true);
        host->Shutdown();
    }
    {
        // The link is mutual.
        auto host = Start("", {}, true, kDevice, "a");
        UntilLoaded(*host);
        // Nobody is at the browser, so this sign-in comes from the refresh token kept in folder
        // "a".
        ASSERT_TRUE(game::FBManager::Instance().isAuthed);
        const auto rows = friendsScreen(*host, "");
        // Alice never typed a code; Bobby is in her list because he entered hers.
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "Bobby"), 1);
    }
}

TEST_F(SocialSignIn, WithoutAProviderTheButtonsSayTheServiceIsUnavailable) {
    // Built without Start, which would always configure the Google provider.
    game::HostOptions o = herdhop_test::HeadlessOptions(folder.path() / "bare", nullptr, kBareDevice);
    o.serverUrl = srv.BaseUrl();
    o.oidcServices = true;  // no provider configured for either kind
    auto host = herdhop_test::BootGame(std::move(o), herdhop_test::TutorialsSeen());
    UntilLoaded(*host);
    game::LobbyManager* lobby = game::LobbyManager::Find();
    ASSERT_NE(lobby, nullptr);
    lobby->Check_Login();
    EXPECT_EQ(ButtonLabel(lobby->Google_Auth_Btn), game::LobbyManager::kUnavailableLabel);
    EXPECT_EQ(ButtonLabel(lobby->FB_Auth_Btn), game::LobbyManager::kUnavailableLabel);
    EXPECT_FALSE(lobby->Google_Auth_Btn.get()->isEnabled());
    // The handlers are called directly, past the disabled button, and must neither open a popup
    // nor change the guest account.
    lobby->Google_Btn();
    lobby->FB_Btn();
    Frames(*host, 10);
    EXPECT_EQ(host->Dump()["popup"]["shown"], false);
    EXPECT_EQ(game::NetworkingManager::Instance().User().User_Code(), kBareDevice);
}

}  // namespace
