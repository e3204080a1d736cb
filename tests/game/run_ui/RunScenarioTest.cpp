// Whole runs, headless, from the lobby to the result panel and back, driven by taps, clicks and the
// back key; the first is played from the script file the headless runner takes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/HttpRequest.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/lobby/LobbyManager.h"
#include "game/lobby/LobbyTitle.h"
#include "game/rider/CharacterController.h"
#include "game/run_ui/NewRecordCheck.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/run_ui/SlideControl.h"
#include "game/run_ui/TutoManager.h"
#include "tests/game/run_ui/RunScenarioFixture.h"

namespace {

using game::ScriptEvent;

class RunScenario : public runuitest::RunScenarioTest {
protected:
    game::CharacterController& Rider() {
        engine::Object* group = E().Find("CharacterGroup");
        auto* rider = group != nullptr ? group->GetComponent<game::CharacterController>() : nullptr;
        // Without the packaged content the game never reaches the play scene.
        if (rider == nullptr) throw std::runtime_error("no rider on CharacterGroup (is the package built?)");
        return *rider;
    }
    game::PlayUIManager& Hud() { return game::PlayUIManager::Instance(); }
    bool LobbyShown() {
        engine::Object* canvas = game::LobbyManager::Instance().Lobby_Canvas.get();
        return canvas != nullptr && canvas->activeInHierarchy();
    }
    void Deliver(ScriptEvent::Kind kind, std::string name = {}) {
        ScriptEvent ev;
        ev.kind = kind;
        ev.name = std::move(name);
        std::string why;
        ASSERT_TRUE(host->Deliver(ev, &why)) << why;
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Step();
    }
    void StepTo(std::uint64_t frame) {
        while (E().time().frameCount < frame) Step();
    }
    std::vector<const engine::HttpRequest*> GameEnds() {
        std::vector<const engine::HttpRequest*> out;
        for (const auto& r : fake->Requests()) {
            if (r->url.ends_with("ZB_User/Game_End")) out.push_back(r.get());
        }
        return out;
    }
    // Every tutorial page already seen, so that none opens in the middle of a run.
    static herdhop_test::DevicePrefs TutorialsSeen() { return herdhop_test::TutorialsSeen(); }
    // Boots with the tutorials seen and starts a run with one tap.
    bool TitleShown() { return E().Find(game::kLobbyTitleName) != nullptr; }
    // Boots with the tutorials seen, closes the lobby's title with a tap and starts a run with the next.
    void BootAndStartRun() {
        Boot(TutorialsSeen());
        StepTo(169);
        ASSERT_TRUE(TitleShown());
        Deliver(ScriptEvent::Kind::Tap);
        Step();
        ASSERT_FALSE(TitleShown());
        StepTo(179);
        ASSERT_EQ(State(), 0);
        Deliver(ScriptEvent::Kind::Tap);
        Step();
        ASSERT_EQ(State(), 1);
    }
    // The frame of the script's n-th event of that kind (from 0), or -1.
    int ScriptFrame(ScriptEvent::Kind kind, int n = 0) {
        for (const auto& ev : script) {
            if (ev.kind == kind && n-- == 0) return static_cast<int>(ev.frame);
        }
        return -1;
    }
};

TEST_F(RunScenario, NoInputRunDiesTimesOutTheContinueAndLeavesTheResultByTheBackKey) {
    Boot(TutorialsSeen());
    LoadScript("no_input_run.script");
    const int titleFrame = ScriptFrame(ScriptEvent::Kind::Tap, 0);
    const int tapFrame = ScriptFrame(ScriptEvent::Kind::Tap, 1);
    const int backFrame = ScriptFrame(ScriptEvent::Kind::Back);
    ASSERT_GT(titleFrame, 0);
    ASSERT_GT(tapFrame, titleFrame);
    ASSERT_GT(backFrame, tapFrame);

    // The lobby under its title: the first tap closes the title and starts nothing.
    StepTo(static_cast<std::uint64_t>(titleFrame - 1));
    EXPECT_EQ(State(), 0);
    EXPECT_TRUE(TitleShown());
    Step();
    EXPECT_FALSE(TitleShown());
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(Rider().isRun);

    // The lobby, waiting for the tap.
    StepTo(static_cast<std::uint64_t>(tapFrame - 1));
    EXPECT_EQ(State(), 0);
    EXPECT_TRUE(LobbyShown());
    EXPECT_TRUE(HudShows("tapToStart_Obj"));
    EXPECT_FALSE(HudShows("pauseBtn"));

    // One tap starts the run.
    Step();
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(Rider().isRun);
    EXPECT_FALSE(HudShows("tapToStart_Obj"));
    for (const char* part : {"coinGroup", "distanceGroup", "pauseBtn", "feverGaugePanel"}) EXPECT_TRUE(HudShows(part));

    // With no steering the rider misses and dies within ten seconds.
    const int death = StepUntil([&] { return Rider().isOver; }, 600);
    ASSERT_GT(death, 0);
    EXPECT_EQ(State(), -1);
    EXPECT_FALSE(HudShows("pauseBtn"));

    // The continue panel opens, counts down 301 steps (one a frame) and runs out like a refusal.
    ASSERT_GT(StepUntil([&] { return State() == 3; }, 600), 0);
    EXPECT_TRUE(HudShows("continuePanel"));
    EXPECT_EQ(StepUntil([&] { return !HudShows("continuePanel"); }, 400), 300);
    EXPECT_TRUE(Rider().isGameOver);
    EXPECT_EQ(State(), -1);

    // One second later the result panel shows the distance and no coins; one more and the back
    // key belongs to it.
    EXPECT_EQ(StepUntil([&] { return HudShows("resultPanel"); }, 200), 60);
    const float metres = Rider().moveDistance;
    const nlohmann::json hud = Dump()["hud"];
    EXPECT_EQ(hud["resultScoreLbl"], game::PlayUIManager::DecimalText(metres) + " m");
    EXPECT_EQ(hud["resultCoinLbl"], "0");
    EXPECT_EQ(hud["distanceLbl"], game::PlayUIManager::DecimalText(metres) + " m");
    EXPECT_FALSE(HudShows("coinGroup"));
    EXPECT_EQ(State(), -1);
    EXPECT_EQ(StepUntil([&] { return State() == 4; }, 100), 60);

    // Nothing is reported while the result panel is up.
    ASSERT_LT(E().time().frameCount, static_cast<std::uint64_t>(backFrame - 1));
    StepTo(static_cast<std::uint64_t>(backFrame - 1));
    EXPECT_EQ(State(), 4);
    EXPECT_TRUE(GameEnds().empty());

    // The back key: the lobby button. The run goes to the server with its coins and distance.
    Step();
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(Hud().isRestart);
    EXPECT_FALSE(HudShows("resultPanel"));
    const auto ends = GameEnds();
    ASSERT_EQ(ends.size(), 1u);
    std::vector<std::string> names;
    for (const auto& [k, v] : ends[0]->fields) names.push_back(k);
    EXPECT_EQ(names, (std::vector<std::string>{"User_Code", "Quest_Info", "Gold", "Score", "Theme", "Auth_Type", "Nick",
                                               "Id", "Char_Id"}));
    EXPECT_EQ(ends[0]->fields[0].second, "device-runui-1");
    EXPECT_EQ(ends[0]->fields[2].second, "0");
    EXPECT_EQ(ends[0]->fields[3].second, game::PlayUIManager::DecimalText(metres));
    EXPECT_EQ(ends[0]->fields[4].second, std::to_string(game::ChaManager::Instance().Current_Theme_ID));
    const nlohmann::json sent = Dump()["sent"].back();
    EXPECT_EQ(sent["command"], "Game_Clear");
    EXPECT_EQ(sent["fields"][2], nlohmann::json::array({"Gold", "0"}));

    // Behind the black fade the run is reset and the lobby comes back with the prompt.
    EXPECT_GT(StepUntil([&] { return Rider().isGameStartReady && !HudShows("filter"); }, 200), 0);
    EXPECT_TRUE(LobbyShown());
    EXPECT_TRUE(HudShows("tapToStart_Obj"));
    EXPECT_FALSE(Rider().isGameOver);
    EXPECT_EQ(Rider().moveDistance, 0.0f);

    // The script ends the run.
    StepTo(static_cast<std::uint64_t>(ScriptFrame(ScriptEvent::Kind::Quit)));
    EXPECT_TRUE(host->quitRequested());
    EXPECT_EQ(GameEnds().size(), 1u);
}

TEST_F(RunScenario, BackKeyRefusesTheContinueAndWaitsOutTheResultPanelsFirstSecond) {
    BootAndStartRun();
    ASSERT_GT(StepUntil([&] { return State() == 3; }, 1200), 0);
    Deliver(ScriptEvent::Kind::Back);  // refuses the continue
    Step();
    EXPECT_FALSE(HudShows("continuePanel"));
    EXPECT_TRUE(Rider().isGameOver);
    // A second of game time, the last of the crash's slow motion perhaps still in it.
    const int toResult = StepUntil([&] { return HudShows("resultPanel"); }, 200);
    EXPECT_GE(toResult, 60);
    EXPECT_LE(toResult, 100);

    Deliver(ScriptEvent::Kind::Back);  // the first second: nothing
    Step();
    EXPECT_EQ(State(), -1);
    EXPECT_TRUE(HudShows("resultPanel"));
    EXPECT_TRUE(GameEnds().empty());

    ASSERT_GT(StepUntil([&] { return State() == 4; }, 100), 0);
    Deliver(ScriptEvent::Kind::Back);
    Step();
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(GameEnds().size(), 1u);
}

TEST_F(RunScenario, AcceptedContinueRevivesOnceAndTheSecondDeathGoesThroughTheAdToTheResult) {
    BootAndStartRun();
    ASSERT_GT(StepUntil([&] { return State() == 3; }, 1200), 0);
    Deliver(ScriptEvent::Kind::Click, "ContinuePanel_OkBtn");
    Step();
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(Hud().isContinueAdsOn);
    EXPECT_TRUE(Rider().isContinueReady);
    EXPECT_TRUE(HudShows("tapToStart_Obj"));
    EXPECT_TRUE(HudShows("continueAdsText"));

    Deliver(ScriptEvent::Kind::Tap);  // drops the revived rider back into the run
    Step();
    EXPECT_TRUE(Rider().isRun);
    EXPECT_FALSE(HudShows("continueAdsText"));
    ASSERT_GT(StepUntil([&] { return Rider().isOver; }, 1200), 0);

    // No second offer: the run ends, the continue's ad is shown, and its end brings the result.
    const int toResult = StepUntil([&] { return HudShows("resultPanel"); }, 1200);
    EXPECT_GT(toResult, 0);
    EXPECT_TRUE(Rider().isGameOver);
    EXPECT_FALSE(HudShows("continuePanel"));
    ASSERT_GT(StepUntil([&] { return State() == 4; }, 100), 0);
    Deliver(ScriptEvent::Kind::Click, "ResultPanel_MainBtn");
    Step();
    EXPECT_FALSE(Hud().isContinueAdsOn);
    EXPECT_EQ(GameEnds().size(), 1u);
}

TEST_F(RunScenario, DistanceLabelShowsTheRunsMetresRoundedHalvesToEven) {
    BootAndStartRun();
    game::CharacterController& rider = Rider();
    rider.moveSpeed_forward = 0.0f;  // the rider stays where the test puts it
    engine::Transform* t = rider.charTrans();
    ASSERT_NE(t, nullptr);
    // local z x 0.2 metres: 12.5 -> 2.5 -> 2, 17.5 -> 3.5 -> 4, 7.5 -> 1.5 -> 2, 11.0 -> 2.2 -> 2.
    const std::vector<std::pair<float, std::string>> cases{
        {12.5f, "2 m"}, {17.5f, "4 m"}, {7.5f, "2 m"}, {22.5f, "4 m"}, {27.5f, "6 m"}, {13.0f, "3 m"}};
    for (const auto& [z, text] : cases) {
        glm::vec3 at = t->localPosition();
        at.z = z;
        t->SetLocalPosition(at);
        Steps(2);  // at least one physics step
        ASSERT_TRUE(rider.isRun);
        EXPECT_EQ(Dump()["hud"]["distanceLbl"], text) << "z " << z;
    }
}

TEST_F(RunScenario, EachThemesSlideTrailsTheRunAndSweepsAtItsEnd) {
    BootAndStartRun();
    engine::Object* land = E().Find("Land");
    ASSERT_NE(land, nullptr);
    for (int t = 1; t <= 4; ++t) {
        engine::Transform* slide = land->transform().Find("Map_Slide_" + std::to_string(t));
        ASSERT_NE(slide, nullptr) << t;
        EXPECT_NE(slide->object().GetComponent<game::SlideControl>(), nullptr) << t;
    }
    engine::Object* probe = Rider().charNewRecordCheckColl.get();
    ASSERT_NE(probe, nullptr);
    EXPECT_NE(probe->GetComponent<game::NewRecordCheck>(), nullptr);

    const int theme = game::ChaManager::Instance().Current_Theme_ID;
    engine::Transform* current = land->transform().Find("Map_Slide_" + std::to_string(theme));
    ASSERT_NE(current, nullptr);
    ASSERT_TRUE(current->object().activeInHierarchy());
    auto* slide = current->object().GetComponent<game::SlideControl>();
    EXPECT_TRUE(slide->IsSequenceRunning("GameStartMove"));

    // The death with its continue offer leaves the slide following; the end of the run sweeps it.
    ASSERT_GT(StepUntil([&] { return State() == 3; }, 1200), 0);
    EXPECT_FALSE(slide->isOver);
    Deliver(ScriptEvent::Kind::Click, "ContinuePanel_CancelBtn");
    Step();
    EXPECT_TRUE(slide->isOver);
    EXPECT_TRUE(slide->IsSequenceRunning("GameOverMove"));
    const float from = current->position().z;
    Steps(60);
    EXPECT_NEAR(current->position().z - from, 0.2f * 50.0f, 0.5f);
}

TEST_F(RunScenario, PauseByBackKeyAndLeavingFromThePauseIsNotReported) {
    BootAndStartRun();
    Steps(5);
    Deliver(ScriptEvent::Kind::Back);
    Step();
    EXPECT_EQ(State(), 2);
    EXPECT_TRUE(HudShows("pausePanel"));
    EXPECT_EQ(E().time().timeScale, 0.0);
    Deliver(ScriptEvent::Kind::Back);
    Step();
    EXPECT_EQ(State(), 1);
    EXPECT_FALSE(HudShows("pausePanel"));
    EXPECT_EQ(E().time().timeScale, 1.0);

    Deliver(ScriptEvent::Kind::Back);
    Step();
    Deliver(ScriptEvent::Kind::Click, "Pause_GoMainBtn");
    Step();
    EXPECT_EQ(State(), 0);
    EXPECT_TRUE(E().log().Contains("일시정지 재시작"));
    EXPECT_GT(StepUntil([&] { return Rider().isGameStartReady && !HudShows("filter"); }, 200), 0);
    EXPECT_TRUE(LobbyShown());
    EXPECT_FALSE(Rider().isRun);
    EXPECT_TRUE(GameEnds().empty());
}

TEST_F(RunScenario, RestartFromTheResultPanelKeepsTheLobbyHiddenAndTheSlideCreepsCloser) {
    BootAndStartRun();
    ASSERT_GT(StepUntil([&] { return State() == 3; }, 1200), 0);
    Deliver(ScriptEvent::Kind::Click, "ContinuePanel_CancelBtn");
    ASSERT_GT(StepUntil([&] { return State() == 4; }, 300), 0);
    Deliver(ScriptEvent::Kind::Click, "ResultPanel_RestartBtn");
    Step();
    EXPECT_TRUE(Hud().isRestart);
    EXPECT_EQ(GameEnds().size(), 1u);
    EXPECT_GT(StepUntil([&] { return Rider().isGameStartReady && !HudShows("filter"); }, 200), 0);
    EXPECT_FALSE(LobbyShown());
    EXPECT_TRUE(HudShows("tapToStart_Obj"));
    EXPECT_TRUE(HudShows("coinGroup"));
    EXPECT_EQ(Dump()["hud"]["coinLbl"], "120");

    // The current theme's slide creeps from 35 to 28 behind while the game waits for the tap.
    game::SlideControl* slide = nullptr;
    E().VisitActive([&](engine::Object& o) {
        if (slide == nullptr) slide = o.GetComponent<game::SlideControl>();
        return slide == nullptr;
    });
    ASSERT_NE(slide, nullptr);
    Steps(120);
    EXPECT_GT(slide->distanceChar, -28.0f);
    EXPECT_LT(slide->distanceChar, -27.9f);

    Deliver(ScriptEvent::Kind::Tap);
    Step();
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(Rider().isRun);
}

TEST_F(RunScenario, FirstRunShowsTheTutorialPagesSteppedByTapsAndTheBackKey) {
    Boot();
    LoadScript("first_run_tutorial.script");
    std::vector<std::uint64_t> at;  // the frames of the script's taps and back keys
    for (const auto& ev : script) {
        if (ev.kind != ScriptEvent::Kind::Quit) at.push_back(ev.frame);
    }
    ASSERT_EQ(at.size(), 9u);
    game::TutoManager& tuto = game::TutoManager::Instance();

    // The first tap closes the lobby's title; the tutorial waits for the tap on the start line.
    StepTo(at[0] - 1);
    EXPECT_TRUE(TitleShown());
    StepTo(at[0]);
    EXPECT_FALSE(TitleShown());
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(HudShows("tuto_DragPanel"));
    at.erase(at.begin());

    StepTo(at[0] - 1);
    EXPECT_EQ(State(), 0);
    StepTo(at[0]);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(E().time().timeScale, 0.0);
    EXPECT_TRUE(HudShows("tuto_DragPanel"));
    EXPECT_FALSE(LobbyShown());
    EXPECT_FALSE(HudShows("tapToStart_Obj"));
    EXPECT_FALSE(Rider().isRun);

    StepTo(at[1]);
    EXPECT_TRUE(HudShows("tuto_CollTerrainPanel"));
    EXPECT_TRUE(tuto.isBefore);
    StepTo(at[2]);  // the back key steps the page like a tap
    EXPECT_FALSE(tuto.isBefore);
    StepTo(at[3]);
    EXPECT_TRUE(HudShows("tuto_FeverPanel"));
    StepTo(at[4]);
    EXPECT_EQ(tuto.tutoFever_Se, 1);
    StepTo(at[5]);
    EXPECT_EQ(tuto.tutoFever_Se, 2);
    StepTo(at[6]);
    EXPECT_FALSE(HudShows("tutoPanel"));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(E().time().timeScale, 1.0);
    EXPECT_TRUE(LobbyShown());
    EXPECT_TRUE(HudShows("tapToStart_Obj"));
    EXPECT_EQ(E().Service<engine::Prefs>().GetInt("onTutoPrefs_Drag", 0), 1);
    EXPECT_FALSE(Rider().isRun);

    StepTo(at[7]);  // the next tap starts the run
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(Rider().isRun);
}

}  // namespace
