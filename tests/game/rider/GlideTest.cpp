// The glide and its target probe, the tutorial preference reset, and effects kept in real time.
#include "tests/game/rider/RiderFixture.h"
#include "engine/render/MeshRenderer.h"
#include "game/rider/CircleNPCCheck.h"
#include "game/world/ShapeLook.h"
#include "game/world/hazards/ParticleEffect.h"
#include "game/world/hazards/ParticleTime.h"

namespace game::rider_test {
namespace {

// Checks the glide from its start to the flight onto a chosen animal, plus two small matters, the
// tutorial preferences and effects that ignore the time scale. StartGlide switches on a probe
// object whose CircleNPCCheck collects animals during the physics steps; the rider then holds a
// target position, and StopGlide either flies there or drops fast. Animals therefore have to be
// made and stepped before StopGlide is called.
class GlideTest : public RiderTest {
protected:
    // Starts the run first, since StartGlide refuses before the first launch, then puts the
    // character at height 4 in both the transform and y.
    void GlideAt(float x, float z) {
        Load();
        StartRun();
        rider->moveSpeed_forward = 0.0f;
        Char().SetPosition(glm::vec3(x, 4.0f, z));
        rider->y = 4.0f;
        rider->StartGlide();
    }
    CircleNPCCheck& Probe() { return *rider->circleCheckObj->GetComponent<CircleNPCCheck>(); }
};

TEST_F(GlideTest, GlideSinksSlowlyAndOffersTheNearestAnimal) {
    GlideAt(0.0f, 20.0f);
    EXPECT_EQ(rider->direction.get(), CharacterController::kGliding);
    EXPECT_TRUE(rider->isGlide);
    EXPECT_TRUE(rider->circleCheckObj->activeSelf());
    NPCMove& far = MakeAnimal(101, glm::vec3(2.0f, 0.0f, 29.0f));
    NPCMove& near = MakeAnimal(102, glm::vec3(-1.0f, 0.0f, 26.0f));
    // At 5 units this one is nearer than the others, about 6.1 and 9.2 away, so it would win if
    // dying animals counted.
    NPCMove& dead = MakeAnimal(103, glm::vec3(0.0f, 0.0f, 25.0f));
    dead.isDeath = true;  // a dying animal entering the probe is never chosen
    Steps(2);
    EXPECT_LT(rider->y.get(), 4.0f);
    // Two steps of gliding lose less than 0.1 of height.
    EXPECT_GT(rider->y.get(), 3.9f);
    ASSERT_EQ(Probe().checkNPCList.size(), 2u);
    EXPECT_TRUE(rider->isMoveToEnable);
    EXPECT_EQ(Probe().targetNPC.get(), &near.object());
    // Read after the steps, so the expected point follows the animal's present place: height 2 and
    // 1 past it in z.
    const glm::vec3 p = near.transform().position();
    EXPECT_EQ(rider->targetNpcPos, glm::vec3(p.x, 2.0f, p.z + 1.0f));
    (void)far;
}

TEST_F(GlideTest, StopGlideFliesToTheTargetOrDropsFast) {
    GlideAt(0.0f, 20.0f);
    Steps(1);
    rider->StopGlide();  // nothing targeted: a fast drop
    EXPECT_EQ(rider->direction.get(), CharacterController::kFastDrop);
    EXPECT_FALSE(rider->circleCheckObj->activeSelf());
    EXPECT_FALSE(rider->isGlide);

    // Launches the rider again after the fast drop, so the second glide starts from a jump.
    rider->DoJumpNPC(101, false);
    rider->StartGlide();
    MakeAnimal(101, glm::vec3(0.0f, 0.0f, 26.0f));
    Steps(2);
    ASSERT_TRUE(rider->isMoveToEnable);
    const glm::vec3 target = rider->targetNpcPos;
    rider->StopGlide();
    EXPECT_TRUE(rider->isMoveToNPC);
    // Half a second of frames is enough to arrive.
    for (int i = 0; i < 30; ++i) engine.Frame(1.0 / 60.0);
    EXPECT_NEAR(Char().position().z, target.z, 1e-3f);
    rider->AfterMoveToNPC();
    EXPECT_FALSE(rider->isMoveToNPC);
    engine.Frame(1.0 / 60.0);
    EXPECT_TRUE(engine.log().Contains("!isMoveToNPC"));
}

TEST_F(GlideTest, NoGlideBeforeTheFirstLaunchOrAfterTheRun) {
    Load();
    rider->isJumpNpc = false;
    rider->StartGlide();
    EXPECT_FALSE(rider->isGlide);
    StartRun();
    rider->isGameOver = true;
    rider->StartGlide();
    EXPECT_FALSE(rider->isGlide);
}

TEST_F(GlideTest, TutorialPreferencesAreDeletedOnlyWhenPresent) {
    Load();
    // One key is removed beforehand, so the reset also meets a key that is not there.
    prefs->DeleteKey("onTutoPrefs_Lion");
    rider->Temp_ResetTutoPrefs();
    for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
        EXPECT_FALSE(prefs->HasKey(key)) << key;
    }
}

TEST_F(GlideTest, ParticleTimeKeepsAnEffectGoingWhileTimeStandsStill) {
    Load();
    engine::Object* fx = engine.CreateObject("Effect");
    ParticleEffect* effect = fx->AddComponent<ParticleEffect>();
    // Longer than the second measured below, so the effect cannot run out during it.
    effect->duration = 10.0f;
    fx->AddComponent<ParticleTime>();
    effect->Play();
    engine.Frame(1.0 / 60.0);
    engine.SetTimeScale(0.0);
    const double before = effect->time();
    // Sixty frames of 1/60 s are one real second, which the effect must gain although game time
    // stands still.
    for (int i = 0; i < 60; ++i) engine.Frame(1.0 / 60.0);
    EXPECT_NEAR(effect->time() - before, 1.0, 1e-6);
    engine.SetTimeScale(1.0);
}

}  // namespace
}  // namespace game::rider_test
