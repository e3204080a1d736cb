// The reference bot on the rider's scene with the world and the run screens: it plays a run to its
// result panel, lands on animals by steering through drags, and plays the same run for the same seed.
#include <nlohmann/json.hpp>

#include "tests/game/rider/RiderFixture.h"
#include "engine/platform/Random.h"
#include "game/bot/BotRunner.h"
#include "game/bot/RiderBot.h"
#include "game/run_ui/RunUiScene.h"

namespace game::rider_test {
namespace {

class BotTest : public RiderTest {
protected:
    BotRunReport Play(std::uint32_t seed, bool takeContinue = true) {
        SceneOptions options;
        options.world = true;
        options.hud = false;
        options.tutorial = false;
        options.lobby = true;
        options.extra = BuildPlayHud;
        Load(options, 0);
        BotOptions botOptions;
        botOptions.takeContinue = takeContinue;
        RiderBot bot(engine, botOptions);
        bot.NewRun(seed, 1);
        engine.Service<engine::Random>().Seed(seed);
        for (int f = 0; f < 60 * 60 * 20 && !bot.finished(); ++f) {
            bot.Tick();
            engine.Frame(1.0 / 60.0);
        }
        EXPECT_TRUE(bot.finished());
        drags = move->acceptedDrags;
        return bot.report();
    }
    int drags = 0;
};

TEST_F(BotTest, PlaysARunToItsResultByLandingOnAnimals) {
    const BotRunReport r = Play(3);
    EXPECT_GT(r.landings, 10);
    EXPECT_LE(r.perfectLandings, r.landings);
    EXPECT_GT(r.perfectLandings, r.landings / 2);  // it aims at the animals' middle
    EXPECT_GT(r.distance, 30.0f);
    EXPECT_GT(drags, 0);
    EXPECT_TRUE(r.continued);
    ASSERT_EQ(r.deaths.size(), 2u);  // once revived, then over
    EXPECT_EQ(r.cause, r.deaths.back());
    EXPECT_GT(r.seconds, 5.0);
    // The result panel was left for the next run: the rider is back at the start line.
    Steps(120);
    EXPECT_FALSE(rider->isRun);
    EXPECT_EQ(rider->totalJumpCount.get(), 0);
    EXPECT_TRUE(rider->isGameStartReady);
}

TEST_F(BotTest, DeclinedContinueEndsAtTheFirstDeath) {
    const BotRunReport r = Play(4, false);
    EXPECT_FALSE(r.continued);
    EXPECT_EQ(r.deaths.size(), 1u);
}

TEST_F(BotTest, ReportLineHasTheRunsFigures) {
    BotRunReport r;
    r.seed = 9;
    r.theme = 3;
    r.distance = 412.0f;
    r.coins = 37;
    r.landings = 70;
    r.perfectLandings = 61;
    r.fevers = 6;
    r.cause = "ground";
    r.deaths = {"wall", "ground"};
    const nlohmann::json j = BotReportJson(r);
    EXPECT_EQ(j["seed"], 9);
    EXPECT_EQ(j["theme"], 3);
    EXPECT_EQ(j["distance"], 412.0);
    EXPECT_EQ(j["coins"], 37);
    EXPECT_EQ(j["landings"], 70);
    EXPECT_EQ(j["perfect"], 61);
    EXPECT_EQ(j["fevers"], 6);
    EXPECT_EQ(j["cause"], "ground");
    EXPECT_EQ(j["deaths"].size(), 2u);
}

class BotReplayTest : public ::testing::Test {};

TEST_F(BotReplayTest, SameSeedPlaysTheSameRun) {
    // Two games of their own, one after the other.
    struct Once : BotTest {
        void TestBody() override {}
        BotRunReport Run() { return Play(11); }
    };
    auto play = [] {
        Once once;
        return once.Run();
    };
    const BotRunReport a = play();
    const BotRunReport b = play();
    EXPECT_EQ(a.distance, b.distance);
    EXPECT_EQ(a.landings, b.landings);
    EXPECT_EQ(a.coins, b.coins);
    EXPECT_EQ(a.deaths, b.deaths);
}

}  // namespace
}  // namespace game::rider_test
