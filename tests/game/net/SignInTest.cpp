// Identifying the user after sign-in, the sign-in change sent on the first social sign-in, and the
// Google, Facebook and Game Center managers over their stand-in services.
#include "game/net/FBManager.h"
#include "game/net/GameCenterManager.h"
#include "game/net/GooglePlayManager.h"
#include "tests/game/net/NetFixture.h"

using namespace nettest;
using game::Auth_Type;
using game::Msg_Type;

namespace {

// Counts exact matches, so a test can tell one request from a repeated one.
std::size_t CountSent(const std::vector<std::string>& paths, const std::string& path) {
    return static_cast<std::size_t>(std::count(paths.begin(), paths.end(), path));
}

}  // namespace

class SignIn : public NetTest {
protected:
    // With the transport on hold, the tests read the requests as they were sent, without any reply
    // changing the state in between.
    SignIn() { fake().Hold(true); }
    // This is the game-wide flag. FBManager keeps an isAuthed of its own, and the two can differ:
    // after a failed Facebook login at start-up this one is true and the other false.
    bool authed() { return game::GameManager::Instance().isAuthed; }
};

// The kind is set to Google first so that its return to Guest is visible. The id passed in is
// dropped for a guest, and the device id becomes the user code.
TEST_F(SignIn, AGuestTakesTheDeviceIdAndSendsNoSignInChange) {
    net->User().Auth(Auth_Type::Google);
    net->Set_User_Id("ignored", Auth_Type::Guest);
    EXPECT_EQ(net->User().User_Code(), kDevice);
    EXPECT_EQ(net->User().Auth(), Auth_Type::Guest);
    EXPECT_TRUE(fake().Requests().empty());
    EXPECT_FALSE(authed()) << "the start-up marks a guest identified itself";
    EXPECT_EQ(prefs().GetInt("IsAuth", 0), 0);
}

// IsAuth holds the kind of the first social sign-in, here 1 for Google, and the request carries
// the same number as text. Once it is set, the second call finds the account already moved and
// sends nothing.
TEST_F(SignIn, TheFirstGoogleSignInMovesTheAccountOnceAndSetsIsAuth) {
    msg->Switch_Loading_UI(true);
    net->Set_User_Id("g-player", Auth_Type::Google);
    EXPECT_EQ(net->User().User_Code(), "g-player");
    EXPECT_EQ(net->User().Auth(), Auth_Type::Google);
    EXPECT_EQ(SentPaths(), std::vector<std::string>{"ZB_User/Change_Auth"});
    EXPECT_EQ(LastFields()[0], (std::pair<std::string, std::string>{"Auth_Type", "1"}));
    EXPECT_EQ(prefs().GetInt("IsAuth", 0), 1);
    EXPECT_TRUE(authed());
    EXPECT_TRUE(LogHas("Google User Authed"));
    ASSERT_FALSE(analytics().events.empty());
    EXPECT_EQ(analytics().events.back().name, game::analytics::kEventSignUp);
    EXPECT_EQ(analytics().events.back().params, (std::vector<game::AnalyticsParam>{{"Sign_Type", std::string("Google")}}));

    net->Set_User_Id("g-player", Auth_Type::Google);
    EXPECT_EQ(CountSent(SentPaths(), "ZB_User/Change_Auth"), 1u) << "a second sign-in sends nothing";
}

// With IsAuth already at 2, a Google sign-in replaces the user code but leaves the kind at
// FaceBook and sends no request. Apple is the exception and replaces the kind as well.
TEST_F(SignIn, AuthKeepsItsFirstSocialKindExceptForApple) {
    net->User().Auth(Auth_Type::FaceBook);
    prefs().SetInt("IsAuth", 2);
    net->Set_User_Id("g-player", Auth_Type::Google);
    EXPECT_EQ(net->User().Auth(), Auth_Type::FaceBook);
    EXPECT_EQ(net->User().User_Code(), "g-player");
    EXPECT_TRUE(fake().Requests().empty());

    net->Set_User_Id("apple-1", Auth_Type::Apple);
    EXPECT_EQ(net->User().Auth(), Auth_Type::Apple);
    EXPECT_TRUE(LogHas("Apple User Authed"));
}

// For Facebook the first argument is the whole profile as JSON, not a bare id. The mail has to be
// taken from it before the request is built, since the request's third field carries it.
TEST_F(SignIn, AFacebookProfileGivesTheIdAndMail) {
    net->Set_User_Id(R"({"id":"fb-9","name":"Ann","email":"ann@example.test"})", Auth_Type::FaceBook);
    EXPECT_EQ(net->User().User_Code(), "fb-9");
    EXPECT_EQ(net->User().User_Email(), "ann@example.test");
    EXPECT_EQ(net->User().Auth(), Auth_Type::FaceBook);
    EXPECT_EQ(prefs().GetInt("IsAuth", 0), 2);
    EXPECT_EQ(fake().Requests().back()->fields[2], (std::pair<std::string, std::string>{"User_Mail", "ann@example.test"}));
    EXPECT_TRUE(LogHas("Facebook User Authed"));
}

TEST_F(SignIn, AFacebookProfileWithoutMailLeavesItEmptyAndStillIdentifies) {
    // An old address is stored first, so the empty result proves that a profile without mail
    // clears it instead of leaving the last one.
    net->User().User_Email("old@example.test");
    net->Set_User_Id(R"({"id":"fb-9","name":"Ann"})", Auth_Type::FaceBook);
    EXPECT_EQ(net->User().User_Email(), "");
    EXPECT_EQ(net->User().User_Code(), "fb-9");
    EXPECT_TRUE(authed());
}

// The id must be present and a string, so the number 7 is refused. The mail may be absent, as the
// test above shows, but one of the wrong type spoils the whole profile even when the id is good.
// As nothing is changed by a refusal, the cases can share one user.
TEST_F(SignIn, AnUnusableFacebookProfileIdentifiesNobody) {
    for (const char* bad : {"not json", "[1,2]", R"({"name":"x"})", R"({"id":7})", R"({"id":"x","email":3})"}) {
        SCOPED_TRACE(bad);
        net->Set_User_Id(bad, Auth_Type::FaceBook);
        EXPECT_EQ(net->User().User_Code(), "DEFAULT");
        EXPECT_EQ(net->User().Auth(), Auth_Type::Guest);
        EXPECT_FALSE(authed());
        EXPECT_TRUE(fake().Requests().empty());
    }
}

// 9 stands for none of the kinds used here, and the cast lets it through to the code that has to
// cope with it.
TEST_F(SignIn, AnUnknownKindDoesNothing) {
    net->Set_User_Id("x", static_cast<Auth_Type>(9));
    EXPECT_EQ(net->User().User_Code(), "DEFAULT");
    EXPECT_FALSE(authed());
}

TEST_F(SignIn, AFailedGoogleSignInShowsTheNetworkPopupAndMakesTheNextStartAGuestStart) {
    prefs().SetInt("IsAuth", 1);
    auto& google = game::GooglePlayManager::Instance();
    google.Auth();
    EXPECT_TRUE(LogHas("Failed to sign in with Google Play Games."));
    EXPECT_EQ(msg->lastKind(), static_cast<int>(Msg_Type::Force_Quit_By_Network));
    // The default is 1, so reading 0 proves that the key was written and not merely missing.
    EXPECT_EQ(prefs().GetInt("IsAuth", 1), 0);
    EXPECT_FALSE(authed());
    EXPECT_FALSE(google.mAuthenticating);
}

TEST_F(SignIn, AGoogleSignInHandsThePlayerIdOver) {
    // Both the outcome and the user must be in place before Auth, because the result is checked
    // straight after it with no frame run in between.
    gameService().signInSucceeds = true;
    gameService().user = {"gp-77", "Kim", "kim@example.test"};
    auto& google = game::GooglePlayManager::Instance();
    google.Auth();
    // The flag stays up after a successful sign-in and falls at LogOut; a failed sign-in, as in
    // the test above, leaves it down.
    EXPECT_TRUE(google.mAuthenticating);
    EXPECT_EQ(net->User().User_Code(), "gp-77");
    EXPECT_TRUE(authed());
    EXPECT_EQ(prefs().GetInt("IsAuth", 0), 1);
    EXPECT_TRUE(LogHas("Local user's id is gp-77"));
    EXPECT_TRUE(LogHas("Google User's NickName = Kim"));
    google.LogOut();
    EXPECT_FALSE(google.mAuthenticating);
    EXPECT_EQ(gameService().CallsOf("SignOut").size(), 1u);
}

// A cancelled login, a failed one and a device without Facebook all end the same way: no profile
// is asked for, the user becomes a guest and IsAuth goes back to 0.
TEST_F(SignIn, AFailedFacebookLoginAtStartUpAsksForNoProfileAndGoesOnAsAGuest) {
    const std::optional<game::FacebookResult> failures[] = {
        game::FacebookResult{"", true, "{}"},             // cancelled
        game::FacebookResult{"no network", false, ""},    // failed
        std::nullopt,                                     // no Facebook on this device
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure ? failure->error + (failure->cancelled ? "cancelled" : "") : "none");
        // A pass ends with the flag set, and a set flag means the player is already in, where a
        // failed login changes nothing. Without this reset the later passes would not test the
        // start-up path.
        game::GameManager::Instance().isAuthed = false;
        prefs().SetInt("IsAuth", 2);
        facebook().loginResult = failure;
        auto& fb = game::FBManager::Instance();
        const std::size_t graphBefore = facebook().CountOf("GraphGet");
        fb.Auth();
        EXPECT_EQ(facebook().CountOf("GraphGet"), graphBefore);
        EXPECT_FALSE(fb.isAuthed);
        EXPECT_TRUE(authed());
        EXPECT_EQ(net->User().Auth(), Auth_Type::Guest);
        EXPECT_EQ(prefs().GetInt("IsAuth", -1), 0);
        EXPECT_EQ(game::GameManager::Instance().AuthType, 0);
    }
}

// The counterpart of the start-up case: with the game already identified, a cancelled login must
// not turn the Google player into a guest or clear IsAuth.
TEST_F(SignIn, AFailedFacebookLoginOnceSignedInChangesNothing) {
    net->Set_User_Id("gp-1", Auth_Type::Google);
    game::GameManager::Instance().isAuthed = true;
    prefs().SetInt("IsAuth", 1);
    facebook().loginResult = game::FacebookResult{"", true, "{}"};
    game::FBManager::Instance().Auth();
    EXPECT_EQ(net->User().User_Code(), "gp-1");
    EXPECT_EQ(prefs().GetInt("IsAuth", -1), 1);
}

TEST_F(SignIn, TheUnavailableFacebookLeavesEverythingAsItWas) {
    auto& fb = game::FBManager::Instance();
    Frames(1);  // Start asks the platform to initialise; it never does
    fb.Auth();
    EXPECT_EQ(facebook().CountOf("GraphGet"), 0u);
    EXPECT_FALSE(fb.isAuthed);
    EXPECT_FALSE(LogHas("FaceBook Manager Initiate."));
}

TEST_F(SignIn, AFacebookLoginFetchesTheProfileAndRetriesAFailedOne) {
    facebook().loginResult = game::FacebookResult{"", false, "{\"access_token\":\"t\"}"};
    // The replies are used up in order: the first request meets the timeout, the repeated one gets
    // the profile.
    facebook().graphReplies.push_back({"timeout", false, ""});
    facebook().graphReplies.push_back({"", false, R"({"id":"fb-1","name":"Ann","email":"a@example.test"})"});
    auto& fb = game::FBManager::Instance();
    fb.Auth();
    EXPECT_EQ(facebook().CountOf("GraphGet"), 1u);
    // A successful login alone is not enough; the manager counts as signed in once the profile has
    // arrived.
    EXPECT_FALSE(fb.isAuthed);
    // 70 frames cover the one-second wait with some to spare, while the check before them shows
    // that the repeat is not sent at once.
    Frames(70);  // the failed request is sent again a second later
    EXPECT_EQ(facebook().CountOf("GraphGet"), 2u);
    EXPECT_TRUE(fb.isAuthed);
    EXPECT_TRUE(authed());
    EXPECT_EQ(net->User().User_Name(), "Ann");
    EXPECT_EQ(net->User().User_Code(), "fb-1");
}

TEST_F(SignIn, GameTimeStandsStillWhileFacebookCoversTheGame) {
    facebook().initSucceeds = true;
    game::FBManager::Instance();
    // The manager asks the platform to initialise in its Start, which needs a frame to run. The
    // hide callback checked below is there after that.
    Frames(1);
    EXPECT_TRUE(LogHas("FaceBook Manager Initiate."));
    ASSERT_TRUE(facebook().hideCallback());
    // The argument tells whether the game is visible: false stops game time, true lets it run at
    // normal speed again.
    facebook().hideCallback()(false);
    EXPECT_EQ(e().time().timeScale, 0.0);
    facebook().hideCallback()(true);
    EXPECT_EQ(e().time().timeScale, 1.0);
}

TEST_F(SignIn, TheFriendsRankingCarriesTheLobbysRankingTheme) {
    RecordingLobby& lobby = AddLobby();
    // The lobby's ranking theme and the current theme differ, so the 4 in the request can only
    // have come from the lobby.
    lobby.rankTheme = 4;
    game::ChaManager::Instance().Current_Theme_ID = 2;
    facebook().graphReplies.push_back({"", false, R"({"data":[{"id":"1"}]})"});
    game::FBManager::Instance().Request_Friends_Ranking();
    ASSERT_EQ(SentPaths(), std::vector<std::string>{"ZB_User/Friends_Ranking"});
    EXPECT_EQ(LastFields()[1], (std::pair<std::string, std::string>{"Theme", "4"}));
    // The friend list is passed on as the text Facebook returned, without being rebuilt.
    EXPECT_EQ(LastFields()[2], (std::pair<std::string, std::string>{"data", R"({"data":[{"id":"1"}]})"}));
}

TEST_F(SignIn, AFailedFriendListSendsNoRankingRequest) {
    AddLobby();
    game::FBManager::Instance().Request_Friends_Ranking();  // the stand-in answers with an error
    EXPECT_TRUE(fake().Requests().empty());
    EXPECT_TRUE(LogHas("Facebook friend list not received: "));
}

// Unlike a failed Google sign-in, a failed one here opens no popup. The second attempt goes
// through the same manager, so a failure must not block a later success, which then sets the nick
// as well as the code and stores 3 in IsAuth.
TEST_F(SignIn, AGameCenterSignInSetsTheNickAndAFailureIsOnlyLogged) {
    auto& gc = game::GameCenterManager::Instance();
    gc.Apple_Login();
    EXPECT_TRUE(LogHas("Failed to sign in with Game Center."));
    EXPECT_FALSE(msg->isShowing());
    gameService().signInSucceeds = true;
    gameService().user = {"gc-5", "Mia", ""};
    gc.Apple_Login();
    EXPECT_EQ(net->User().User_nick(), "Mia");
    EXPECT_EQ(net->User().User_Code(), "gc-5");
    EXPECT_EQ(net->User().Auth(), Auth_Type::Apple);
    EXPECT_EQ(prefs().GetInt("IsAuth", 0), 3);
    EXPECT_TRUE(authed());
}

// Escaping keeps an argument inside its own parameter: the & in the tweet becomes %26 and the
// space %20, so the text does not end early and start a new parameter. In the shared link the
// colon, slashes, question mark and equals sign are escaped too.
TEST_F(SignIn, ShareLinksEscapeEveryArgument) {
    auto& fb = game::FBManager::Instance();
    fb.ShareToTwitter("run & jump", "kor");
    fb.ShareToFacebook("https://x.test/?a=1", "My Game", "c", "d", "p", "r");
    const auto& opened = e().Service<engine::Application>().OpenedURLs();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "https://twitter.com/intent/tweet?text=run%20%26%20jump&lang=kor");
    EXPECT_EQ(opened[1], "https://www.facebook.com/dialog/feed?app_id=herdhop-facebook-app&link=https%3A%2F%2Fx.test%2F%3Fa%3D1"
                         "&name=My%20Game&caption=c&description=d&picture=p&redirect_uri=r");
}
