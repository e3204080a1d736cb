// The whole game booted headless on a fake transport: the title, the loading sequence and the
// scenes it brings up, as the headless runner sees them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/platform/Application.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiInput.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/shell/AudioPlayer.h"
#include "game/shell/GameManager.h"
#include "game/shell/MsgManager.h"
#include "game/shell/TitleManager.h"
#include "tests/game/shell/BootFixture.h"

namespace {

using nlohmann::json;

// Compares whole elements, so a log line counts only when it matches from end to end; an empty
// list gives false.
bool Has(const json& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

class GameBootTest : public shelltest::BootTest {
protected:
    // The host has to exist before InstallGame can set the game up on it. No frame runs here, so a
    // test can still change the fake's handler before the game asks for anything, and its first
    // Frame call is the game's first.
    void SetUp() override {
        MakeHost();
        game::InstallGame(*host);
    }
};

TEST_F(GameBootTest, ReachesTheEndWithMessagePlayAndLobbyLoadedAndTheTitleGone) {
    // 300 frames are 5 s at 60 a second. The game manager appears after about 101 of them, two to
    // bring up the title and 99 for its fade and pause, which leaves nearly 200 for the loading
    // steps and the user-data answer.
    Frame(300);
    const json d = host->Dump();
    EXPECT_EQ(d["game"]["loadingStep"], "END");
    EXPECT_EQ(d["game"]["loadComplete"], true);
    EXPECT_EQ(d["game"]["isAuthed"], true);
    EXPECT_EQ(d["game"]["stateIndex"], 0);
    EXPECT_EQ(d["game"]["Increased_speed_level"], 0);
    EXPECT_TRUE(Has(d["scenes"], "scMessage"));
    EXPECT_TRUE(Has(d["scenes"], "scPlay"));
    EXPECT_TRUE(Has(d["scenes"], "scLobby"));
    EXPECT_FALSE(Has(d["scenes"], "scTitle"));
    EXPECT_TRUE(Has(d["log"], "Game Manager Initiate"));
    EXPECT_TRUE(Has(d["log"], "Loading Complete."));
    EXPECT_EQ(d["popup"]["shown"], false);
    EXPECT_EQ(d["prefs"]["Play_Count"], 0);
    EXPECT_TRUE(d.contains("hud"));
    EXPECT_EQ(d["popup"]["buttons"], 1);
    EXPECT_EQ(d["user"]["User_Code"], shelltest::kDeviceId);
    EXPECT_EQ(d["user"]["User_nick"], "Runner");
    EXPECT_EQ(d["user"]["User_Gold"], 120);
    // Exactly one request over the whole boot, so a step that asked again while waiting would fail
    // here. The ASSERT guards the indexing below.
    ASSERT_EQ(d["sent"].size(), 1u);
    EXPECT_EQ(d["sent"][0]["command"], "User_Data");
    EXPECT_EQ(d["sent"][0]["path"], "datas/zb_userdata.aspx");
    // JSON arrays compare in order, so User_Code has to come before Auth_Type.
    EXPECT_EQ(d["sent"][0]["fields"], json::parse(R"([["User_Code", "device-shell-1"], ["Auth_Type", "0"]])"));
    EXPECT_FALSE(host->quitRequested());

    // One sound player, from the play scene, on the packaged sounds.
    game::AudioPlayer* player = E().TryManager<game::AudioPlayer>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->audioList_EffectSound.size(), 22u);
    EXPECT_FALSE(E().log().Contains("is missing; playing silence"));
}

TEST_F(GameBootTest, RefusedConnectionShowsTheForcedQuitPopupAndNeverReachesTheEnd) {
    fake->SetHandler(shelltest::RefuseConnection);
    // Looks after every frame and not just at the end, so that passing through END even briefly
    // fails, with the frame number in the message.
    for (int i = 0; i < 300; ++i) {
        Frame();
        ASSERT_NE(host->Dump()["game"]["loadingStep"], "END") << "frame " << i;
    }
    const json d = host->Dump();
    EXPECT_EQ(d["game"]["loadingStep"], "LOAD_USER");
    EXPECT_EQ(d["popup"]["shown"], true);
    EXPECT_EQ(d["popup"]["kind"], static_cast<int>(game::Msg_Type::Force_Quit_By_Network));
    EXPECT_EQ(d["popup"]["term"], "Error_Connect_Network");
    EXPECT_EQ(d["popup"]["buttons"], 1);
    EXPECT_NE(d["popup"]["text"], "Error_Connect_Network");  // the term's text, not its key
    EXPECT_TRUE(Has(d["scenes"], "scTitle"));
    EXPECT_FALSE(Has(d["scenes"], "scPlay"));
    EXPECT_FALSE(Has(d["log"], "Loading Complete."));

    // Its only button quits the game.
    game::ScriptEvent click;
    click.kind = game::ScriptEvent::Kind::Click;
    click.name = "Confirm_Btn";
    std::string why;
    ASSERT_TRUE(host->Deliver(click, &why)) << why;
    Frame();
    EXPECT_TRUE(host->quitRequested());
}

TEST_F(GameBootTest, TitleFadesTheLogoInTenStepsAndStartsTheManagerOnePointSixFiveSecondsLater) {
    Frame();  // the title scene loads and its controller starts
    ASSERT_TRUE(E().IsSceneLoaded("scTitle"));
    auto* title = E().FindObjectOfType<game::TitleManager>();
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->Logo_Image);
    EXPECT_FALSE(E().IsSceneLoaded("scMessage"));

    Frame();  // the message scene is added; the fade begins after one frame
    EXPECT_TRUE(E().IsSceneLoaded("scMessage"));
    const std::uint64_t fadeStart = E().time().frameCount;
    EXPECT_FLOAT_EQ(title->Logo_Image->alpha(), 0.0f);

    std::vector<float> alphas;
    std::uint64_t managerFrame = 0;
    // Sampling every 6 frames is every 0.1 s: frame 6 after fadeStart reads 0.1, frame 54 reads
    // 0.9 and frame 60 still reads 0.9. The loop ends once the manager appears; the bound of 200
    // stops it if that never happens.
    for (int i = 0; i < 200 && managerFrame == 0; ++i) {
        Frame();
        // The size limit ends the sampling at frame 60; without it frames 66 to 96 would add six
        // more values before the manager appears at frame 99.
        if (title->Logo_Image && (E().time().frameCount - fadeStart) % 6 == 0 && alphas.size() < 10) {
            alphas.push_back(title->Logo_Image->alpha());
        }
        // TryManager only looks. GameManager::Instance would make a manager here and spoil the
        // measurement.
        if (E().TryManager<game::GameManager>() != nullptr) managerFrame = E().time().frameCount;
    }
    ASSERT_EQ(alphas.size(), 10u);
    for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(alphas[k], 0.1f * static_cast<float>(k + 1), 1e-6f);
    EXPECT_NEAR(alphas[9], 0.9f, 1e-6f);  // the logo stays at 0.9
    // 1.65 s of 1/60 s frames after the first fade step.
    EXPECT_EQ(managerFrame - fadeStart, 99u);
    EXPECT_EQ(title->Logo_Image->color().r, 1.0f);
}

TEST_F(GameBootTest, BackKeyDuringLoadingIsIgnoredWithoutALobby) {
    game::ScriptEvent back;
    back.kind = game::ScriptEvent::Kind::Back;
    for (int i = 0; i < 300; ++i) {
        // A press every seventh frame, 43 in all from frame 0 to frame 294, spreads the key over
        // the title as well as the loading steps. Deliver must accept each press, whether or not a
        // screen answers it.
        if (i % 7 == 0) {
            ASSERT_TRUE(host->Deliver(back, nullptr));
        }
        Frame();
    }
    EXPECT_EQ(host->Dump()["game"]["loadingStep"], "END");
    EXPECT_FALSE(host->quitRequested());
}

TEST_F(GameBootTest, ScriptClickOnANameThatIsNotOnScreenIsRefusedWithTheName) {
    Frame(3);
    game::ScriptEvent click;
    click.kind = game::ScriptEvent::Kind::Click;
    click.name = "No_Such_Button";
    std::string why;
    EXPECT_FALSE(host->Deliver(click, &why));
    EXPECT_NE(why.find("No_Such_Button"), std::string::npos);

    game::ScriptEvent text;
    text.kind = game::ScriptEvent::Kind::Text;
    text.name = "Nick_Input";
    text.value = "abc";
    // The string still holds the reason for the refused click, so the check below looks for the
    // new name, which only this refusal can have put there.
    EXPECT_FALSE(host->Deliver(text, &why));
    EXPECT_NE(why.find("Nick_Input"), std::string::npos);
}

TEST_F(GameBootTest, RestartFromTheEndLoadsTheTitleAgainAndReachesTheEndAgain) {
    Frame(300);
    ASSERT_EQ(host->Dump()["game"]["loadingStep"], "END");
    game::GameManager::Instance().Loading_Again();
    Frame(300);
    const json d = host->Dump();
    EXPECT_EQ(d["game"]["loadingStep"], "END");
    EXPECT_TRUE(Has(d["scenes"], "scMessage"));
    EXPECT_TRUE(Has(d["scenes"], "scPlay"));
    EXPECT_TRUE(Has(d["scenes"], "scLobby"));
    EXPECT_FALSE(Has(d["scenes"], "scTitle"));
    // Still one message manager and one sound player.
    int msgs = 0;
    int players = 0;
    // Counts components over the active objects, since Instance hands back a single manager and
    // would hide a duplicate left by loading the scenes twice.
    E().VisitActive([&](engine::Object& o) {
        msgs += o.GetComponent<game::MsgManager>() != nullptr;
        players += o.GetComponent<game::AudioPlayer>() != nullptr;
        return true;
    });
    EXPECT_EQ(msgs, 1);
    EXPECT_EQ(players, 1);
}

}  // namespace
