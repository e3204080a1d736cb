// The strip's hazards and pickups: the eagle (flight, passes, carry), the bush lions, the bush strip,
// the gold spring, coins that come back, wind zones, the lava floor.
#include <cstring>
#include <functional>

#include "tests/game/rider/RiderFixture.h"
#include "game/rider/WindEffect.h"
#include "game/services/PlatformServices.h"
#include "game/services/RecordingGameService.h"
#include "game/world/AnimationController.h"
#include "game/world/hazards/Air_Obstacle.h"
#include "game/world/hazards/BushLion.h"
#include "game/world/hazards/Coin_Rotate.h"
#include "game/world/hazards/FixedSpring.h"
#include "game/world/hazards/Hazards.h"
#include "game/world/hazards/SpawnBush.h"
#include "game/world/ShapeLook.h"

namespace game::rider_test {
namespace {

// Puts each hazard or pickup in the path of a rider that is held still, and checks what the touch
// does to both. Objects are built as templates, given their behaviours by AttachHazardBehaviours
// and then instantiated, as the world lays them; the eagle is the exception and belongs to the
// rider. HoldAt moves the rider into or out of a volume, and the following Steps let the contact
// happen, so a check comes after at least one step. Preferences that decide on a tutorial are set
// before Load.
class HazardTest : public RiderTest {
protected:
    // A run with the character held still in the air at (x, height, z).
    void HoldAt(float x, float height, float z) {
        // The height goes into both the transform and the rider's own y, which must agree. With
        // the riding direction and no forward speed the character then stays put, and a test that
        // needs a fall has to change the direction afterwards.
        Char().SetPosition(glm::vec3(x, height, z));
        rider->y = height;
        rider->direction = CharacterController::kRidingFever;
        rider->moveSpeed_forward = 0.0f;
    }
    Air_Obstacle& Eagle() { return *rider->csAirObj.get(); }

    // A bush strip as the world lays it: three rows of `variants` bushes, each with its lion.
    engine::Object& BushStrip(int variants, glm::vec3 at) {
        engine::Object* strip = engine.CreateTemplate(kBushStripName);
        for (int r = 0; r < 3; ++r) {
            engine::Object* row = strip->CreateChild("bushFloor_" + std::to_string(r + 1));
            // The rows stand at z 0, 4 and 8 from the strip's origin.
            row->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, 4.0f * static_cast<float>(r)));
            for (int v = 0; v < variants; ++v) {
                engine::Object* bush = row->CreateChild("Bush_" + std::to_string(v + 1));
                // Bushes are 3 apart and their boxes 2 wide, so a rider placed in one does not
                // touch its neighbour. Five variants stand at x -6, -3, 0, 3 and 6.
                bush->transform().SetLocalPosition(glm::vec3(-6.0f + 3.0f * static_cast<float>(v), 0.0f, 0.0f));
                // Centred 1 above the ground, the box reaches from 0 to 2; a rider at height 0.5
                // is inside and one at 6 is above it.
                bush->AddComponent<engine::BoxCollider>(glm::vec3(2.0f, 2.0f, 2.0f), glm::vec3(0.0f, 1.0f, 0.0f));
                bush->CreateChild("Leaves");
                engine::Object* lion = bush->CreateChild("Lion");
                lion->AddComponent<AnimationController>();
            }
        }
        // Called once the rows, bushes and lions exist, and before the copy is made, so the copy
        // carries the behaviours.
        AttachHazardBehaviours(*strip);
        return *engine.Instantiate(*strip, at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
};

TEST_F(HazardTest, EagleFliesFromFortyAheadAtTheCallersXAndIsPassed) {
    Load();
    StartRun();
    HoldAt(2.0f, 1.5f, 100.0f);
    Eagle().Call_Eagle();
    EXPECT_TRUE(Eagle().object().activeSelf());
    // Forty ahead of the rider's z of 100, at the rider's x but at a height of its own.
    EXPECT_EQ(Eagle().transform().position(), glm::vec3(2.0f, 5.0f, 140.0f));
    EXPECT_TRUE(Eagle().warningObj->activeSelf());
    EXPECT_TRUE(Eagle().coinObj->activeSelf());
    Steps(1);
    // It flies 0.2 per step towards the rider: 140 - 0.2 = 139.8.
    EXPECT_NEAR(Eagle().transform().position().z, 139.8f, 1e-4f);
    HoldAt(-6.0f, 1.5f, 100.0f);  // out of its way: it keeps the x it was called at
    Steps(1);
    EXPECT_FLOAT_EQ(Eagle().transform().position().x, 2.0f);
    EXPECT_NEAR(Eagle().transform().position().z, 139.6f, 1e-4f);
    // With the two steps above this makes 26, one more than the 25 steps of 0.02 s in half a
    // second.
    Steps(24);
    EXPECT_FALSE(Eagle().warningObj->activeSelf());  // the mark shows for half a second
    // Starts from the steps already flown, so the total covers the whole flight.
    int steps = 26;
    while (Eagle().object().activeSelf() && steps < 400) {
        Steps(1);
        ++steps;
    }
    // The eagle hides once it is more than 30 behind the rider, below z 70. From 140 that is 70 /
    // 0.2 = 350 steps, and rounding may add one.
    EXPECT_GE(steps, 350);
    EXPECT_LE(steps, 351);
    EXPECT_LT(Eagle().transform().position().z, 70.0f);
    EXPECT_EQ(prefs->GetInt("ADnpc_Count"), 1);
    EXPECT_TRUE(rider->isRun);
    EXPECT_EQ(Sounds("Eagle_appear"), 1u);
}

TEST_F(HazardTest, ThePassedEagleCounterSaturatesInsteadOfOverflowing) {
    Load();
    StartRun();
    // The largest 32-bit int; adding one to it would be signed overflow.
    prefs->SetInt("ADnpc_Count", 2147483647);
    HoldAt(-6.0f, 1.5f, 100.0f);
    Eagle().Call_Eagle();
    // The eagle keeps the x of -6 it was called at, so moving the rider to 6 leaves 12 units
    // between them and the pass is not a catch.
    HoldAt(6.0f, 1.5f, 100.0f);
    // A pass takes at most 351 steps, so the flight is over.
    Steps(360);
    EXPECT_FALSE(Eagle().object().activeSelf());
    EXPECT_EQ(prefs->GetInt("ADnpc_Count"), 2147483647);
}

TEST_F(HazardTest, FifteenHundredthPassedEagleReportsTheAchievementAndLaterOnesAgain) {
    Load();
    StartRun();
    prefs->SetInt("ADnpc_Count", 1499);
    // The cast is unchecked: the engine's game service has to be a RecordingGameService here.
    auto& games = static_cast<RecordingGameService&>(PlatformServices::Of(engine).Game());
    for (int i = 0; i < 2; ++i) {
        HoldAt(-6.0f, 1.5f, 100.0f);
        Eagle().Call_Eagle();
        HoldAt(6.0f, 1.5f, 100.0f);
        Steps(360);
        EXPECT_FALSE(Eagle().object().activeSelf());
    }
    EXPECT_EQ(prefs->GetInt("ADnpc_Count"), 1501);
    const auto reports = games.CallsOf("ReportProgress");
    // The counts were 1500 and 1501, and both sent a report, so reaching or exceeding the mark is
    // enough.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].args.at(0), "achievement_eagle_1500");
}

TEST_F(HazardTest, EagleCatchesTheRiderCarriesItAndLetsGoThirtyPastTheDeathPoint) {
    Load();
    StartRun();
    // Half a unit below the eagle's height of 5 and at its x, so the two meet.
    HoldAt(0.0f, 4.5f, 100.0f);
    Eagle().Call_Eagle();
    int steps = 0;
    // Forty units at 0.2 per step are 200 steps, well within the limit.
    while (!rider->isOver && steps < 300) {
        Steps(1);
        ++steps;
    }
    ASSERT_TRUE(rider->isOver);
    EXPECT_EQ(rider->lastDeathCause, "eagle");
    EXPECT_TRUE(rider->isCollEagle);
    EXPECT_EQ(Sounds("Eagle_crash"), 1u);
    const float deathZ = rider->deathPos.z;
    Steps(20);
    // The carried rider hangs 1 behind the eagle; the tolerance is slightly more than one 0.2 step
    // of flight.
    EXPECT_NEAR(Char().position().z, Eagle().transform().position().z - 1.0f, 0.25f);
    EXPECT_FLOAT_EQ(Char().position().x, 0.0f);
    // Let go when the eagle is 30 behind the point of death; the eagle hides.
    while (Eagle().object().activeSelf() && steps < 2000) {
        Steps(1);
        ++steps;
    }
    EXPECT_LT(Eagle().transform().position().z, deathZ - 30.0f);
    // Taken when the eagle has hidden; the rider must not be moved any further after that.
    const float letGo = Char().position().z;
    Steps(5);
    EXPECT_FLOAT_EQ(Char().position().z, letGo);
    EXPECT_EQ(prefs->GetInt("ADnpc_Count"), 0);  // a caught rider is not a pass
}

TEST_F(HazardTest, EagleCallOpensItsTutorialUntilCompleted) {
    // The 0 marks the eagle's tutorial as not yet done and is written before Load.
    prefs->SetInt("onTutoPrefs_Eagle", 0);
    Load();
    StartRun();
    Eagle().Call_Eagle();
    ASSERT_EQ(tuto->pages.size(), 1u);
    EXPECT_EQ(tuto->pages[0], 4);
    EXPECT_TRUE(rider->isCallEagleTuto);
    Eagle().Call_Eagle();
    // The second call adds no page, because isCallEagleTuto is already set even though the
    // preference is not.
    EXPECT_EQ(tuto->pages.size(), 1u);
    // Putting the eagle away by hand must clear both its visible state and its flying state.
    Eagle().Disable_Eagle();
    EXPECT_FALSE(Eagle().object().activeSelf());
    EXPECT_FALSE(Eagle().isFlying());
}

TEST_F(HazardTest, BushLionEatsUnlessTheRiderIsInvincible) {
    Load();
    StartRun();
    engine::Object& strip = BushStrip(3, glm::vec3(0.0f, 0.0f, 60.0f));
    Steps(1);
    // The bush shown in the first row.
    const SpawnBush* spawn = strip.GetComponent<SpawnBush>();
    ASSERT_NE(spawn, nullptr);
    // shown[0] is the index of the bush that is visible in the first row; the others are inactive
    // and could not be touched.
    engine::Object* bush = spawn->bushFloor_1[static_cast<std::size_t>(spawn->shown[0])].get();
    ASSERT_TRUE(bush->activeSelf());
    BushLion* lion = bush->GetComponent<BushLion>();
    ASSERT_NE(lion, nullptr);
    EXPECT_FALSE(lion->lionObj->activeSelf());

    // An invincible rider inside the bush neither dies nor brings out the lion.
    rider->isInvin = true;
    HoldAt(bush->transform().position().x, 0.5f, bush->transform().position().z);
    Steps(2);
    EXPECT_FALSE(rider->isOver);
    EXPECT_FALSE(lion->lionObj->activeSelf());

    // Leaving the bush and taking a step ends the contact, so the next HoldAt is a new entry, this
    // time without invincibility.
    HoldAt(0.0f, 6.0f, 40.0f);  // out of the bush
    Steps(1);
    rider->isInvin = false;
    HoldAt(bush->transform().position().x, 0.5f, bush->transform().position().z);
    Steps(1);
    EXPECT_TRUE(rider->isOver);
    EXPECT_EQ(rider->lastDeathCause, "eaten");
    EXPECT_TRUE(lion->lionObj->activeSelf());
    EXPECT_TRUE(lion->lionAnim->GetBool("isCatch"));
    Steps(13);  // a quarter of a second later the lion hides
    EXPECT_FALSE(lion->lionObj->activeSelf());
}

TEST_F(HazardTest, BushStripShowsOneOfTheFirstThreeVariantsPerRow) {
    Load();
    // Thirty strips give a wrong choice many chances to show up. Each has five variants, so
    // indices 3 and 4 exist and could be picked if the limit of three were lost.
    for (int shown = 0; shown < 30; ++shown) {
        engine::Object& strip = BushStrip(5, glm::vec3(0.0f, 0.0f, 200.0f));
        const SpawnBush* spawn = strip.GetComponent<SpawnBush>();
        const std::vector<engine::Handle<engine::Object>>* rows[3] = {&spawn->bushFloor_1, &spawn->bushFloor_2,
                                                                      &spawn->bushFloor_3};
        for (int r = 0; r < 3; ++r) {
            int active = 0;
            for (std::size_t v = 0; v < rows[r]->size(); ++v) {
                if ((*rows[r])[v]->activeSelf()) {
                    ++active;
                    EXPECT_LT(v, 3u);
                    EXPECT_EQ(static_cast<int>(v), spawn->shown[r]);
                }
            }
            // Exactly one bush per row: a row with none or with two fails.
            EXPECT_EQ(active, 1);
        }
        // Each strip is removed before the next is laid at the same place.
        engine.Destroy(&strip);
    }
}

TEST_F(HazardTest, GoldSpringLaunchesTheBodyThatTouchesIt) {
    Load();
    StartRun();
    engine::Object* spring = engine.CreateTemplate("GoldSpring");
    spring->SetTag("GoldSpring");
    // The box reaches from the ground to 0.6, so the rider placed at height 0.4 below is inside
    // it.
    spring->AddComponent<engine::BoxCollider>(glm::vec3(2.4f, 0.6f, 2.4f), glm::vec3(0.0f, 0.3f, 0.0f));
    spring->CreateChild("Spring_Body")->AddComponent<AnimationController>();
    AttachHazardBehaviours(*spring);
    engine::Object* placed = engine.Instantiate(*spring, glm::vec3(0.0f, 0.0f, 80.0f), glm::quat(1, 0, 0, 0));
    FixedSpring* fixed = placed->GetComponent<FixedSpring>();
    ASSERT_NE(fixed, nullptr);
    // A step with the rider far away shows that the spring does not start by itself.
    Steps(1);
    EXPECT_FALSE(fixed->springAnim->GetBool("isStart"));
    const int before = rider->totalJumpCount.get();
    HoldAt(0.0f, 0.4f, 80.0f);
    // HoldAt leaves the rider riding, so it is made to fall slowly here. The change to kRising
    // with the gravity value at jumpHeight can then only come from the spring.
    rider->direction = CharacterController::kFalling;
    rider->gravity = 0.05f;
    rider->jump_accell_slow = 0.0f;
    Steps(1);
    EXPECT_EQ(rider->direction.get(), CharacterController::kRising);
    EXPECT_FLOAT_EQ(rider->gravity.get(), rider->jumpHeight.get());
    EXPECT_EQ(rider->totalJumpCount.get(), before + 1);
    EXPECT_TRUE(fixed->springAnim->GetBool("isStart"));
    // Returns the spring to its resting pose, so that it can be used again.
    fixed->AnimatorInit();
    EXPECT_FALSE(fixed->springAnim->GetBool("isStart"));
}

TEST_F(HazardTest, TakenCoinsStandAgainWhenTheirPieceIsLaidAgain) {
    Load();
    StartRun();
    engine::Object* piece = engine.CreateTemplate("Pattern");
    for (int i = 0; i < 3; ++i) {
        engine::Object* coin = piece->CreateChild("Coin");
        coin->SetTag("Coin");
        coin->transform().SetLocalPosition(glm::vec3(0.0f, 2.0f, 2.0f * static_cast<float>(i)));
        coin->AddComponent<engine::SphereCollider>(0.6f);
    }
    AttachHazardBehaviours(*piece);
    engine::Object* laid = engine.Instantiate(*piece, glm::vec3(0.0f, 0.0f, 90.0f), glm::quat(1, 0, 0, 0));
    // The refill sits on the piece and not on the coins: a taken coin is inactive, and the piece
    // has to switch it on again.
    ASSERT_NE(laid->GetComponent<CoinRefill>(), nullptr);
    ASSERT_NE(laid->transform().GetChild(0)->object().GetComponent<Coin_Rotate>(), nullptr);
    // The coins stand at z 90, 92 and 94, so this is the middle one, child 1. Its sphere reaches
    // down to height 1.4, just under the rider's 1.5.
    HoldAt(0.0f, 1.5f, 92.0f);
    Steps(1);
    EXPECT_FALSE(laid->transform().GetChild(1)->object().activeSelf());
    // The piece has only three coins, so one coin adds more than 1 to the count.
    EXPECT_EQ(rider->getCoinCount.get(), 5);
    // Switching the piece off and on stands for laying it again, and the taken coin must be back
    // at once, without a step.
    laid->SetActive(false);
    laid->SetActive(true);
    EXPECT_TRUE(laid->transform().GetChild(1)->object().activeSelf());
}

TEST_F(HazardTest, CoinsSpinWithTheTimeScale) {
    Load();
    engine::Object* coin = engine.CreateObject("Coin");
    coin->AddComponent<Coin_Rotate>();
    Steps(1);
    const glm::quat before = coin->transform().localRotation();
    Steps(10);
    EXPECT_NE(coin->transform().localRotation(), before);
    // At scale 0 the angle of a frame is 0, so the rotation must not change at all.
    engine.SetTimeScale(0.0);
    const glm::quat paused = coin->transform().localRotation();
    engine.Frame(kStep);
    EXPECT_EQ(coin->transform().localRotation(), paused);
    engine.SetTimeScale(1.0);

    // Frame by frame the turn is the one of this frame's angle (time scale and speed may change),
    // to the last bit.
    auto* spin = coin->GetComponent<Coin_Rotate>();
    // The expected rotation is built one frame at a time in the same order of multiplication,
    // because rounding makes a single turn by the summed angle differ in its last bits. The third
    // frame, for instance, turns 3.0 * 0.5 = 1.5 degrees.
    glm::quat expected = coin->transform().localRotation();
    const struct {
        double scale;
        float speed;
    } frames[] = {{1.0, 3.0f}, {1.0, 3.0f}, {0.5, 3.0f}, {0.5, 3.0f}, {1.0, 3.0f}, {1.0, 7.5f}, {0.25, 7.5f}, {1.0, 3.0f}};
    for (const auto& f : frames) {
        engine.SetTimeScale(f.scale);
        spin->rotateSpeed = f.speed;
        engine.Frame(kStep);
        expected = expected * engine::Transform::FromEuler(glm::vec3(0.0f, f.speed * static_cast<float>(f.scale), 0.0f));
        // Compares the bytes, so even a difference in the last bit fails.
        ASSERT_EQ(std::memcmp(&expected, &coin->transform().localRotation(), sizeof(expected)), 0)
            << "scale " << f.scale << " speed " << f.speed;
    }
    engine.SetTimeScale(1.0);
}

// A sphere centred on the coin's origin is the same volume at any turn, so the coin can leave its
// transform alone and turn only its ShapeLook. A box, an off-centre sphere or a child would be
// moved by the turn, and without a look there is nothing else to turn; in these cases the
// transform itself rotates. Each case runs the same frames and checks that exactly one of the two
// has turned.
TEST_F(HazardTest, ACoinWhoseTurnNoVolumeCanTellSpinsItsLookAlone) {
    Load();
    const auto look = [](engine::Object& o) { o.AddComponent<ShapeLook>("coin", glm::vec3(1.2f), glm::vec4(1.0f)); };
    const struct {
        const char* name;
        std::function<void(engine::Object&)> make;
        bool lookOnly;
    } cases[] = {
        {"centred sphere", [&](engine::Object& o) { o.AddComponent<engine::SphereCollider>(0.6f); look(o); }, true},
        {"no volume", [&](engine::Object& o) { look(o); }, true},
        {"two centred spheres",
         [&](engine::Object& o) {
             o.AddComponent<engine::SphereCollider>(0.6f);
             o.AddComponent<engine::SphereCollider>(1.5f);
             look(o);
         },
         true},
        {"box", [&](engine::Object& o) { o.AddComponent<engine::BoxCollider>(glm::vec3(0.8f)); look(o); }, false},
        {"sphere and box",
         [&](engine::Object& o) {
             o.AddComponent<engine::SphereCollider>(0.6f);
             o.AddComponent<engine::BoxCollider>(glm::vec3(0.8f));
             look(o);
         },
         false},
        {"off-centre sphere",
         [&](engine::Object& o) {
             o.AddComponent<engine::SphereCollider>(0.6f, glm::vec3(0.0f, 0.0f, 0.5f));
             look(o);
         },
         false},
        {"sphere with a child",
         [&](engine::Object& o) {
             o.AddComponent<engine::SphereCollider>(0.6f);
             look(o);
             o.CreateChild("Sparkle")->transform().SetLocalPosition(glm::vec3(1.0f, 0.0f, 0.0f));
         },
         false},
        {"sphere without a look", [&](engine::Object& o) { o.AddComponent<engine::SphereCollider>(0.6f); }, false},
    };
    const struct {
        double scale;
        float speed;
    } frames[] = {{1.0, 3.0f}, {0.5, 3.0f}, {0.0, 3.0f}, {1.0, 7.5f}, {0.25, 7.5f}, {1.0, 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Object* coin = engine.CreateObject("Coin");
        // Far along the strip, away from the rider.
        coin->transform().SetLocalPosition(glm::vec3(0.0f, 2.0f, 400.0f));
        c.make(*coin);
        auto* spin = coin->AddComponent<Coin_Rotate>();
        // The choice between look and transform is read after a first step. The pose is also taken
        // after it, so turns made before the measured frames do not count.
        Steps(1);
        ASSERT_EQ(spin->spinsLookOnly(), c.lookOnly);
        auto* shape = coin->GetComponent<ShapeLook>();
        const glm::quat pose = coin->transform().localRotation();
        glm::quat expected = pose;
        // Near a full turn, so that the look's angle comes round past 360.
        if (shape != nullptr && c.lookOnly) shape->spinDegrees = 355.0f;
        double degrees = 355.0;
        for (const auto& f : frames) {
            engine.SetTimeScale(f.scale);
            spin->rotateSpeed = f.speed;
            engine.Frame(kStep);
            const float turn = f.speed * static_cast<float>(f.scale);
            // The frame at scale 0 adds no multiplication, since even one by a zero turn might
            // change the bits that are compared below.
            if (turn != 0.0f) expected = expected * engine::Transform::FromEuler(glm::vec3(0.0f, turn, 0.0f));
            degrees += turn;
        }
        engine.SetTimeScale(1.0);
        const glm::quat now = coin->transform().localRotation();
        if (c.lookOnly) {
            // The pose keeps its bits; the look has turned by the frames' sum (16.875 degrees), kept
            // within one turn.
            EXPECT_EQ(std::memcmp(&now, &pose, sizeof(now)), 0);
            if (shape != nullptr) {
                // The turns are 3 + 1.5 + 0 + 7.5 + 1.875 + 3 = 16.875 degrees. From 355 that
                // gives 371.875, which the look must hold as 11.875.
                EXPECT_NEAR(shape->spinDegrees, degrees - 360.0, 1e-4);
            }
        } else {
            // The transform holds exactly the frames' product; the look does not turn.
            EXPECT_EQ(std::memcmp(&expected, &now, sizeof(now)), 0);
            EXPECT_NE(now, pose);
            if (shape != nullptr) {
                EXPECT_EQ(shape->spinDegrees, 0.0f);
            }
        }
        engine.Destroy(coin);
        // Lets the destroyed coin go before the next case puts one at the same place.
        Steps(1);
    }

    // A coin laid by the strip as the world builds them spins its look and is still taken.
    StartRun();
    engine::Object* piece = engine.CreateTemplate("Pattern");
    engine::Object* made = piece->CreateChild("Coin");
    made->SetTag("Coin");
    made->transform().SetLocalPosition(glm::vec3(0.0f, 2.0f, 0.0f));
    made->AddComponent<engine::SphereCollider>(0.6f);
    look(*made);
    AttachHazardBehaviours(*piece);
    engine::Object* laid = engine.Instantiate(*piece, glm::vec3(0.0f, 0.0f, 90.0f), glm::quat(1, 0, 0, 0));
    engine::Object& coin = laid->transform().GetChild(0)->object();
    // Thirty units short of the coin, so it spins for five steps without being taken.
    HoldAt(0.0f, 1.5f, 60.0f);
    Steps(5);
    ASSERT_TRUE(coin.GetComponent<Coin_Rotate>()->spinsLookOnly());
    EXPECT_GT(coin.GetComponent<ShapeLook>()->spinDegrees, 0.0f);
    const int coins = rider->getCoinCount.get();
    // Onto the coin: although only its look turns, its sphere must still register the rider.
    HoldAt(0.0f, 1.5f, 90.0f);
    Steps(1);
    EXPECT_FALSE(coin.activeSelf());
    EXPECT_GT(rider->getCoinCount.get(), coins);
}

TEST_F(HazardTest, WindZonePicksItsSideAndOpensTheTutorialOncePerStartUp) {
    // Marks the wind tutorial as not yet done, so the page can open once the run has started.
    prefs->SetInt("onTutoPrefs_WindEffect", 0);
    Load();
    // A zone laid while the lobby shows picks its side but opens no page.
    engine::Object* early = engine.CreateObject("WindEffect");
    early->AddComponent<WindEffect>();
    // Page 5 is the wind page. The flag below must stay off too, or the first zone of the run
    // would open nothing.
    EXPECT_EQ(std::count(tuto->pages.begin(), tuto->pages.end(), 5), 0);
    EXPECT_FALSE(rider->isCallWindEffectTuto);
    engine.Destroy(early);
    StartRun();
    int sides[2] = {0, 0};
    for (int i = 0; i < 40; ++i) {
        engine::Object* zone = engine.CreateObject("WindEffect");
        WindEffect* wind = zone->AddComponent<WindEffect>();
        // The side is also the x scale, so its sign mirrors the zone, and the movement code gets
        // the same value as its wind direction.
        EXPECT_EQ(zone->transform().localScale().x, static_cast<float>(wind->side));
        EXPECT_EQ(move->windDirection.get(), wind->side);
        ++sides[wind->side > 0 ? 1 : 0];
        engine.Destroy(zone);
    }
    // The side is drawn anew for each zone; forty draws make it very unlikely that one side is
    // missing unless the choice is stuck.
    EXPECT_GT(sides[0], 0);
    EXPECT_GT(sides[1], 0);
    // Forty zones in the run, but one page: the first sets the flag and the rest find it set.
    EXPECT_EQ(std::count(tuto->pages.begin(), tuto->pages.end(), 5), 1);
    EXPECT_TRUE(rider->isCallWindEffectTuto);
    rider->GameReset();  // the wind tutorial is not asked again in this start-up
    EXPECT_TRUE(rider->isCallWindEffectTuto);
}

// The zone carries the Terrain tag and gives the same cause of death as hitting the ground, and
// the invincibility that keeps a rider from the bush lion does not help here.
TEST_F(HazardTest, LavaFloorKillsEvenAnInvincibleRider) {
    Load();
    StartRun();
    HoldAt(0.0f, 1.0f, 50.0f);
    rider->isInvin = true;
    engine::Object* lava = engine.CreateObject("Theme4_lava_Collider");
    engine::Object* zone = lava->CreateChild("Lava");
    zone->SetTag("Terrain");
    zone->AddComponent<engine::BoxCollider>(glm::vec3(36.0f, 1.0f, 72.0f));
    // The box is 1 high and centred at height 1, from 0.5 to 1.5, so the rider held at height 1 is
    // in the middle of it.
    zone->transform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 50.0f));
    Steps(1);
    EXPECT_TRUE(rider->isOver);
    EXPECT_EQ(rider->lastDeathCause, "ground");
}

}  // namespace
}  // namespace game::rider_test
