/*
 * Steps the loading sequence frame by frame and checks the step reached, the sign-in state, the
 * requests sent and the popup shown. Scenes are stubs with one marker object, so a load or unload
 * shows only in the engine's scene list. A test first seeds the preferences, services or fake
 * handler, then makes the manager with Start, then runs frames, because the manager acts on those
 * settings as its steps come up. The fake transport is shared with the host, so its request list
 * shows what the sequence really sent.
 */
#include "game/shell/GameManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Device.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/data/DataManager.h"
#include "game/data/Sinfo.h"
#include "game/net/NetworkingManager.h"
#include "game/progress/QuestManager.h"
#include "game/services/PlatformServices.h"
#include "game/services/RecordingFacebookService.h"
#include "game/services/RecordingGameService.h"
#include "game/shell/MsgManager.h"
#include "game/shell/Screen.h"
#include "game/shell/ShellHooks.h"
#include "tests/game/shell/BootFixture.h"

namespace {

using game::GameManager;
using game::Load_Step;

// Answers the back key for every screen and records what it was asked.
class BackRecorder : public engine::Cloneable<BackRecorder, engine::Behaviour>,
                     public game::LobbyShellHooks,
                     public game::PlayShellHooks,
                     public game::TutoShellHooks {
public:
    // Kept in call order and compared as a whole list, so a second call or a call to the wrong
    // screen fails as well as a missing one.
    std::vector<std::string> calls;
    void On_Click_Android_Back() override { calls.push_back("On_Click_Android_Back"); }
    void Title_Off(engine::Object&) override { calls.push_back("Title_Off"); }
    void Pause_On() override { calls.push_back("Pause_On"); }
    void Pause_Off() override { calls.push_back("Pause_Off"); }
    void ContinuePanel_CancelBtn() override { calls.push_back("ContinuePanel_CancelBtn"); }
    void ResultPanel_MainBtn() override { calls.push_back("ResultPanel_MainBtn"); }
    void Tuto_TouchFunc() override { calls.push_back("Tuto_TouchFunc"); }
};

// The game manager on a host with stand-in scenes, so that loads and unloads can be seen.
class GameManagerTest : public shelltest::BootTest {
protected:
    // The engine is made current before anything else because the managers' Instance functions
    // take no engine argument. The full game is not installed here, so a test has only the scenes
    // registered below, and the closing frame lets the title finish loading before the manager
    // exists.
    void SetUp() override {
        MakeHost();
        E().MakeCurrent();
        ui = &engine::ui::InstallUi(E());
        ASSERT_TRUE(game::Sinfo::Set_Uri(shelltest::kServer));
        for (const char* name : {"scTitle", "scPlay", "scLobby"}) {
            E().RegisterScene(name, [](engine::Scene& s) { s.CreateObject("Marker"); });
        }
        E().LoadScene("scTitle");
        Frame();
    }
    engine::Prefs& Prefs() { return E().Service<engine::Prefs>(); }
    GameManager& Start() {
        GameManager& gm = GameManager::Instance();
        return gm;
    }
    // Steps after each of `n` frames.
    std::vector<Load_Step> Steps(GameManager& gm, int n) {
        // Each entry is read after its frame, so it names the step that will run next: the frame
        // that does LOAD_DATA is recorded as LOAD_CHAR.
        std::vector<Load_Step> out;
        for (int i = 0; i < n; ++i) {
            Frame();
            out.push_back(gm.m_LoadingStep);
        }
        return out;
    }
    std::size_t UserDataRequests() const {
        std::size_t n = 0;
        // Matches the full address, server and path joined as they stand, so requests for other
        // commands are not counted.
        for (const auto& r : fake->Requests()) n += r->url == std::string(shelltest::kServer) + "datas/zb_userdata.aspx";
        return n;
    }

    engine::ui::UiInput* ui = nullptr;
};

TEST_F(GameManagerTest, GuestStartTakesOneStepAFrameAndEndsWithThePlayAndLobbyScenes) {
    // A value other than 0 is stored first, so that the 0 read at the end proves the sequence
    // wrote it; the default of -1 there would show a missing key.
    Prefs().SetInt("Play_Count", 7);
    GameManager& gm = Start();
    EXPECT_EQ(gm.object().name(), "GameManager");
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_DATA);
    // Making the manager does not start it; the log line comes with its first frame.
    EXPECT_EQ(LogCount("Game Manager Initiate"), 0);

    Frame();  // starts, then LOAD_DATA
    EXPECT_EQ(LogCount("Game Manager Initiate"), 1);
    EXPECT_TRUE(game::DataManager::Get(E()).isLoadedTableInfo);
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_CHAR);
    // Still empty after the frame that loaded the tables, which shows that a frame runs one step
    // and does not fall through to the next.
    EXPECT_TRUE(game::ChaManager::Instance().Characters.empty());

    Frame();  // LOAD_CHAR
    EXPECT_FALSE(game::ChaManager::Instance().Characters.empty());
    EXPECT_TRUE(game::QuestManager::Instance().Master_Quests.empty());
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_EFFECT);

    Frame(2);  // LOAD_EFFECT, LOAD_QUEST
    EXPECT_FALSE(game::QuestManager::Instance().Master_Quests.empty());
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_AUTH);
    EXPECT_FALSE(gm.isAuthed);

    Frame();  // LOAD_AUTH: the guest identity at once
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::CHECK_AUTH);
    EXPECT_TRUE(gm.isAuthed);
    EXPECT_EQ(gm.AuthType, 0);
    EXPECT_EQ(game::NetworkingManager::Instance().User().User_Code(), shelltest::kDeviceId);
    EXPECT_EQ(UserDataRequests(), 0u);

    Frame();  // CHECK_AUTH passes in the very next frame and sends the user-data request
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_USER);
    EXPECT_EQ(UserDataRequests(), 1u);

    int waited = 0;
    // The answer may take several frames, so the wait is open but limited to 10; if it never
    // comes, the ASSERT after the loop fails instead of the test hanging. The log is checked
    // before each frame, so completion cannot be announced early.
    while (gm.m_LoadingStep == Load_Step::LOAD_USER && waited < 10) {
        EXPECT_EQ(LogCount("Loading Complete."), 0);
        Frame();
        ++waited;
    }
    ASSERT_EQ(gm.m_LoadingStep, Load_Step::END);
    EXPECT_GE(waited, 1);
    EXPECT_EQ(LogCount("Loading Complete."), 1);
    EXPECT_EQ(Prefs().GetInt("Play_Count", -1), 0);
    EXPECT_TRUE(E().IsSceneLoaded("scTitle"));  // removed by the next frame

    Frame();
    EXPECT_FALSE(E().IsSceneLoaded("scTitle"));
    EXPECT_TRUE(E().IsSceneLoaded("scPlay"));
    EXPECT_TRUE(E().IsSceneLoaded("scLobby"));
    // The manager sits in the persistent scene, which is why it outlives the title scene unloaded
    // in this frame.
    EXPECT_EQ(gm.object().scene(), &E().PersistentScene());

    // END holds, takes no action and the user data is asked for once only.
    EXPECT_EQ(Steps(gm, 30), std::vector<Load_Step>(30, Load_Step::END));
    EXPECT_EQ(UserDataRequests(), 1u);
    EXPECT_EQ(LogCount("Loading Complete."), 1);
    EXPECT_FALSE(gm.Load_Complete);  // the lobby sets it
}

TEST_F(GameManagerTest, StoredAppleSignInWaitsInCheckAuthUntilTheUserIsIdentified) {
    Prefs().SetInt("IsAuth", 3);
    GameManager& gm = Start();
    // Five frames run LOAD_DATA, LOAD_CHAR, LOAD_EFFECT, LOAD_QUEST and LOAD_AUTH, which leaves
    // the sequence at CHECK_AUTH. The other sign-in tests count their frames the same way.
    Frame(5);
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::CHECK_AUTH);
    EXPECT_EQ(gm.AuthType, 3);
    EXPECT_EQ(Steps(gm, 40), std::vector<Load_Step>(40, Load_Step::CHECK_AUTH));
    EXPECT_FALSE(gm.isAuthed);
    // No request of any kind may leave before the user is identified, since the user-data request
    // carries the user's code.
    EXPECT_TRUE(fake->Requests().empty());

    gm.isAuthed = true;  // as a sign-in elsewhere does
    Frame();
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_USER);
    EXPECT_EQ(UserDataRequests(), 1u);
}

TEST_F(GameManagerTest, StoredGoogleSignInThatSucceedsIdentifiesTheUserWithThePlayerId) {
    Prefs().SetInt("IsAuth", 1);
    // The platform services take ownership of the recording service; the reference lets the test
    // set its answers and read its calls afterwards.
    auto& service = game::PlatformServices::Of(E()).SetGame(std::make_unique<game::RecordingGameService>());
    service.signInSucceeds = true;
    service.user = {"g-player-7", "Player Seven", "seven@example.com"};
    GameManager& gm = Start();
    Frame(5);
    EXPECT_EQ(gm.AuthType, 1);
    EXPECT_EQ(service.CallsOf("Authenticate").size(), 1u);
    EXPECT_TRUE(gm.isAuthed);
    Frame();
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_USER);
    ASSERT_EQ(UserDataRequests(), 1u);
    // The first field is the user code, so the player id from the sign-in has replaced the device
    // id that a guest start sends.
    EXPECT_EQ(fake->Requests()[0]->fields.front().second, "g-player-7");
    EXPECT_EQ(Steps(gm, 10).back(), Load_Step::END);
}

TEST_F(GameManagerTest, StoredGoogleSignInThatFailsShowsTheForcedQuitPopupAndWaits) {
    Prefs().SetInt("IsAuth", 1);
    auto& service = game::PlatformServices::Of(E()).SetGame(std::make_unique<game::RecordingGameService>());
    GameManager& gm = Start();
    EXPECT_EQ(Steps(gm, 30).back(), Load_Step::CHECK_AUTH);
    // One call over 30 frames: waiting in CHECK_AUTH does not repeat the sign-in.
    EXPECT_EQ(service.CallsOf("Authenticate").size(), 1u);
    EXPECT_FALSE(gm.isAuthed);
    EXPECT_EQ(game::MsgManager::Instance().lastKind(), static_cast<int>(game::Msg_Type::Force_Quit_By_Network));
    EXPECT_EQ(Prefs().GetInt("IsAuth", -1), 0);  // the next start is a guest start
    EXPECT_TRUE(fake->Requests().empty());
}

TEST_F(GameManagerTest, StoredFacebookSignInAsksFacebookAndGoesOnAsAGuestWhenItCannotSignIn) {
    Prefs().SetInt("IsAuth", 2);
    auto& fb = game::PlatformServices::Of(E()).SetFacebook(std::make_unique<game::RecordingFacebookService>());
    GameManager& gm = Start();
    // Unlike a failed Google sign-in, which stays in CHECK_AUTH behind a popup, a failed Facebook
    // sign-in falls back to the guest identity, and the sequence runs to its end.
    EXPECT_EQ(Steps(gm, 30).back(), Load_Step::END);
    EXPECT_TRUE(E().log().Contains("Facebook Auth"));
    EXPECT_EQ(fb.CountOf("LogInWithReadPermissions"), 1u);
    EXPECT_TRUE(E().log().Contains("Facebook sign-in failed; starting as a guest"));
    EXPECT_TRUE(gm.isAuthed);
    EXPECT_EQ(gm.AuthType, 0);
    EXPECT_EQ(Prefs().GetInt("IsAuth", -1), 0);
    EXPECT_EQ(UserDataRequests(), 1u);
}

// A stored sign-in kind that is none of the four (an edited file, another version of the game).
class GameManagerUnknownSignIn : public GameManagerTest, public ::testing::WithParamInterface<int> {};

TEST_P(GameManagerUnknownSignIn, StartsAsAGuestAndStoresIt) {
    Prefs().SetInt("IsAuth", GetParam());
    GameManager& gm = Start();
    EXPECT_EQ(Steps(gm, 30).back(), Load_Step::END);
    EXPECT_TRUE(gm.isAuthed);
    EXPECT_EQ(gm.AuthType, 0);
    EXPECT_EQ(Prefs().GetInt("IsAuth", -1), 0);
    // The whole line is matched and counted, so the stored number must appear unchanged, sign
    // included, and be reported once.
    EXPECT_EQ(LogCount("IsAuth " + std::to_string(GetParam()) + " is not a sign-in kind; starting as a guest"), 1);
    EXPECT_EQ(UserDataRequests(), 1u);
}

// -1 and 4 lie just outside the known kinds 0 to 3, and the last two are the ends of the int
// range. The lowest int is written as a subtraction because 2147483648 does not fit an int, so
// negating it would not give an int constant.
INSTANTIATE_TEST_SUITE_P(Kinds, GameManagerUnknownSignIn, ::testing::Values(7, -1, 4, 2147483647, -2147483647 - 1));

TEST_F(GameManagerTest, NoNetworkShowsTheForcedQuitPopupAndTheSequenceMovesOn) {
    E().Service<engine::Device>().SetReachability(engine::NetworkReachability::NotReachable);
    GameManager& gm = Start();
    Frame(5);
    // The same step as after five frames with a network: the popup is shown on top and the guest
    // identity is still given, so the sequence does not stop for it.
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::CHECK_AUTH);
    game::MsgManager& msg = game::MsgManager::Instance();
    EXPECT_TRUE(msg.isShowing());
    EXPECT_EQ(msg.lastKind(), static_cast<int>(game::Msg_Type::Force_Quit_By_Network));
    EXPECT_EQ(msg.Target_Method, "Game_Quit");
    EXPECT_TRUE(gm.isAuthed);
}

TEST_F(GameManagerTest, FailedUserDataRequestKeepsTheSequenceInLoadUser) {
    fake->SetHandler(shelltest::RefuseConnection);
    GameManager& gm = Start();
    // 60 frames is far more than a good answer needs, so staying here means the failure itself
    // holds the sequence back and the play scene is not loaded.
    EXPECT_EQ(Steps(gm, 60).back(), Load_Step::LOAD_USER);
    EXPECT_TRUE(game::MsgManager::Instance().isShowing());
    EXPECT_EQ(game::MsgManager::Instance().lastKind(), static_cast<int>(game::Msg_Type::Force_Quit_By_Network));
    EXPECT_EQ(LogCount("Loading Complete."), 0);
    EXPECT_FALSE(E().IsSceneLoaded("scPlay"));
}

TEST_F(GameManagerTest, BackKeyIsRoutedByStateIndexAndOnlyTheLobbyLetsTheLoadingStepRun) {
    auto* rec = E().CreateObject("Screens")->AddComponent<BackRecorder>();
    GameManager& gm = Start();
    Frame(2);
    ASSERT_EQ(gm.m_LoadingStep, Load_Step::LOAD_EFFECT);

    struct Case {
        int state;
        const char* call;  // empty: nothing is called
    };
    // Every screen but the lobby ends the frame's work after the key.
    const Case held[] = {{-1, ""},
                         {1, "Pause_On"},
                         {2, "Pause_Off"},
                         {3, "ContinuePanel_CancelBtn"},
                         {4, "ResultPanel_MainBtn"},
                         {5, "Tuto_TouchFunc"},
                         {6, ""},
                         {-7, ""}};
    // Eight frames pass in this loop and the step stays at LOAD_EFFECT throughout. The states that
    // match no screen, -1, 6 and -7, call nothing but hold the frame back just the same.
    for (const Case& c : held) {
        SCOPED_TRACE(c.state);
        rec->calls.clear();
        // The state is set before the key because the next frame reads both together.
        gm.stateIndex = c.state;
        ui->Back();
        Frame();
        EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_EFFECT);
        EXPECT_EQ(rec->calls, c.call[0] == '\0' ? std::vector<std::string>{} : std::vector<std::string>{c.call});
    }

    // Without the key the state does not hold the loading back.
    gm.stateIndex = 5;
    Frame();
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_QUEST);

    rec->calls.clear();
    // State 0 is the lobby: its handler is called and the loading step still runs in the same
    // frame, so LOAD_QUEST gives way to LOAD_AUTH.
    gm.stateIndex = 0;
    ui->Back();
    Frame();
    EXPECT_EQ(rec->calls, std::vector<std::string>{"On_Click_Android_Back"});
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_AUTH);
}

TEST_F(GameManagerTest, BackKeyWithNoScreenToAnswerIsIgnored) {
    GameManager& gm = Start();
    Frame();
    for (int state : {0, 1, 5}) {
        gm.stateIndex = state;
        ui->Back();
        Frame();
    }
    // The first frame leaves LOAD_CHAR next. Of the three key presses only the one in state 0 lets
    // a step run, so the sequence has moved by exactly one, to LOAD_EFFECT, even with nobody to
    // answer.
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_EFFECT);
}

TEST_F(GameManagerTest, BackKeyFindsTheRiderOnce) {
    GameManager& gm = Start();
    Frame();
    EXPECT_FALSE(gm.csCharCon);
    engine::Object* rider = E().CreateObject("CharacterGroup");
    Frame();
    // A plain frame does not look for the rider although the object is there by now; the back key
    // triggers the search.
    EXPECT_FALSE(gm.csCharCon);
    ui->Back();
    Frame();
    EXPECT_EQ(gm.csCharCon.get(), rider);
}

TEST_F(GameManagerTest, SetUpMakesAPortraitNineBySixteenScreenThatNeverSleeps) {
    struct Case {
        int displayHeight;
        int width;
    };
    // The width is 9/16 of the height with the fraction dropped: 1000 gives 562.5 and so 562,
    // while 1920 and 1280 divide evenly into 1080 and 720.
    for (const Case c : {Case{1920, 1080}, Case{1000, 562}, Case{1280, 720}}) {
        SCOPED_TRACE(c.displayHeight);
        engine::Engine e;
        game::Screen& screen = game::Screen::Of(e);
        // The height has to be set before the component is added, because the screen is set up at
        // that moment; no frame runs on this engine.
        screen.displayHeight = c.displayHeight;
        e.CreateObject("GameManager")->AddComponent<GameManager>();
        EXPECT_EQ(screen.width, c.width);
        EXPECT_EQ(screen.height, c.displayHeight);
        EXPECT_FALSE(screen.fullScreen);
        EXPECT_EQ(screen.orientation, game::ScreenOrientation::Portrait);
        EXPECT_EQ(screen.sleepTimeout, game::Screen::kNeverSleep);
        EXPECT_EQ(screen.targetFrameRate, 60);
    }
}

TEST_F(GameManagerTest, LoadingAgainReturnsToTheTitleAndRepeatsTheSequence) {
    GameManager& gm = Start();
    Frame(12);
    ASSERT_EQ(gm.m_LoadingStep, Load_Step::END);
    ASSERT_TRUE(E().IsSceneLoaded("scLobby"));
    // Set by hand because the stub lobby has no code to do it. Left true it would block every
    // loading step, so Loading_Again has to clear it.
    gm.Load_Complete = true;

    ASSERT_TRUE(gm.CallMethod("Loading_Again"));
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_DATA);
    EXPECT_FALSE(gm.Load_Complete);
    Frame();
    // One frame both swaps all scenes for the title and runs LOAD_DATA, so the next step is
    // already LOAD_CHAR.
    EXPECT_EQ(E().LoadedSceneNames(), std::vector<std::string>{"scTitle"});
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::LOAD_CHAR);
    EXPECT_EQ(&GameManager::Instance(), &gm);
    Frame(12);
    EXPECT_EQ(gm.m_LoadingStep, Load_Step::END);
    // The log keeps the line from the first run, so two means the second run also completed.
    EXPECT_EQ(LogCount("Loading Complete."), 2);
}

TEST_F(GameManagerTest, OnceTheLobbyHasStartedNoLoadingStepRuns) {
    GameManager& gm = Start();
    Frame(3);
    ASSERT_EQ(gm.m_LoadingStep, Load_Step::LOAD_QUEST);
    gm.Load_Complete = true;
    // The flag stops the sequence wherever it is, here at LOAD_QUEST, not only at END.
    EXPECT_EQ(Steps(gm, 10), std::vector<Load_Step>(10, Load_Step::LOAD_QUEST));
}

}  // namespace
