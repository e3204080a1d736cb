/*
 * Drives the run's HUD through its operations and buttons and checks what it shows, frame by
 * frame. The tests call PlayUIManager, advance time with Frame and read labels, gauges and colours
 * back, while the fixture's rider and lobby record the calls the HUD makes on them. Timed effects
 * run as named sequences whose first step is usually taken inside the call that starts them, so an
 * effect of n steps at one a frame ends n - 1 frames after the call. A frame is a sixtieth of a
 * second, which turns 0.8 s into 48 frames.
 */
#include "game/run_ui/PlayUIManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/net/NetworkingManager.h"
#include "game/run_ui/RunUiScene.h"
#include "tests/game/run_ui/RunUiFixture.h"

namespace {

using game::PlayUIManager;
using engine::ui::Color;

class PlayUIManagerTest : public runuitest::RunUiTest {
protected:
    PlayUIManagerTest() : hud(PlayUIManager::Instance()) { Frame(); }

    game::User_Info& User() { return game::NetworkingManager::Instance().User(); }
    bool Shown(const engine::Handle<engine::Object>& o) { return o && o->activeInHierarchy(); }
    // A missing label gives a text that no test expects, so the comparison fails with a readable
    // message instead of dereferencing an empty handle.
    std::string Text(const engine::Handle<engine::ui::Label>& l) { return l ? l->text() : "<none>"; }
    bool FilterOn() { return hud.filter->isActiveAndEnabled(); }

    // Frames until `done` holds, at most `limit`; -1 when it never did.
    template <class F>
    int FramesUntil(F done, int limit) {
        // The condition is tested after each frame, so the result counts from 1; a condition that
        // held before the call also gives 1, not 0.
        for (int i = 1; i <= limit; ++i) {
            Frame();
            if (done()) return i;
        }
        return -1;
    }

    // The filter's alpha after each frame while it stays on, and the number of frames until it
    // went off.
    std::pair<std::vector<float>, int> FilterAlphasUntilOff(int limit) {
        std::vector<float> alphas;
        for (int i = 1; i <= limit; ++i) {
            Frame();
            // The frame on which the filter goes off is counted but its alpha is not recorded, so
            // the list is one shorter than the count: off on frame 50 gives 49 alphas.
            if (!FilterOn()) return {alphas, i};
            alphas.push_back(hud.filter->color().a);
        }
        return {alphas, -1};
    }

    // The pointers do not own the requests and are good only as long as the fake keeps them. An
    // empty result means that nothing was sent to that address.
    std::vector<const engine::HttpRequest*> Sent(const std::string& suffix) {
        std::vector<const engine::HttpRequest*> out;
        for (const auto& r : fake->Requests()) {
            if (r->url.ends_with(suffix)) out.push_back(r.get());
        }
        return out;
    }

    PlayUIManager& hud;
};

// ---- the manager and its layout -------------------------------------------------------------------

TEST_F(PlayUIManagerTest, InstanceSurvivesSceneChangesAndFindsItsPartsByName) {
    EXPECT_EQ(hud.object().name(), "PlayUIManger");
    // Belonging to the persistent scene is what lets the manager outlive a change of scene.
    EXPECT_EQ(hud.object().scene(), &E().PersistentScene());
    EXPECT_EQ(&PlayUIManager::Instance(), &hud);
    EXPECT_EQ(hud.charCon.get(), rider);

    const engine::Transform& root = hud.object().transform();
    for (const char* path : {"HUD/coinGroup", "HUD/coinGroup/coinLbl", "HUD/distanceGroup/distanceLbl",
                             "HUD/goldBuffImg", "HUD/newRecordImg", "HUD/pauseBtn", "HUD/feverGaugePanel/feverGauge_1",
                             "HUD/feverGaugePanel/feverGauge_2", "HUD/fever_BorderEffect", "HUD/tapToStart_Obj",
                             "pausePanel/Pause_OffBtn", "pausePanel/Pause_GoMainBtn", "continuePanel/continueGauge",
                             "HUD/continueAdsText", "continuePanel/ContinuePanel_OkBtn",
                             "continuePanel/ContinuePanel_CancelBtn", "resultPanel/resultScoreLbl",
                             "resultPanel/resultCoinLbl", "resultPanel/ResultPanel_ShareBtn",
                             "resultPanel/ResultPanel_RestartBtn", "resultPanel/ResultPanel_MainBtn", "filter"}) {
        EXPECT_NE(root.Find(path), nullptr) << path;
    }
    // Two handles to one label, so a text set through either is seen through both.
    EXPECT_EQ(hud.resultGetCoinLbl.get(), hud.resultCoinLbl.get());
    EXPECT_EQ(hud.continueBtn_Ads, "button_recovery");
    EXPECT_EQ(hud.continueBtnSprite->normalSprite(), "button_recovery");
    EXPECT_FALSE(hud.continueBtn_NoAds.empty());
    EXPECT_EQ(hud.distance_NewRecordColor, Color::FromBytes(255, 200, 0, 255));

    // Before the rider sets the run up nothing of the run shows, and the filter draws nothing.
    EXPECT_EQ(game::DumpHud(E())["shown"], nlohmann::json::array());
    EXPECT_FALSE(FilterOn());
}

TEST_F(PlayUIManagerTest, ButtonsRunTheirOperationsByName) {
    auto& ui = *engine::ui::FindUi(E());
    SetState(1);
    // Nothing of the run shows before it is set up, so the test switches the button on itself
    // before clicking it.
    hud.pauseBtn->SetActive(true);
    ui.Click("pauseBtn");
    Frame();
    EXPECT_TRUE(Shown(hud.pausePanel));
    EXPECT_EQ(rider->Count("Game_Pause"), 1);
    ui.Click("Pause_OffBtn");
    Frame();
    EXPECT_FALSE(Shown(hud.pausePanel));
    EXPECT_TRUE(Shown(hud.pauseBtn));
    EXPECT_EQ(rider->Count("Game_Pause_Start"), 1);

    hud.ContinuePanel_Open(true);
    ui.Click("ContinuePanel_CancelBtn");
    Frame();
    EXPECT_FALSE(Shown(hud.continuePanel));
    EXPECT_EQ(rider->Count("Continue_Cancel"), 1);
}

// ---- the prompt -----------------------------------------------------------------------------------

TEST_F(PlayUIManagerTest, TapToStartBlinksShownForPointEightSecondsHiddenForHalfASecond) {
    hud.TapToStart_OnOff(true);
    ASSERT_TRUE(Shown(hud.tapToStart_Obj));
    // 0.8 s is 48 frames and 0.5 s is 30. The third wait shows that the blink repeats with the
    // same lengths after its first round.
    EXPECT_EQ(FramesUntil([&] { return !Shown(hud.tapToStart_Obj); }, 200), 48);
    EXPECT_EQ(FramesUntil([&] { return Shown(hud.tapToStart_Obj); }, 200), 30);
    EXPECT_EQ(FramesUntil([&] { return !Shown(hud.tapToStart_Obj); }, 200), 48);
    // The dump counts the prompt as shown whatever the phase of its blink.
    EXPECT_EQ(game::DumpHud(E())["shown"], nlohmann::json::array({"tapToStart_Obj"}));

    // Switching it on again restarts the one blink instead of adding a second.
    hud.TapToStart_OnOff(true);
    hud.TapToStart_OnOff(true);
    EXPECT_EQ(FramesUntil([&] { return !Shown(hud.tapToStart_Obj); }, 200), 48);

    hud.TapToStart_OnOff(false);
    EXPECT_FALSE(Shown(hud.tapToStart_Obj));
    // 120 frames are longer than one whole round of 48 + 30, so a blink that was still alive would
    // have shown the prompt again by now.
    Frame(120);
    EXPECT_FALSE(Shown(hud.tapToStart_Obj));
    EXPECT_FALSE(hud.IsSequenceRunning("TapToStart_Blink"));
}

// ---- record ---------------------------------------------------------------------------------------

TEST_F(PlayUIManagerTest, NewRecordColoursTheDistanceAndShowsTheBadge) {
    // The badge and the colour belong to the record state, but GameRestart_UIInit below has to
    // undo both, or the next run would begin with a record it has not made.
    hud.NewRecord();
    EXPECT_EQ(hud.distanceLbl->color(), Color::FromBytes(255, 200, 0, 255));
    EXPECT_TRUE(hud.newRecordImg->activeSelf());
    EXPECT_TRUE(hud.isNewRecord);

    hud.GameRestart_UIInit();
    EXPECT_EQ(hud.distanceLbl->color(), Color::FromBytes(255, 255, 255, 255));
    EXPECT_FALSE(hud.newRecordImg->activeSelf());
}

// One row of the record rules: newRecord tells whether the run passed the line beforehand, stored
// is the record of the current theme, and badgeKept stands for both the flag and the badge after
// the panel opened.
struct RecordCase {
    const char* name;
    bool newRecord;
    int stored;
    float distance;
    bool sound;
    bool badgeKept;
};

class ResultRecordTest : public PlayUIManagerTest, public ::testing::WithParamInterface<RecordCase> {};

// A record counts only when the state was set during the run and the distance is above the stored
// one. 120 against 100 plays the sound; 100 against 100 does not and takes the badge away again;
// 150 against 100 without the state stays silent.
TEST_P(ResultRecordTest, ResultPanelAppliesTheRecordRules) {
    const RecordCase& c = GetParam();
    game::ChaManager::Instance().Current_Theme_ID = 2;
    // The list is indexed by theme ID. The 999 at index 1 is higher than the distances tried, so
    // reading the wrong entry would make the cases that expect a record fail.
    std::vector<game::ObscuredInt> top(5, 0);
    top[2] = c.stored;
    top[1] = 999;  // another theme's record plays no part
    User().Theme_Top_Score(top);
    if (c.newRecord) hud.NewRecord();

    hud.ResultPanel_Open(true, c.distance, 0);
    EXPECT_EQ(OneShots("NewRecord"), c.sound ? 1u : 0u);
    EXPECT_EQ(hud.isNewRecord, c.badgeKept);
    EXPECT_EQ(hud.newRecordImg->activeSelf(), c.badgeKept);
}

// The last argument names each test after its row, so the names must be unique and free of spaces
// and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rules, ResultRecordTest,
    ::testing::Values(RecordCase{"PassedTheRecord", true, 100, 120.0f, true, true},
                      RecordCase{"EqualToTheRecordExactly", true, 100, 100.0f, false, false},
                      RecordCase{"NoRecordInTheThemeAnyDistance", true, 0, 3.0f, true, true},
                      RecordCase{"NoRecordInTheThemeDistanceZero", true, 0, 0.0f, false, false},
                      RecordCase{"NotInTheRecordState", false, 100, 150.0f, false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- gold buff ------------------------------------------------------------------------------------

TEST_F(PlayUIManagerTest, GoldBuffShowsTheIconAndHidesItWhenTheBuffRunsOut) {
    hud.goldBuffLeftTime = 100.0f;
    hud.ON_GoldBuff();
    EXPECT_TRUE(hud.goldBuffImg->object().activeSelf());
    EXPECT_EQ(hud.goldBuffImg->color(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    // Two seconds take in the once-a-second check, which must leave the icon steady while far more
    // than 5 s remain.
    Frame(120);
    EXPECT_FALSE(hud.isGoldBlink);
    EXPECT_EQ(hud.goldBuffImg->color().a, 1.0f);

    // The lobby's once-a-second check counts it down; at 5 s the icon starts to blink.
    hud.goldBuffLeftTime = 5.0f;
    // The phase of the check is not known here, so the test asks only that it comes within about a
    // second; FramesUntil gives -1 if it does not.
    EXPECT_GT(FramesUntil([&] { return hud.isGoldBlink; }, 61), 0);
    hud.goldBuffLeftTime = 0.0f;
    EXPECT_GT(FramesUntil([&] { return !hud.goldBuffImg->object().activeSelf(); }, 61), 0);
    EXPECT_FALSE(hud.IsSequenceRunning("GoldBuffBlink"));
    EXPECT_FALSE(hud.IsSequenceRunning("GoldBuff"));
}

// Both limits are applied in the call itself, without waiting for the next once-a-second check:
// nothing left hides the icon, 4 s is already inside the blinking time.
TEST_F(PlayUIManagerTest, GoldBuffWithNothingLeftHidesAtOnceAndWithFiveSecondsBlinksAtOnce) {
    hud.goldBuffLeftTime = 0.0f;
    hud.ON_GoldBuff();
    EXPECT_FALSE(hud.goldBuffImg->object().activeSelf());

    hud.goldBuffLeftTime = 4.0f;
    hud.ON_GoldBuff();
    EXPECT_TRUE(hud.goldBuffImg->object().activeSelf());
    EXPECT_TRUE(hud.isGoldBlink);
}

TEST_F(PlayUIManagerTest, PermanentGoldBuffStaysWithoutCheckOrBlink) {
    User().Double_gold(1);
    hud.goldBuffLeftTime = 0.0f;
    hud.ON_GoldBuff();
    // Three seconds, long enough for the once-a-second check to have hidden an ordinary buff with
    // no time left.
    Frame(180);
    EXPECT_TRUE(hud.goldBuffImg->object().activeSelf());
    EXPECT_EQ(hud.goldBuffImg->color().a, 1.0f);
    EXPECT_FALSE(hud.IsSequenceRunning("GoldBuff"));
}

TEST_F(PlayUIManagerTest, GoldBuffBlinkFadesOutInTenFramesThenPulsesThirtyFourEachWay) {
    hud.goldBuffLeftTime = 3.0f;
    hud.ON_GoldBuff();  // the first blink frame runs at once
    std::vector<int> turns;  // frames (counting the one at once as 1) at which alpha hit 0 or 1
    float last = hud.goldBuffImg->color().a;
    EXPECT_FLOAT_EQ(last, 0.9f);
    for (int frame = 2; frame <= 120; ++frame) {
        Frame();
        const float a = hud.goldBuffImg->color().a;
        // The exact comparison works because the pulse stops precisely at 0 and 1. Comparing with
        // the last value as well counts the arrival at an end once, even if the alpha should rest
        // there.
        if ((a == 0.0f && last != 0.0f) || (a == 1.0f && last != 1.0f)) turns.push_back(frame);
        last = a;
    }
    // Steps of 0.1 bring the alpha from 0.9 on frame 1 to 0 on frame 10. After that a turn comes
    // every 34 frames: 10 + 34 = 44, then 78 and 112.
    EXPECT_EQ(turns, (std::vector<int>{10, 44, 78, 112}));
}

TEST_F(PlayUIManagerTest, ShowingTheBuffTwiceRunsOneBlink) {
    hud.goldBuffLeftTime = 3.0f;
    hud.ON_GoldBuff();
    Frame(3);
    // Three frames have taken the alpha from 0.9 to 0.6. The second call must begin again at 0.9,
    // and the frame after it must give 0.8; two blinks running side by side would take off two
    // steps and give 0.7.
    hud.ON_GoldBuff();  // restart, then the run start: one blink, from the top
    EXPECT_FLOAT_EQ(hud.goldBuffImg->color().a, 0.9f);
    Frame();
    EXPECT_FLOAT_EQ(hud.goldBuffImg->color().a, 0.8f);
}

// ---- fever ----------------------------------------------------------------------------------------

TEST_F(PlayUIManagerTest, EachPerfectLandingChargesATenthOverFiveFramesAndShowsTheIcon) {
    hud.Fever_GaugeUp();
    EXPECT_FLOAT_EQ(hud.feverGauge_1->fillAmount(), 0.02f);
    EXPECT_FALSE(rider->icon->activeSelf());
    // The call itself adds the first 0.02 and the next four frames the rest, so the gauge stands
    // at about 0.1 after frame 4. The frame after that rounds away the float error and shows the
    // icon.
    for (int i = 2; i <= 5; ++i) {
        Frame();
        EXPECT_NEAR(hud.feverGauge_1->fillAmount(), 0.02f * static_cast<float>(i), 1e-6f) << i;
    }
    Frame();
    EXPECT_FLOAT_EQ(hud.feverGauge_1->fillAmount(), 0.1f);  // snapped to tenths
    EXPECT_TRUE(rider->icon->activeSelf());
    // The icon goes 0.8 s after the charge.
    EXPECT_EQ(FramesUntil([&] { return !rider->icon->activeSelf(); }, 100), 48);
    EXPECT_EQ(rider->Count("FeverReady"), 0);
}

TEST_F(PlayUIManagerTest, TenPerfectLandingsFillTheGaugeAndEveryFurtherOneCallsFeverReady) {
    for (int i = 0; i < 9; ++i) {
        hud.Fever_GaugeUp();
        // Six frames let a charge finish, rounding included, before the next one starts.
        Frame(6);
    }
    EXPECT_FLOAT_EQ(hud.feverGauge_1->fillAmount(), 0.9f);
    EXPECT_EQ(rider->Count("FeverReady"), 0);
    hud.Fever_GaugeUp();
    Frame(6);
    EXPECT_FLOAT_EQ(hud.feverGauge_1->fillAmount(), 1.0f);
    EXPECT_EQ(rider->Count("FeverReady"), 1);
    // The gauge is already full, yet the landing still runs its charge to the end and reports to
    // the rider again; the fill stays at 1.
    hud.Fever_GaugeUp();
    Frame(6);
    EXPECT_EQ(rider->Count("FeverReady"), 2);
}

TEST_F(PlayUIManagerTest, OverlappingChargesEachSnapToTenths) {
    hud.Fever_GaugeUp();
    // The first charge has taken three of its five steps, 0.06, when the second begins, so their
    // steps mix and one of them rounds while the other is still adding. The sum must still be two
    // whole tenths.
    Frame(2);
    hud.Fever_GaugeUp();
    Frame(10);
    EXPECT_FLOAT_EQ(hud.feverGauge_1->fillAmount(), 0.2f);
}

TEST_F(PlayUIManagerTest, PerfectLandingsDuringFeverShowTheIconButDoNotCharge) {
    rider->feverOn = true;
    hud.feverGauge_1->fillAmount(0.0f);
    hud.Fever_GaugeUp();
    EXPECT_TRUE(rider->icon->activeSelf());
    Frame(10);
    EXPECT_EQ(hud.feverGauge_1->fillAmount(), 0.0f);
    // During fever the icon appears in the call and not after a charge, so its 48 frames began
    // there: 10 have passed and 38 are left.
    EXPECT_EQ(FramesUntil([&] { return !rider->icon->activeSelf(); }, 100), 38);
}

TEST_F(PlayUIManagerTest, FeverDrainsInOneHundredSixtySevenStepsThenEndsFever) {
    hud.Fever_GaugeUp();
    Frame(6);
    // The charge gauge is emptied and the second gauge takes over, draining from full by 0.006 a
    // step.
    hud.Fever_FeverStart();
    EXPECT_EQ(hud.feverGauge_1->fillAmount(), 0.0f);
    EXPECT_NEAR(hud.feverGauge_2->fillAmount(), 0.994f, 1e-6f);  // the first step runs at once
    EXPECT_FALSE(hud.isFeverBlink);

    int steps = 1;
    float last = hud.feverGauge_2->fillAmount();
    int blinkStep = -1;
    int fastStep = -1;
    int maxAlpha = 0;
    // The limit of 400 frames makes a fever that does not end fail the test instead of hanging it.
    for (int f = 0; f < 400 && rider->Count("FeverEnd") == 0; ++f) {
        Frame();
        const float fill = hud.feverGauge_2->fillAmount();
        // Steps are counted by changes of the fill and not by frames, so the count does not depend
        // on how many frames lie between two steps.
        if (fill != last) ++steps;
        last = fill;
        if (hud.isFeverBlink && blinkStep < 0) blinkStep = steps;
        if (hud.isFeverBlinkValueChange && fastStep < 0) fastStep = steps;
        maxAlpha = std::max<int>(maxAlpha, hud.fever_BorderEffect->color().ByteA());
    }
    EXPECT_EQ(rider->Count("FeverEnd"), 1);
    // 1 / 0.006 is 166.7, so the 167th step empties the gauge. In the same way 0.4 / 0.006 = 66.7
    // puts the start of the pulse at step 67, and 0.7 / 0.006 = 116.7 puts the faster rate at step
    // 117.
    EXPECT_EQ(steps, 167);
    // The pulse starts at the first step at or below 0.6 and speeds up at 0.3.
    EXPECT_EQ(blinkStep, 67);
    EXPECT_EQ(fastStep, 117);
    EXPECT_EQ(hud.feverBlinkValue, 5.0f);
    EXPECT_EQ(maxAlpha, 60);
    // The end of fever must leave the border invisible, whatever point the pulse had reached, and
    // must stop the sequence with it.
    EXPECT_EQ(hud.fever_BorderEffect->color(), Color::FromBytes(255, 0, 0, 0));
    EXPECT_FALSE(hud.IsSequenceRunning("FeverBlink"));
    Frame(10);
    EXPECT_EQ(rider->Count("FeverEnd"), 1);
}

TEST_F(PlayUIManagerTest, BorderPulseTurnsAtZeroAndSixtyAndTakesANewRateOnlyAtATurn) {
    hud.feverBlinkValue = 2.0f;
    // Started directly, without fever, so that no drain changes the rate or ends the pulse during
    // the count. The name is the one the manager uses for this sequence.
    hud.StartSequence("FeverBlink", hud.FeverBlink());
    std::vector<int> alphas{hud.fever_BorderEffect->color().ByteA()};
    for (int i = 0; i < 40; ++i) {
        Frame();
        alphas.push_back(hud.fever_BorderEffect->color().ByteA());
    }
    // 0 (clamped from -2), then up by 2 to 60 in 30 frames, then down.
    EXPECT_EQ(alphas[0], 0);
    EXPECT_EQ(alphas[1], 2);
    EXPECT_EQ(alphas[30], 60);
    EXPECT_EQ(alphas[31], 58);
    EXPECT_EQ(alphas[40], 40);
    EXPECT_EQ(hud.fever_BorderEffect->color().ByteR(), 255);

    hud.feverBlinkValue = 5.0f;  // mid-way down: still 2 a frame until the next turn
    Frame();
    EXPECT_EQ(hud.fever_BorderEffect->color().ByteA(), 38);
    // From 38 at 2 a frame the border needs exactly 19 frames to reach 0. Only that turn picks up
    // the new rate, so the next frame gives 5 and not 2.
    Frame(19);
    EXPECT_EQ(hud.fever_BorderEffect->color().ByteA(), 0);
    Frame();
    EXPECT_EQ(hud.fever_BorderEffect->color().ByteA(), 5);
}

TEST_F(PlayUIManagerTest, BorderAndBuffPulseWhilePausedButTheDrainStandsStill) {
    hud.Fever_FeverStart();
    hud.goldBuffLeftTime = 3.0f;
    hud.ON_GoldBuff();
    Frame(150);  // into the pulse
    ASSERT_TRUE(hud.isFeverBlink);
    // With the time scale at 0 the waits of the drain do not pass, while the two pulses take a
    // step on each frame and go on.
    E().SetTimeScale(0.0);
    const float fill = hud.feverGauge_2->fillAmount();
    std::vector<int> border;
    std::vector<float> gold;
    for (int i = 0; i < 5; ++i) {
        Frame();
        border.push_back(hud.fever_BorderEffect->color().ByteA());
        gold.push_back(hud.goldBuffImg->color().a);
    }
    EXPECT_EQ(hud.feverGauge_2->fillAmount(), fill);
    EXPECT_NE(border.front(), border.back());
    EXPECT_NE(gold.front(), gold.back());
}

// ---- continue -------------------------------------------------------------------------------------

TEST_F(PlayUIManagerTest, ContinueCountdownRunsOutAfterThreeHundredOneStepsLikeARefusal) {
    // A state other than the panel's own, so the 3 checked below must have been set by opening it.
    SetState(-1);
    hud.ContinuePanel_Open(true);
    EXPECT_EQ(State(), 3);
    EXPECT_TRUE(Shown(hud.continuePanel));
    EXPECT_EQ(hud.continueGauge->fillAmount(), 1.0f);
    Frame();
    EXPECT_NEAR(hud.continueGauge->fillAmount(), 1.0f - 1.0f / 300.0f, 1e-6f);

    // Step 1 ran at once, one step a frame after it: the 301st step, 300 frames on, refuses.
    Frame(298);
    EXPECT_EQ(rider->Count("Continue_Cancel"), 0);
    EXPECT_TRUE(Shown(hud.continuePanel));
    Frame();
    EXPECT_EQ(rider->Count("Continue_Cancel"), 1);
    EXPECT_FALSE(Shown(hud.continuePanel));
    EXPECT_FALSE(hud.IsSequenceRunning("ContinuePanel_GaugeDown"));
    EXPECT_FALSE(hud.isContinueAdsOn);
    // The countdown has ended, so no second refusal may follow.
    Frame(30);
    EXPECT_EQ(rider->Count("Continue_Cancel"), 1);
}

TEST_F(PlayUIManagerTest, ContinueAcceptedRevivesAndOwesTheAd) {
    hud.ContinuePanel_Open(true);
    Frame(10);
    hud.ContinuePanel_OkBtn();
    EXPECT_EQ(State(), 1);
    EXPECT_TRUE(hud.isContinueAdsOn);
    EXPECT_FALSE(Shown(hud.continuePanel));
    EXPECT_EQ(rider->Count("Continue_ads"), 1);
    // Longer than the 300 frames of the countdown, which would have refused by now if accepting
    // had not stopped it.
    Frame(400);
    EXPECT_EQ(rider->Count("Continue_Cancel"), 0);
}

TEST_F(PlayUIManagerTest, ContinueCountdownStandsStillWhileTimeIsStopped) {
    hud.ContinuePanel_Open(true);
    Frame(5);
    const float fill = hud.continueGauge->fillAmount();
    E().SetTimeScale(0.0);
    // Again more than the whole countdown would need, so a gauge that ran on real frames would
    // have emptied and refused.
    Frame(400);
    EXPECT_EQ(hud.continueGauge->fillAmount(), fill);
    EXPECT_EQ(rider->Count("Continue_Cancel"), 0);
}

TEST_F(PlayUIManagerTest, WatchedContinueAdBringsTheResultPanelOneSecondLater) {
    hud.On_Complete_ReStart_Ads();
    // One second at 60 frames a second. The wait exists before the panel is asked for, not after.
    EXPECT_EQ(FramesUntil([&] { return rider->Count("GameOverPanel") == 1; }, 100), 60);
}

// ---- result ---------------------------------------------------------------------------------------

TEST_F(PlayUIManagerTest, ResultPanelShowsTheDistanceAndZeroCoinsAndHidesTheRunGroups) {
    // Switched on first, as these groups are hidden before a run and the check below would
    // otherwise hold without the panel doing anything.
    for (auto* o : {&hud.coinGroup, &hud.distanceGroup, &hud.pauseBtn, &hud.feverGaugePanel}) (*o)->SetActive(true);
    SetState(-1);
    hud.ResultPanel_Open(true, 123.0f, 0);
    EXPECT_TRUE(Shown(hud.resultPanel));
    EXPECT_EQ(Text(hud.resultScoreLbl), "123 m");
    EXPECT_EQ(Text(hud.resultCoinLbl), "0");
    for (auto* o : {&hud.coinGroup, &hud.distanceGroup, &hud.pauseBtn, &hud.feverGaugePanel}) {
        EXPECT_FALSE((*o)->activeSelf());
    }
    EXPECT_FALSE(hud.isRestart);

    // The back key has no screen for a second; then the result panel is the state.
    Frame(59);
    EXPECT_EQ(State(), -1);
    Frame();
    EXPECT_EQ(State(), 4);
    // The coin count begins after the same second. With a total of 0 it must end without ever
    // putting a 1 on the label.
    Frame(30);
    EXPECT_EQ(Text(hud.resultCoinLbl), "0");
    EXPECT_FALSE(hud.IsSequenceRunning("ResultPanel_GetCoin"));

    const nlohmann::json dump = game::DumpHud(E());
    EXPECT_EQ(dump["resultScoreLbl"], "123 m");
    EXPECT_EQ(dump["resultCoinLbl"], "0");
    EXPECT_EQ(dump["shown"], nlohmann::json::array({"resultPanel"}));

    hud.ResultPanel_Open(false, 0.0f, 0);
    EXPECT_FALSE(Shown(hud.resultPanel));
}

TEST_F(PlayUIManagerTest, CoinsCountUpFromOneWithShorteningWaitsAndStopAtTheTotal) {
    const int coins = 60;
    hud.ResultPanel_Open(true, 10.0f, coins);
    std::vector<std::pair<int, std::string>> changes;  // frame, label
    std::string last = Text(hud.resultCoinLbl);
    for (int f = 1; f <= 600; ++f) {
        Frame();
        const std::string now = Text(hud.resultCoinLbl);
        if (now != last) changes.emplace_back(f, now);
        last = now;
    }
    // An ASSERT, because the loops below index the list by coin; one change for each coin also
    // means that no number was skipped or shown late beyond the limit.
    ASSERT_EQ(changes.size(), static_cast<std::size_t>(coins));
    // The first coin comes after one second, together with the change of state.
    EXPECT_EQ(changes.front(), std::make_pair(60, std::string("1")));
    for (int i = 0; i < coins; ++i) EXPECT_EQ(changes[static_cast<std::size_t>(i)].second, std::to_string(i + 1));
    EXPECT_EQ(last, "60");

    // Waits of 0.098, 0.096, ... down to 0.004 s, each lasting the frames it covers at 60 a second.
    float interval = 0.098f;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        // The small amount taken off absorbs float error. A wait of 0.05 s is exactly 3 frames,
        // and a hair more from the repeated subtraction would otherwise be rounded up to 4.
        const int expected = std::max(1, static_cast<int>(std::ceil((static_cast<double>(interval) - 1e-7) * 60.0)));
        EXPECT_EQ(changes[i].first - changes[i - 1].first, expected) << "count " << i + 1;
        if (interval >= 0.005f) interval -= 0.002f;
    }
}

TEST_F(PlayUIManagerTest, OneCoinShowsOneAndNeverMore) {
    hud.ResultPanel_Open(true, 10.0f, 1);
    // The count could start after 60 frames and has 140 more in which to go past the total, which
    // it must not do.
    Frame(200);
    EXPECT_EQ(Text(hud.resultCoinLbl), "1");
    EXPECT_FALSE(hud.IsSequenceRunning("ResultPanel_GetCoin"));
}

TEST_F(PlayUIManagerTest, LeavingForTheLobbyReportsTheRunAndResetsBehindASlowBlackFade) {
    rider->coins = 7;
    rider->distance = 42.0f;
    game::ChaManager::Instance().Current_Theme_ID = 3;
    hud.ResultPanel_Open(true, 42.0f, 7);
    Frame(200);
    // Set by hand, so the check below shows that leaving clears it.
    hud.isContinueAdsOn = true;
    hud.ResultPanel_MainBtn();

    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(hud.isRestart);
    EXPECT_FALSE(hud.isContinueAdsOn);
    EXPECT_FALSE(Shown(hud.resultPanel));
    EXPECT_TRUE(E().log().Contains("재시작"));
    ASSERT_TRUE(FilterOn());
    EXPECT_EQ(hud.filter->color(), Color(0.0f, 0.0f, 0.0f, 0.03f));

    const auto sent = Sent("ZB_User/Game_End");
    ASSERT_EQ(sent.size(), 1u);
    const engine::HttpFields& fields = sent[0]->fields;
    std::vector<std::string> names;
    for (const auto& [k, v] : fields) names.push_back(k);
    // The order of the fields is checked along with their names, and the three values below are
    // read by position: Gold at 2, Score at 3, Theme at 4.
    EXPECT_EQ(names, (std::vector<std::string>{"User_Code", "Quest_Info", "Gold", "Score", "Theme", "Auth_Type", "Nick",
                                               "Id", "Char_Id"}));
    EXPECT_EQ(fields[2].second, "7");
    EXPECT_EQ(fields[3].second, "42");
    EXPECT_EQ(fields[4].second, "3");

    // 34 steps to black (the first at once, one a frame), then the reset at full black, half a
    // second of black, 34 steps back.
    std::vector<float> fadeIn{hud.filter->color().a};
    // The loop ends with the first frame on which the reset has happened; the cap keeps a reset
    // that never comes from looping forever.
    while (rider->Count("GameReset") == 0 && fadeIn.size() < 100) {
        Frame();
        fadeIn.push_back(hud.filter->color().a);
    }
    // At 0.03 a step, 33 steps give 0.99 and 34 give 1.02, so index 33 is the first full black.
    // The reset follows one frame later, which makes the 35th entry: the player must not see the
    // scene being put back.
    ASSERT_EQ(fadeIn.size(), 35u);
    EXPECT_LT(fadeIn[32], 1.0f);
    EXPECT_GE(fadeIn[33], 1.0f);
    EXPECT_EQ(lobby->calls, (std::vector<std::string>{"EndGame"}));
    EXPECT_TRUE(lobby->canvas->activeSelf());
    EXPECT_FALSE(hud.isNewRecord);
    EXPECT_FALSE(Shown(hud.coinGroup));

    auto [alphas, off] = FilterAlphasUntilOff(200);
    // Half a second is 30 frames, and the frame of the reset was the first of them. The last of
    // the 34 fading steps switches the filter off.
    EXPECT_EQ(off, 63);  // 29 more frames of black, then 34 fading steps
    ASSERT_GE(alphas.size(), 30u);
    EXPECT_EQ(alphas[28], 1.0f);
    EXPECT_NEAR(alphas[29], 0.97f, 1e-6f);
    EXPECT_EQ(rider->Count("isGameStartReady:true"), 1);
}

TEST_F(PlayUIManagerTest, RestartKeepsTheLobbyHiddenAndFadesInTenSteps) {
    // Gold and buff are set before the restart because the reset clears the HUD and must then show
    // both again for the new run.
    User().User_Gold(250);
    User().Gold_buffed(true);
    hud.goldBuffLeftTime = 60.0f;
    hud.ResultPanel_Open(true, 5.0f, 0);
    Frame(70);
    hud.ResultPanel_RestartBtn();
    EXPECT_EQ(State(), 0);
    EXPECT_TRUE(hud.isRestart);

    // Ten steps, the first of them in the call, and the reset on the frame after the last: nine
    // frames and one more.
    EXPECT_EQ(FramesUntil([&] { return rider->Count("GameReset") == 1; }, 100), 10);
    EXPECT_FALSE(lobby->canvas->activeSelf());  // shown by EndGame, hidden again
    EXPECT_EQ(Text(hud.coinLbl), "250");
    EXPECT_TRUE(Shown(hud.coinGroup));
    EXPECT_TRUE(hud.goldBuffImg->object().activeSelf());
    auto [alphas, off] = FilterAlphasUntilOff(100);
    EXPECT_EQ(off, 39);  // 29 more frames of black, then 10 fading steps
    EXPECT_EQ(rider->Count("isGameStartReady:true"), 1);
    // Restarting leaves the run's ad owed no more and reports the run once.
    EXPECT_FALSE(hud.isContinueAdsOn);
    EXPECT_EQ(Sent("ZB_User/Game_End").size(), 1u);
}

TEST_F(PlayUIManagerTest, LeavingFromThePauseIsNotReportedAndStopsTheSlideApproach) {
    SetState(1);
    hud.Pause_On();
    EXPECT_EQ(rider->Count("Game_Pause"), 1);
    EXPECT_TRUE(Shown(hud.pausePanel));
    hud.Pause_GoMain();
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(Shown(hud.pausePanel));
    EXPECT_FALSE(Shown(hud.pauseBtn));
    EXPECT_TRUE(E().log().Contains("일시정지 재시작"));
    // The order matters here: the pause is lifted first, then the run is reset, and the slide is
    // put right last. A reset during the pause would run with the pause still in force.
    EXPECT_EQ(rider->calls,
              (std::vector<std::string>{"Game_Pause", "Game_Pause_Start", "GameReset", "PauseOverSlideSetting"}));
    EXPECT_EQ(lobby->calls, (std::vector<std::string>{"EndGame"}));
    // There is no fade to black on this way out. The filter is opaque at once, which is why the
    // reset can already have run inside the call.
    EXPECT_EQ(hud.filter->color(), Color(0.0f, 0.0f, 0.0f, 1.0f));
    auto [alphas, off] = FilterAlphasUntilOff(200);
    EXPECT_EQ(off, 63);  // black for half a second, then 34 fading steps
    EXPECT_EQ(rider->Count("isGameStartReady:true"), 1);
    // One more frame, so a report sent late would be seen too.
    Frame();
    EXPECT_TRUE(Sent("ZB_User/Game_End").empty());
}

TEST_F(PlayUIManagerTest, CrashFlashFadesFromWhiteInFiftyOneSteps) {
    hud.Collision_WhiteFilter();
    ASSERT_TRUE(FilterOn());
    // The flash starts at full white and loses 0.02 a step. The first step is taken in the call,
    // and the 51st, 50 frames later, switches the filter off.
    EXPECT_NEAR(hud.filter->color().a, 0.98f, 1e-6f);
    EXPECT_EQ(hud.filter->color().r, 1.0f);
    auto [alphas, off] = FilterAlphasUntilOff(100);
    EXPECT_EQ(off, 50);  // 50 more steps after the first
    EXPECT_EQ(alphas.size(), 49u);
}

TEST_F(PlayUIManagerTest, GameRestartUIInitStopsFeverAndBuffAndShowsThePrompt) {
    hud.Fever_GaugeUp();
    hud.Fever_FeverStart();
    // The rider's flag is set by hand, as starting the gauge on the HUD does not set it here.
    rider->feverOn = true;
    hud.goldBuffLeftTime = 3.0f;
    hud.ON_GoldBuff();
    for (auto* o : {&hud.coinGroup, &hud.distanceGroup, &hud.feverGaugePanel}) (*o)->SetActive(true);
    // Long enough for the drain to pass 0.6, so the border pulse is among the things the reset has
    // to stop.
    Frame(150);
    ASSERT_TRUE(hud.isFeverBlink);

    hud.GameRestart_UIInit();
    EXPECT_EQ(hud.feverGauge_1->fillAmount(), 0.0f);
    EXPECT_EQ(hud.feverGauge_2->fillAmount(), 0.0f);
    // The names are those the manager starts its sequences under; one renamed there would pass
    // here without being checked.
    for (const char* seq : {"FeverGaugeIns", "FeverGaugeCorou", "FeverBlink", "GoldBuff", "GoldBuffBlink"}) {
        EXPECT_FALSE(hud.IsSequenceRunning(seq)) << seq;
    }
    EXPECT_EQ(hud.fever_BorderEffect->color().ByteA(), 0);
    EXPECT_FALSE(hud.goldBuffImg->object().activeSelf());
    for (auto* o : {&hud.coinGroup, &hud.distanceGroup, &hud.feverGaugePanel}) EXPECT_FALSE((*o)->activeSelf());
    EXPECT_TRUE(hud.tapToStartOn());
    EXPECT_TRUE(Shown(hud.tapToStart_Obj));
    // A whole drain ends within 400 frames in the fever test above, so one that had survived the
    // reset would have called FeverEnd by now.
    Frame(400);
    EXPECT_EQ(rider->Count("FeverEnd"), 0);
}

// ---- texts ----------------------------------------------------------------------------------------

TEST(PlayUIManagerText, DecimalTextShowsWholeNumbersWithoutDecimals) {
    EXPECT_EQ(PlayUIManager::DecimalText(0.0f), "0");
    // Negative zero compares equal to zero but would keep its sign in ordinary number formatting.
    EXPECT_EQ(PlayUIManager::DecimalText(-0.0f), "0");
    EXPECT_EQ(PlayUIManager::DecimalText(120.0f), "120");
    EXPECT_EQ(PlayUIManager::DecimalText(12.5f), "12.5");
    // 2 to the power of 24, up to which a float holds each whole number exactly. It has more
    // digits than the usual short format prints, so this guards against an exponent such as
    // 1.67772e+07.
    EXPECT_EQ(PlayUIManager::DecimalText(16777216.0f), "16777216");
    EXPECT_EQ(PlayUIManager::DistanceText(2.0f), "2 m");
}

}  // namespace
