// A run with no input after the first tap, with the run screens: the rider misses, the continue
// panel counts down, the run is over and the result shows, within ten seconds in every theme.
#include "tests/game/rider/RiderFixture.h"
#include "game/run_ui/PlayUIManager.h"
#include "game/run_ui/RunUiScene.h"

namespace game::rider_test {
namespace {

class NoInputRunTest : public RiderTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoInputRunTest, EndsWithinTenSeconds) {
    SceneOptions options;
    options.world = true;
    options.hud = false;
    options.tutorial = false;
    options.lobby = true;
    options.extra = BuildPlayHud;
    Load(options, (GetParam() - 1) * 4);
    ui->Tap(0.0f, -200.0f);
    const PlayUIManager& hudManager = PlayUIManager::Instance();
    int frames = 0;
    int deathFrame = -1;
    int overFrame = -1;
    int resultFrame = -1;
    bool panel = false;
    while (resultFrame < 0 && frames < 60 * 20) {
        engine.Frame(1.0 / 60.0);
        ++frames;
        if (deathFrame < 0 && rider->isOver) deathFrame = frames;
        if (overFrame < 0 && rider->isGameOver) overFrame = frames;
        if (resultFrame < 0 && hudManager.resultPanel && hudManager.resultPanel->activeInHierarchy()) resultFrame = frames;
        panel = panel || StateIndex() == 3;
    }
    ASSERT_GE(deathFrame, 0);
    EXPECT_LT(deathFrame, 2 * 60);
    EXPECT_TRUE(panel);  // the continue was offered and ran out
    EXPECT_FALSE(rider->isUseContinue);
    EXPECT_EQ(rider->lastDeathCause, "ground");
    ASSERT_GE(overFrame, 0);
    EXPECT_LE(overFrame, 10 * 60) << "the run was over after " << overFrame << " frames";
    EXPECT_LE(resultFrame, 10 * 60) << "the result panel came after " << resultFrame << " frames";
}

INSTANTIATE_TEST_SUITE_P(Themes, NoInputRunTest, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace game::rider_test
