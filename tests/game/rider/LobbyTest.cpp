// The lobby manager's part that a run relies on.
#include "tests/game/rider/RiderFixture.h"
#include "game/lobby/LobbyManager.h"
#include "game/rider/RiderTemplates.h"
#include "game/progress/QuestManager.h"

namespace game::rider_test {
namespace {

class LobbyTest : public RiderTest {};

// Builds the scene by hand instead of calling Load(), which ends with InitSetting(0) and
// InitSetting_Tail(0) and would replace the stored character and tail.
TEST_F(LobbyTest, LobbyStartPutsOnTheStoredCharacterAndTailEffect) {
    prefs->SetInt("selectChar", 6);
    prefs->SetInt("selectTail", 1);
    FillCatalogue();
    // The fixture leaves this flag true, so it is cleared here; otherwise the check after the load
    // would pass whatever the scene did.
    GameManager::Instance().Load_Complete = false;
    engine.RegisterScene("scPlay", [](engine::Scene& scene) {
        scene.CreateObject(AudioPlayer::kObjectName)->AddComponent<AudioPlayer>()->BuildSources();
        BuildPlayRider(scene);
        BuildLobby(scene);
    });
    engine.LoadScene("scPlay");
    engine.Frame(kStep);
    CharacterController& r = Rider();
    EXPECT_EQ(r.currCharacterID.get(), 6);
    // The catalogue puts four characters in a theme: 6 / 4 + 1 = 2.
    EXPECT_EQ(r.currThemeID.get(), 2);
    EXPECT_EQ(r.currTailID.get(), 1);
    EXPECT_TRUE(r.tailMagicComponent);  // a turning effect, off until a run
    EXPECT_FALSE(r.tailMagicComponent->enabled());
    EXPECT_TRUE(GameManager::Instance().Load_Complete);
    EXPECT_TRUE(engine.log().Contains("Lobby Manager Initiate."));
}

TEST_F(LobbyTest, EndGameShowsTheCanvasThatARunHid) {
    Load(SceneOptions().WithLobby());
    LobbyManager* lobby = LobbyManager::Find();
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->Lobby_Canvas->activeSelf());
    StartRun();
    EXPECT_FALSE(lobby->Lobby_Canvas->activeSelf());
    lobby->EndGame();
    EXPECT_TRUE(lobby->Lobby_Canvas->activeSelf());
}

TEST_F(LobbyTest, TapToStartPromptBlinks) {
    Load(SceneOptions().WithLobby());
    engine::Object* prompt = LobbyManager::Find()->TapToStart_Obj.get();
    ASSERT_NE(prompt, nullptr);
    int shown = 0, hidden = 0;
    // 150 steps of 0.02 s make 3 s, two full cycles of 1.5 s: 2 x 50 steps shown and 2 x 25
    // hidden. The tolerance of 3 leaves room for a switch that falls a step early or late.
    for (int i = 0; i < 150; ++i) {
        Steps(1);
        (prompt->activeSelf() ? shown : hidden) += 1;
    }
    EXPECT_NEAR(shown, 100, 3);  // 1 s on, 0.5 s off
    EXPECT_NEAR(hidden, 50, 3);
}

struct AdCase {
    int plays;
    int minutesSinceAd;
    bool perk;
    bool allowed;
};

class RegularAdTest : public RiderTest, public ::testing::WithParamInterface<AdCase> {};

TEST_P(RegularAdTest, RegularAdNeedsPlaysTimeAndNoPerk) {
    Load(SceneOptions().WithLobby());
    prefs->SetInt("Play_Count", GetParam().plays);
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(engine.Service<engine::Device>().UtcNow());
    // The last ad is dated back from the device's simulated clock, so its age does not depend on
    // the real time.
    User().Regularly_Time(now - std::chrono::minutes(GetParam().minutesSinceAd));
    User().No_ads(GetParam().perk ? 1 : 0);
    EXPECT_EQ(LobbyManager::Find()->Check_Regular_Ad(), GetParam().allowed);
    // The quest manager's hook must give the same answer as the lobby.
    EXPECT_EQ(QuestManager::Instance().Hooks.Check_Regular_Ad(), GetParam().allowed);
}

// The first case passes with 4 plays and 4 minutes. The others each break one condition: 3 plays,
// 3 minutes, or the perk.
INSTANTIATE_TEST_SUITE_P(Rules, RegularAdTest,
                         ::testing::Values(AdCase{4, 4, false, true}, AdCase{3, 10, false, false},
                                           AdCase{10, 3, false, false}, AdCase{10, 10, true, false}));

// The play count the run start raises, whatever the file held: it saturates, and a negative one
// counts from 0.
class PlayCountTest : public RiderTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(PlayCountTest, TheRunStartRaisesThePlayCountWithoutOverflow) {
    Load();
    // Stored after Load and before the tap, so that the run start is what reads and raises it.
    prefs->SetInt("Play_Count", GetParam().first);
    StartRun();
    ASSERT_TRUE(rider->isRun);
    EXPECT_EQ(prefs->GetInt("Play_Count"), GetParam().second);
}

// The largest int stays as it is, and -3 gives 0 + 1 = 1, not -2.
INSTANTIATE_TEST_SUITE_P(Stored, PlayCountTest,
                         ::testing::Values(std::pair{2147483647, 2147483647}, std::pair{4, 5}, std::pair{-3, 1}));

TEST_F(LobbyTest, TutorialFromTheLobbyEndsInTheMainLobbyWithThePromptOff) {
    Load(SceneOptions().WithLobby());
    LobbyManager* lobby = LobbyManager::Find();
    // Starts from a value other than 0, so that the reset by Lobby_Tutorial_Off shows.
    lobby->Lobby_index = 1;
    lobby->Lobby_Tutorial_Off();
    EXPECT_EQ(lobby->Lobby_index, 0);
    EXPECT_FALSE(hud->tapToStartShown);
    EXPECT_EQ(hud->calls.back(), "TapToStart_OnOff(false)");
}

}  // namespace
}  // namespace game::rider_test
