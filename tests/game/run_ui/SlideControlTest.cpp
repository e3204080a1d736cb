/*
 * Checks how a slide keeps its distance behind the rider, closes in at a run's start and sweeps
 * forward at its end. The tests call the slide's methods directly, in place of the run's screens,
 * then let frames pass and look at its position. distanceChar is the signed offset added to the
 * rider's z, so a value nearer zero means a closer slide.
 */
#include "game/run_ui/SlideControl.h"

#include <gtest/gtest.h>

#include <string>

#include "game/data/ChaManager.h"
#include "game/run_ui/PlayUIManager.h"
#include "tests/game/run_ui/RunUiFixture.h"

namespace {

using game::SlideControl;

class SlideControlTest : public runuitest::RunUiTest {
protected:
    SlideControlTest() {
        engine::Object* o = E().CreateObject("Map_Slide_1T");
        slide = o->AddComponent<SlideControl>();
        RiderZ(100.0f);
        Frame(2);
    }

    // The nonzero x and y let the follow test show that the slide takes only z from the rider.
    void RiderZ(float z) { rider->character->transform().SetLocalPosition({3.0f, 2.0f, z}); }
    float SlideZ() const { return slide->transform().position().z; }

    // Physics steps a move of that name takes, counting its first step (run at once when started).
    int StepsOf(const char* move) {
        const std::uint64_t start = E().time().physicsStepCount;
        // The end is noticed only between frames, so the count is exact as long as a frame holds
        // at most one physics step. The limit of 2000 frames turns an endless move into a failure.
        for (int f = 0; f < 2000 && slide->IsSequenceRunning(move); ++f) Frame();
        EXPECT_FALSE(slide->IsSequenceRunning(move));
        return static_cast<int>(E().time().physicsStepCount - start) + 1;
    }

    SlideControl* slide = nullptr;
};

TEST_F(SlideControlTest, FollowsThirtyFiveBehindTheRiderOnTheStripAxis) {
    EXPECT_EQ(slide->csCharControl.get(), rider);
    EXPECT_EQ(slide->charTrans.get(), rider->character.get());
    EXPECT_EQ(slide->distanceChar, -35.0f);
    EXPECT_FLOAT_EQ(SlideZ(), 65.0f);
    EXPECT_EQ(slide->transform().position().x, 0.0f);
    EXPECT_EQ(slide->transform().position().y, 0.0f);
    RiderZ(150.0f);
    Frame(2);
    EXPECT_FLOAT_EQ(SlideZ(), 115.0f);
}

TEST_F(SlideControlTest, RunStartCreepsToTwentySixBehindInOneHundredTwentyNineSteps) {
    slide->tempTimer = 7.0f;
    slide->GameStartMoveFunc();
    EXPECT_EQ(slide->tempTimer, 0.0f);
    // From -35 to just past -26 in 129 steps is about 0.07 a step: 128 steps would cover 8.96,
    // still short of 9, and 129 cover 9.03.
    EXPECT_EQ(StepsOf("GameStartMove"), 129);
    EXPECT_GT(slide->distanceChar, -26.0f);
    EXPECT_LT(slide->distanceChar, -25.9f);
    Frame(2);
    EXPECT_NEAR(SlideZ(), 100.0f + slide->distanceChar, 1e-4f);
}

TEST_F(SlideControlTest, RestartFromTheResultPanelGivesTwoApproaches) {
    game::PlayUIManager::Instance().isRestart = true;
    slide->distanceChar = -26.0f;
    slide->GameStartReadyMoveFunc();
    EXPECT_EQ(StepsOf("GameRestartMove"), 78);
    EXPECT_GT(slide->distanceChar, -28.0f);
    EXPECT_LT(slide->distanceChar, -27.9f);
    // The run's start carries on from where the first approach stopped, just past -28, so under 2
    // units are left and 29 steps do instead of 129.
    slide->GameStartMoveFunc();
    EXPECT_EQ(StepsOf("GameStartMove"), 29);
}

TEST_F(SlideControlTest, ReturnThroughTheLobbyWaitsThirtyFiveBehind) {
    game::PlayUIManager::Instance().isRestart = false;
    slide->distanceChar = -26.0f;
    slide->GameStartReadyMoveFunc();
    // No frame has run since the call: the offset jumps back at once instead of creeping.
    EXPECT_EQ(slide->distanceChar, -35.0f);
    EXPECT_FALSE(slide->IsSequenceRunning("GameRestartMove"));
}

TEST_F(SlideControlTest, StandsStillWhileAnEagleCarriesTheRider) {
    const float z = SlideZ();
    rider->collEagle = true;
    // Following would put the slide at 180 - 35 = 145; it has to stay at 65 until the eagle lets
    // go.
    RiderZ(180.0f);
    Frame(5);
    EXPECT_EQ(SlideZ(), z);
    rider->collEagle = false;
    Frame(2);
    EXPECT_FLOAT_EQ(SlideZ(), 145.0f);
}

TEST_F(SlideControlTest, ContinueDecisionLeavesTheSlideFollowing) {
    slide->GameOverContinue();
    EXPECT_FALSE(slide->isOver);
    RiderZ(120.0f);
    Frame(2);
    EXPECT_FLOAT_EQ(SlideZ(), 85.0f);
}

TEST_F(SlideControlTest, RunEndSweepsEightyForwardInFourHundredOneSteps) {
    game::ChaManager::Instance().Current_Theme_ID = 1;
    const float from = SlideZ();
    slide->GameOverMoveFunc();
    EXPECT_TRUE(slide->isOver);
    EXPECT_EQ(OneShots("DeathSlide_1T"), 1u);
    RiderZ(300.0f);  // the slide no longer follows
    EXPECT_EQ(StepsOf("GameOverMove"), 401);
    // From 65 the sweep adds 401 x 0.2 = 80.2 and ends near 145.2; following the rider would give
    // 300 - 35 = 265.
    EXPECT_NEAR(SlideZ(), from + 401 * 0.2f, 0.01f);
    EXPECT_GE(slide->tempTimer, 40.0f);

    // A second end without a run start in between sweeps one step only.
    const float at = SlideZ();
    // tempTimer still holds the 40 or more of the first sweep, since no GameStartMoveFunc has
    // zeroed it, so the move ends with the step it runs on starting.
    slide->GameOverMoveFunc();
    EXPECT_FALSE(slide->IsSequenceRunning("GameOverMove"));
    EXPECT_NEAR(SlideZ(), at + 0.2f, 1e-4f);
}

TEST_F(SlideControlTest, ResetStopsTheSweepAndFollowsAgain) {
    slide->GameOverMoveFunc();
    Frame(10);
    slide->GameStartReadyMoveFunc();
    EXPECT_FALSE(slide->isOver);
    EXPECT_FALSE(slide->IsSequenceRunning("GameOverMove"));
    RiderZ(10.0f);
    Frame(2);
    EXPECT_FLOAT_EQ(SlideZ(), -25.0f);
}

TEST_F(SlideControlTest, LeavingFromThePauseStopsTheStartApproach) {
    slide->GameStartMoveFunc();
    // Twelve frames are far too few for the 129 steps of the full creep, so it is caught midway
    // and the offset must then hold still.
    Frame(12);
    const float d = slide->distanceChar;
    slide->PauseOverFunc();
    Frame(12);
    EXPECT_EQ(slide->distanceChar, d);
    EXPECT_FALSE(slide->IsSequenceRunning("GameStartMove"));
}

struct SoundCase {
    int theme;
    const char* clip;  // "" for none
};

class SlideSoundTest : public SlideControlTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SlideSoundTest, TheSweepPlaysTheThemesSound) {
    game::ChaManager::Instance().Current_Theme_ID = GetParam().theme;
    slide->GameOverMoveFunc();
    std::size_t slides = 0;
    for (const char* c : {"DeathSlide_1T", "DeathSlide_2T", "DeathSlide_3T", "DeathSlide_4T"}) {
        const std::size_t n = OneShots(c);
        slides += n;
        EXPECT_EQ(n, std::string(c) == GetParam().clip ? 1u : 0u) << c;
    }
    EXPECT_EQ(slides, std::string(GetParam().clip).empty() ? 0u : 1u);
}

// Themes 0 and 5 lie just outside the four that have a sound, so their sweep must play none of the
// clips.
INSTANTIATE_TEST_SUITE_P(Themes, SlideSoundTest,
                         ::testing::Values(SoundCase{1, "DeathSlide_1T"}, SoundCase{2, "DeathSlide_2T"},
                                           SoundCase{3, "DeathSlide_3T"}, SoundCase{4, "DeathSlide_4T"},
                                           SoundCase{0, ""}, SoundCase{5, ""}));

}  // namespace
