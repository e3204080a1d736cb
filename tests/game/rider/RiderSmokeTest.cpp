/*
 * Checks that the fixture's scene comes up ready but not running, and that the first tap then
 * starts the run.
 */
#include "tests/game/rider/RiderFixture.h"

namespace game::rider_test {
namespace {

TEST_F(RiderTest, SceneSetsUpReadyForTheFirstTap) {
    Load();
    EXPECT_TRUE(rider->isGameStartReady);
    EXPECT_FALSE(rider->isRun);
    EXPECT_EQ(rider->currThemeID.get(), 1);
    EXPECT_TRUE(hud->tapToStartShown);
    StartRun();
    EXPECT_TRUE(rider->isRun);
    EXPECT_EQ(StateIndex(), 1);
}

}  // namespace
}  // namespace game::rider_test
