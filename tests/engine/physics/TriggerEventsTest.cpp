// Enter / stay / exit delivery and how it follows objects and volumes going live and away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "tests/engine/physics/TriggerProbe.h"

namespace engine::physics_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

using TriggerEvents = PhysicsTest;

TEST_F(TriggerEvents, EnterOnceThenStayEveryStepThenExitOnce) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Box("B", {0, 0, 5});
    Probe(a);
    Probe(b);
    EXPECT_THAT(Step(), IsEmpty());

    b->transform().SetLocalPosition({0, 0, 0.9f});
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));
    EXPECT_TRUE(world.AreTouching(*a->GetComponent<Collider>(), *b->GetComponent<Collider>()));
    EXPECT_THAT(Step(3), ElementsAre("A=B", "B=A", "A=B", "B=A", "A=B", "B=A"));

    b->transform().SetLocalPosition({0, 0, 1.1f});
    EXPECT_THAT(Step(), ElementsAre("A-B", "B-A"));
    EXPECT_FALSE(world.AreTouching(*a->GetComponent<Collider>(), *b->GetComponent<Collider>()));
    EXPECT_THAT(Step(2), IsEmpty());

    b->transform().SetLocalPosition({0, 0, 0});
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));
}

TEST_F(TriggerEvents, EveryLiveBehaviourOfBothObjectsHearsTheOtherVolume) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0.5f});
    Probe(a, "A1");
    Probe(a, "A2");
    Probe(a, "Aoff")->SetEnabled(false);
    Probe(b, "B1");
    Probe(b->CreateChild("BChild"), "Bchild");  // not on the volume's object: hears nothing
    EXPECT_THAT(Step(), ElementsAre("A1+B", "A2+B", "B1+A"));
    a->GetComponents<TriggerProbe>()[1]->SetEnabled(false);
    EXPECT_THAT(Step(), ElementsAre("A1=B", "B1=A"));
}

// Each way a volume stops taking part; none sends an exit, and coming back inside enters again.
struct Leave {
    const char* name;
    std::function<void(Object& obj, Object& parent)> leave;
    std::function<void(Object& obj, Object& parent)> back;
};

class LeavingWithoutExit : public PhysicsTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(LeavingWithoutExit, EndsThePairSilentlyAndEntersAgainOnReturn) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* parent = engine.CreateObject("Parent");
    Object* b = parent->CreateChild("B");
    b->AddComponent<SphereCollider>(0.5f);
    Probe(a);
    Probe(b);
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));

    GetParam().leave(*b, *parent);
    EXPECT_THAT(Step(), IsEmpty());
    EXPECT_THAT(world.TouchingPairs(), IsEmpty());
    EXPECT_THAT(Step(), IsEmpty());

    GetParam().back(*b, *parent);
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));
    EXPECT_THAT(Step(), ElementsAre("A=B", "B=A"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LeavingWithoutExit,
    ::testing::Values(
        Leave{"ObjectDeactivated", [](Object& o, Object&) { o.SetActive(false); },
              [](Object& o, Object&) { o.SetActive(true); }},
        Leave{"ParentDeactivated", [](Object&, Object& p) { p.SetActive(false); },
              [](Object&, Object& p) { p.SetActive(true); }},
        Leave{"ColliderDisabled", [](Object& o, Object&) { o.GetComponent<Collider>()->SetEnabled(false); },
              [](Object& o, Object&) { o.GetComponent<Collider>()->SetEnabled(true); }},
        Leave{"OffAndOnBetweenSteps",
              [](Object& o, Object&) {
                  o.SetActive(false);
                  o.SetActive(true);
                  o.SetActive(false);
              },
              [](Object& o, Object&) { o.SetActive(true); }}),
    [](const ::testing::TestParamInfo<Leave>& p) { return std::string(p.param.name); });

TEST_F(TriggerEvents, ToggledOffAndOnBetweenStepsEntersAgainWithoutExit) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Probe(a);
    Probe(b);
    Step();
    b->SetActive(false);
    b->SetActive(true);
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));
}

TEST_F(TriggerEvents, DestroyedVolumeOrObjectSendsNoExit) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Object* c = Sphere("C", {0, 0, 0});
    Probe(a);
    Probe(b);
    Probe(c);
    EXPECT_EQ(Step().size(), 6u);

    engine.Destroy(b->GetComponent<Collider>());
    engine.Destroy(c);
    Step();  // they go at the end of this frame; their pairs still stay in it
    EXPECT_THAT(Step(), IsEmpty());
    EXPECT_EQ(world.colliderCount(), 1u);
    EXPECT_EQ(b->GetComponent<Collider>(), nullptr);
}

TEST_F(TriggerEvents, DisabledFromTheStartNeverReports) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = engine.CreateObject("B");
    Probe(a);
    Probe(b);
    auto* col = b->AddComponent<BoxCollider>();
    col->SetEnabled(false);
    EXPECT_FALSE(col->registered());
    EXPECT_THAT(Step(3), IsEmpty());
    col->SetEnabled(true);
    EXPECT_TRUE(col->registered());
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));
}

TEST_F(TriggerEvents, InactiveObjectsAndTemplatesTakeNoPartUntilLive) {
    Object* a = Box("A", {0, 0, 0}, glm::vec3(4.0f));
    Probe(a);
    Object* tmpl = engine.CreateTemplate("Animal");
    tmpl->AddComponent<BoxCollider>(glm::vec3(2, 1, 3), glm::vec3(0, 0.5f, 0));
    tmpl->AddComponent<TriggerProbe>(&events);
    EXPECT_EQ(world.colliderCount(), 1u);
    EXPECT_THAT(Step(), IsEmpty());

    Object* copy = engine.Instantiate(*tmpl, glm::vec3(0, 0, 3), glm::quat(1, 0, 0, 0));
    ASSERT_NE(copy->GetComponent<BoxCollider>(), nullptr);
    EXPECT_EQ(copy->GetComponent<BoxCollider>()->size(), glm::vec3(2, 1, 3));
    EXPECT_EQ(copy->GetComponent<BoxCollider>()->center(), glm::vec3(0, 0.5f, 0));
    EXPECT_EQ(world.colliderCount(), 2u);
    EXPECT_THAT(Step(), ElementsAre("A+Animal", "Animal+A"));
}

TEST_F(TriggerEvents, HandlerDestroyingTheOtherObjectEndsThePairAtTheEndOfTheFrame) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Probe(a)->hook = [this](TriggerProbe&, char kind, Collider& other) {
        if (kind == '+') engine.Destroy(&other.object());
    };
    Probe(b);
    EXPECT_THAT(Step(), ElementsAre("A+B", "B+A"));  // destroying waits for the end of the frame
    EXPECT_EQ(engine.Find("B"), nullptr);
    EXPECT_THAT(Step(2), IsEmpty());
    EXPECT_EQ(world.colliderCount(), 1u);
}

TEST_F(TriggerEvents, HandlerDestroyingItsOwnObjectDuringStay) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Probe(a)->hook = [this](TriggerProbe& self, char kind, Collider&) {
        if (kind == '=') engine.Destroy(&self.object());
    };
    Probe(b);
    Step();
    EXPECT_THAT(Step(), ElementsAre("A=B", "B=A"));
    EXPECT_THAT(Step(), IsEmpty());
    EXPECT_EQ(engine.Find("A"), nullptr);
}

TEST_F(TriggerEvents, HandlerDeactivatingTheOtherObjectDropsTheRestOfThatPair) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0.2f});
    Object* c = Sphere("C", {0, 0, -0.2f});
    Probe(a, "A1")->hook = [](TriggerProbe& self, char kind, Collider& other) {
        if (kind != '+' || other.object().name() != "B") return;
        other.object().SetActive(false);
        self.hook = nullptr;
    };
    Probe(a, "A2");
    Probe(b);
    Probe(c);
    // Pairs go in activation order: (A, B), (A, C), (B, C). B leaves inside the first one.
    EXPECT_THAT(Step(), ElementsAre("A1+B", "A1+C", "A2+C", "C+A"));
    EXPECT_THAT(Step(), ElementsAre("A1=C", "A2=C", "C=A"));
    b->SetActive(true);
    // B came back last: its pairs follow (A, C) in key order, and enters go before stays.
    EXPECT_THAT(Step(), ElementsAre("A1+B", "A2+B", "B+A", "C+B", "B+C", "A1=C", "A2=C", "C=A"));
}

TEST_F(TriggerEvents, HandlerDeactivatingItsOwnObjectStopsItsOtherBehaviours) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Object* c = Sphere("C", {0, 0, 0});
    Probe(a, "A1")->hook = [](TriggerProbe& self, char kind, Collider&) {
        if (kind == '+') self.object().SetActive(false);
    };
    Probe(a, "A2");
    Probe(b);
    Probe(c);
    EXPECT_THAT(Step(), ElementsAre("A1+B", "B+C", "C+B"));
    EXPECT_THAT(Step(), ElementsAre("B=C", "C=B"));
}

TEST_F(TriggerEvents, HandlerTogglingTheOtherOffAndOnDropsThePairUntilTheNextStep) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Probe(a, "A1")->hook = [](TriggerProbe& self, char kind, Collider& other) {
        if (kind != '+') return;
        Object& o = other.object();
        o.SetActive(false);
        o.SetActive(true);
        self.hook = nullptr;
    };
    Probe(a, "A2");
    Probe(b);
    EXPECT_THAT(Step(), ElementsAre("A1+B"));
    EXPECT_THAT(Step(), ElementsAre("A1+B", "A2+B", "B+A"));
    EXPECT_THAT(Step(), ElementsAre("A1=B", "A2=B", "B=A"));
}

TEST_F(TriggerEvents, VolumesMadeByAHandlerJoinAtTheNextStep) {
    Object* a = Sphere("A", {0, 0, 0});
    Sphere("B", {0, 0, 0});
    int made = 0;
    Probe(a)->hook = [&](TriggerProbe& self, char kind, Collider&) {
        if (kind != '+' || made > 0) return;
        // Enough new volumes to make the world's storage grow while it delivers.
        for (int i = 0; i < 200; ++i) Sphere("N" + std::to_string(i), {0, 0, 100.0f + 3.0f * i});
        Sphere("New", {0, 0, 0});
        made = 201;
        self.hook = nullptr;
    };
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    EXPECT_THAT(Step(), ElementsAre("A+New", "A=B"));
    EXPECT_EQ(world.colliderCount(), 203u);
}

TEST_F(TriggerEvents, HandlerFreeingObjectsAndBehavioursAtOnceLeavesNothingDangling) {
    engine.RegisterScene("S", [this](Scene&) {
        for (const char* name : {"B1", "B2"}) Probe(Sphere(name, {0, 0, 0}));
    });
    engine.RegisterScene("X", [this](Scene&) { engine.CreateObject("Unrelated"); });
    Object* a = Sphere("A", {0, 0, 0});
    TriggerProbe* a1 = Probe(a, "A1");
    TriggerProbe* a2 = Probe(a, "A2");
    Probe(a, "A3");
    engine.LoadScene("S", LoadSceneMode::Additive);
    engine.LoadScene("X", LoadSceneMode::Additive);
    engine.ApplySceneChanges();
    // Unloading a scene at once frees its objects, and the destroys already asked for, inside
    // the handler.
    a1->hook = [this, a2](TriggerProbe&, char kind, Collider& other) {
        if (kind == '+' && other.object().name() == "B1") {
            engine.Destroy(a2);
            engine.UnloadSceneAsync("X");
            engine.ApplySceneChanges();
        }
        if (kind == '=' && other.object().name() == "B1") {
            engine.UnloadSceneAsync("S");
            engine.ApplySceneChanges();
        }
    };
    EXPECT_THAT(Step(), ElementsAre("A1+B1", "A3+B1", "B1+A", "A1+B2", "A3+B2", "B2+A", "B1+B2", "B2+B1"));
    EXPECT_EQ(a->GetComponents<TriggerProbe>().size(), 2u);
    EXPECT_THAT(Step(), ElementsAre("A1=B1"));
    EXPECT_THAT(Step(), IsEmpty());
    EXPECT_EQ(world.colliderCount(), 1u);
}

TEST_F(TriggerEvents, BehaviourAddedByAHandlerHearsFromTheNextStep) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    Probe(a, "A1")->hook = [this](TriggerProbe& self, char kind, Collider&) {
        if (kind != '+') return;
        Probe(&self.object(), "A2");
        self.hook = nullptr;
    };
    Probe(b);
    EXPECT_THAT(Step(), ElementsAre("A1+B", "B+A"));
    EXPECT_THAT(Step(), ElementsAre("A1=B", "A2=B", "B=A"));
}

TEST_F(TriggerEvents, ExitsThenEntersThenStaysEachInActivationOrder) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* stay = Sphere("S", {0, 0, 0.5f});
    Object* leave = Sphere("L", {0, 0, -0.5f});
    Object* e2 = Sphere("E2", {0, 0, 9});
    Object* e1 = Sphere("E1", {0, 0, 9.5f});
    Probe(a);
    (void)stay;
    Step();
    leave->transform().SetLocalPosition({0, 0, -5});
    e1->transform().SetLocalPosition({0.5f, 0, 0});
    e2->transform().SetLocalPosition({-0.5f, 0, 0});
    // E2 was activated before E1, so its pair with A comes first.
    EXPECT_THAT(Step(), ElementsAre("A-L", "A+E2", "A+E1", "A=S"));
}

TEST_F(TriggerEvents, AVolumeHearsTheOthersInTheOrderTheyWereActivated) {
    Object* n1 = Sphere("N1", {0, 0, 10});
    Object* probe = Sphere("P", {0, 0, 0});
    Object* n2 = Sphere("N2", {0, 0, 20});
    Probe(probe);
    probe->SetActive(false);  // back with a serial later than N1's and N2's
    probe->SetActive(true);
    Object* n0 = Sphere("N0", {0, 0, 40});
    Object* n3 = Sphere("N3", {0, 0, 30});
    n0->SetActive(false);  // made before N3, activated again after it
    n0->SetActive(true);
    EXPECT_THAT(Step(), IsEmpty());
    for (Object* n : {n0, n3, n2, n1}) n->transform().SetLocalPosition({0, 0, 0.5f});
    EXPECT_THAT(Step(), ElementsAre("P+N1", "P+N2", "P+N3", "P+N0"));
}

TEST_F(TriggerEvents, TheSameObjectNeverPairsWithItselfButParentAndChildDo) {
    Object* body = Box("Body", {0, 0, 0}, glm::vec3(2.0f));
    body->AddComponent<SphereCollider>(1.0f);
    Probe(body);
    Object* sensor = body->CreateChild("Sensor");
    sensor->transform().SetLocalPosition({0, 0, 1.5f});
    sensor->AddComponent<BoxCollider>(glm::vec3(1, 1, 2));
    Probe(sensor);
    // Both volumes of the body meet the sensor; the body's two volumes ignore each other.
    EXPECT_THAT(Step(), ElementsAre("Body+Sensor", "Sensor+Body", "Body+Sensor", "Sensor+Body"));
    EXPECT_EQ(world.TouchingPairs().size(), 2u);
}

TEST_F(TriggerEvents, LayerMatrixDecidesWhichLayersMeet) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 0});
    a->SetLayer(3);
    b->SetLayer(5);
    Probe(a);
    world.SetLayerCollision(3, 5, false);
    EXPECT_FALSE(world.GetLayerCollision(5, 3));
    EXPECT_TRUE(world.GetLayerCollision(3, 3));
    EXPECT_THAT(Step(), IsEmpty());

    world.SetLayerCollision(5, 3, true);
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    b->SetLayer(4);
    world.SetLayerCollision(3, 4, false);
    EXPECT_THAT(Step(), ElementsAre("A-B"));  // both still live: the pair parts
    world.ResetLayerCollisions();
    EXPECT_THAT(Step(), ElementsAre("A+B"));

    world.SetLayerCollision(3, 32, false);
    world.SetLayerCollision(-1, 3, false);
    EXPECT_TRUE(engine.log().Contains("SetLayerCollision: layers must be 0 to 31"));
    EXPECT_THAT(Step(), ElementsAre("A=B"));
}

// ---------------------------------------------------------------- timing

class CountingMover : public Cloneable<CountingMover, Behaviour> {
public:
    glm::vec3 stepDelta{0.0f};
    int stepsSeen = 0;
    void FixedUpdate() override {
        ++stepsSeen;
        transform().SetLocalPosition(transform().localPosition() + stepDelta);
    }
};

TEST_F(TriggerEvents, EventsComeOnlyWithPhysicsSteps) {
    Object* a = Sphere("A", {0, 0, 0});
    Sphere("B", {0, 0, 0});
    TriggerProbe* p = Probe(a);
    engine.RunFrames(60, 1.0 / 60.0);  // one second: 50 steps of 0.02 s
    EXPECT_EQ(engine.time().physicsStepCount, 50u);
    EXPECT_EQ(p->enters, 1);
    EXPECT_EQ(p->stays, 49);

    engine.SetTimeScale(0.0);
    engine.RunFrames(60, 1.0 / 60.0);
    EXPECT_EQ(p->stays, 49);
    EXPECT_EQ(world.passCount(), 50u);

    engine.SetTimeScale(1.0);
    engine.Frame(0.1);  // five steps in one frame
    EXPECT_EQ(p->stays, 54);
    EXPECT_EQ(p->exits, 0);
}

TEST_F(TriggerEvents, MovesOfAFixedUpdateCountInTheSameStep) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* b = Sphere("B", {0, 0, 2.05f});
    Probe(a);
    auto* mover = b->AddComponent<CountingMover>();
    mover->stepDelta = {0, 0, -0.5f};
    // B's z after each step: 1.55, 1.05, 0.55: it reaches A (distance <= 1) in the third step.
    EXPECT_THAT(Step(2), IsEmpty());
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    EXPECT_EQ(mover->stepsSeen, 3);
}

TEST_F(TriggerEvents, SequenceWaitingForTheStepSeesItsEvents) {
    Object* a = Sphere("A", {0, 0, 0});
    Sphere("B", {0, 0, 0});
    TriggerProbe* p = Probe(a);
    std::vector<int> seen;
    auto body = [](TriggerProbe* probe, std::vector<int>* out) -> Sequence {
        for (int i = 0; i < 3; ++i) {
            co_await NextPhysicsStep();
            out->push_back(probe->enters + probe->stays);
        }
    };
    p->StartSequence("watch", body(p, &seen));
    Step(3);
    EXPECT_THAT(seen, ElementsAre(1, 2, 3));
}

TEST_F(TriggerEvents, EngineTeardownWithLivePairsIsClean) {
    auto other = std::make_unique<Engine>();
    PhysicsWorld& w = PhysicsWorld::For(*other);
    EXPECT_EQ(&PhysicsWorld::For(*other), &w);
    EXPECT_NE(&w, &world);
    for (int i = 0; i < 20; ++i) {
        Object* o = other->CreateObject("V" + std::to_string(i));
        o->AddComponent<SphereCollider>(1.0f);
        o->AddComponent<TriggerProbe>(&events);
    }
    other->RunFrames(3, 0.02);
    EXPECT_EQ(w.colliderCount(), 20u);
    EXPECT_EQ(w.TouchingPairs().size(), 190u);
    other.reset();  // colliders go with their scenes before the world; nothing dangles
    engine.MakeCurrent();
    Sphere("A", {0, 0, 0});
    EXPECT_EQ(world.colliderCount(), 1u);
}

}  // namespace
}  // namespace engine::physics_test

namespace engine::physics_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using TriggerCaches = PhysicsTest;

// A volume's world shape is kept between passes: a change of its own size or centre, of its
// object's transform or of a parent's must still show in the very next pass.
TEST_F(TriggerCaches, SizesCentresAndParentsChangedInPlaceShowInTheNextPass) {
    Object* a = Sphere("A", {0, 0, 0});
    Object* carrier = engine.CreateObject("Carrier");
    carrier->transform().SetLocalPosition({0, 0, 10});
    Object* b = carrier->CreateChild("B");
    auto* box = b->AddComponent<BoxCollider>(glm::vec3(1.0f));
    Probe(a);
    EXPECT_THAT(Step(), IsEmpty());

    box->SetSize({1, 1, 19.5f});  // now reaches back to A
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    box->SetSize(glm::vec3(1.0f));
    EXPECT_THAT(Step(), ElementsAre("A-B"));
    box->SetCenter({0, 0, -9.2f});
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    carrier->transform().SetLocalPosition({3.0f, 0.0f, 10.0f});  // only the parent moves
    EXPECT_THAT(Step(), ElementsAre("A-B"));
    carrier->transform().SetLocalPosition({0.0f, 0.0f, 10.0f});
    auto* sphere = a->GetComponent<SphereCollider>();
    sphere->SetRadius(0.01f);
    EXPECT_THAT(Step(), IsEmpty()) << "too small to reach the box";
    sphere->SetRadius(0.5f);
    EXPECT_THAT(Step(), ElementsAre("A+B"));
}

// A box that only moves keeps its axes and its bounds' size from the last derivation; moved, then
// turned, then scaled, its shape must be the bits a box made afresh at that pose has.
TEST_F(TriggerCaches, AMovedBoxHasTheShapeOfAFreshOne) {
    const auto same = [](const Collider& a, const Collider& b) {
        const WorldShape sa = a.worldShape();
        const WorldShape sb = b.worldShape();
        const Bounds ba = a.bounds();
        const Bounds bb = b.bounds();
        return std::memcmp(&sa.center, &sb.center, sizeof(sa.center)) == 0 &&
               std::memcmp(&sa.axes, &sb.axes, sizeof(sa.axes)) == 0 &&
               std::memcmp(&sa.halfExtents, &sb.halfExtents, sizeof(sa.halfExtents)) == 0 &&
               sa.aligned == sb.aligned && std::memcmp(&ba, &bb, sizeof(ba)) == 0;
    };
    Object* mover = Box("Mover", {0.3f, 0.1f, 0.7f}, {1.1f, 0.6f, 2.3f});
    auto* moving = mover->GetComponent<BoxCollider>();
    moving->SetCenter({0.2f, -0.4f, 0.9f});
    mover->transform().SetLocalRotation(Transform::FromEuler({0.0f, 33.0f, 0.0f}));
    (void)moving->bounds();
    for (int step = 0; step < 4; ++step) {
        Transform& t = mover->transform();
        if (step == 1) t.SetLocalRotation(Transform::FromEuler({0.0f, 0.0f, 0.0f}));
        if (step == 3) t.SetLocalScale({1.0f, 2.0f, -1.5f});
        t.SetLocalPosition(t.localPosition() + glm::vec3(0.37f, 0.0f, 1.91f));
        Object* fresh = Box("Fresh", t.localPosition(), moving->size());
        fresh->transform().SetLocalRotation(t.localRotation());
        fresh->transform().SetLocalScale(t.localScale());
        auto* made = fresh->GetComponent<BoxCollider>();
        made->SetCenter(moving->center());
        EXPECT_TRUE(same(*moving, *made)) << "step " << step;
        EXPECT_EQ(moving->worldShape().aligned, step >= 1) << "step " << step;
        engine.Destroy(fresh);
    }
    // A centre made non-finite must not leave the box counted as along the axes.
    moving->SetCenter({std::numeric_limits<float>::quiet_NaN(), moving->center().y, moving->center().z});
    mover->transform().SetLocalPosition(mover->transform().localPosition() + glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(moving->worldShape().aligned);
}

// With many pairs (the pass sorts them another way past a few dozen) and activation serials past
// one byte, the pairs still come by the earlier-activated volume, then the other.
TEST_F(TriggerCaches, ManyPairsComeInActivationOrder) {
    for (int i = 0; i < 300; ++i) engine.Destroy(Sphere("Gone", {0, 50, 10.0f * static_cast<float>(i)}));
    Step();
    std::vector<Collider*> made;
    for (int i = 0; i < 24; ++i) {
        // Later ones further back: the sweep meets them in the opposite order.
        Object* o = Sphere("S" + std::to_string(i), {0, 0, 0.01f * static_cast<float>(23 - i)});
        made.push_back(o->GetComponent<SphereCollider>());
    }
    Step();
    std::vector<std::pair<Collider*, Collider*>> want;
    for (std::size_t a = 0; a < made.size(); ++a) {
        for (std::size_t b = a + 1; b < made.size(); ++b) want.emplace_back(made[a], made[b]);
    }
    EXPECT_EQ(world.TouchingPairs(), want);
}

// A volume whose pose changes but whose shape does not (a sphere turning about its centre) keeps
// its pairs as they were, each step reported as a stay; one that only moves under another parent,
// keeping its place, is the same volume too, yet its pairs follow the parent and child rule at once.
TEST_F(TriggerCaches, AnUnchangedShapeKeepsItsPairsAndANewParentCountsAtOnce) {
    Object* coin = Sphere("Coin", {0, 0, 0});
    Box("Box", {0, 0, 0.9f});
    Probe(coin);
    EXPECT_THAT(Step(), ElementsAre("Coin+Box"));
    EXPECT_EQ(world.lastPassCandidateCount(), 1u);
    for (int step = 0; step < 3; ++step) {
        coin->transform().Rotate({0.0f, 37.0f, 11.0f});
        EXPECT_THAT(Step(), ElementsAre("Coin=Box")) << "step " << step;
        EXPECT_EQ(world.lastPassCandidateCount(), 0u) << "no pair to test again";
        EXPECT_EQ(world.lastPassRefreshCount(), 1u) << "only the coin was told of a change";
    }
    EXPECT_THAT(Step(), ElementsAre("Coin=Box"));
    EXPECT_EQ(world.lastPassRefreshCount(), 0u);
    coin->transform().SetLocalPosition({0, 0, -0.2f});
    EXPECT_THAT(Step(), ElementsAre("Coin-Box"));

    world.SetParentChildPairs(3, 4, false);
    Object* holder = Box("Holder", {0, 0, 5});
    holder->SetLayer(3);
    Object* sensor = Sphere("Sensor", {0, 0, 5.8f});
    sensor->SetLayer(4);
    Probe(sensor);
    EXPECT_THAT(Step(), ElementsAre("Sensor+Holder"));
    sensor->transform().SetParent(&holder->transform(), true);
    EXPECT_EQ(sensor->transform().position(), glm::vec3(0, 0, 5.8f));
    EXPECT_THAT(Step(), ElementsAre("Sensor-Holder")) << "now the holder's child: the pair ends";
    EXPECT_TRUE(world.TouchingPairs().empty());
}

// The pass looks again only at volumes told of a change. Each way a volume can change, alone or
// mixed with reads that bring poses and shapes up to date before the pass, must reach it: the
// volume B (in a hierarchy: Grand > Parent > B, 50 ahead of A) is brought into A, then out again.
struct Change {
    const char* name;
    std::function<void(Object& grand, Object& parent, Object& b)> in;
    std::function<void(Object& grand, Object& parent, Object& b)> out;
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

class ChangeTracking : public PhysicsTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangeTracking, TheNextPassSeesTheChange) {
    Object* a = Sphere("A", {0, 0, 0});
    Probe(a);
    Object* grand = engine.CreateObject("Grand");
    grand->transform().SetLocalPosition({0, 0, 50});
    Object* parent = grand->CreateChild("Parent");
    Object* b = parent->CreateChild("B");
    b->AddComponent<BoxCollider>(glm::vec3(1.0f));
    EXPECT_THAT(Step(), IsEmpty());
    for (int round = 0; round < 2; ++round) {
        GetParam().in(*grand, *parent, *b);
        EXPECT_THAT(Step(), ElementsAre("A+B")) << "round " << round;
        EXPECT_THAT(Step(), ElementsAre("A=B")) << "round " << round;
        GetParam().out(*grand, *parent, *b);
        EXPECT_THAT(Step(), ElementsAre("A-B")) << "round " << round;
    }
}

BoxCollider& BoxOf(Object& o) { return *o.GetComponent<BoxCollider>(); }

INSTANTIATE_TEST_SUITE_P(
    Ways, ChangeTracking,
    ::testing::Values(
        Change{"GrandparentMoves", [](Object& g, Object&, Object&) { g.transform().SetLocalPosition({0, 0, 0.5f}); },
               [](Object& g, Object&, Object&) { g.transform().SetLocalPosition({0, 0, 50}); }},
        // The parent's pose derived between two moves: the parent is up to date, B still is not.
        Change{"ParentMovesTwiceWithAReadBetween",
               [](Object&, Object& p, Object&) {
                   p.transform().SetLocalPosition({0, 0, -20});
                   (void)p.transform().position();
                   p.transform().SetLocalPosition({0, 0, -49.5f});
               },
               [](Object&, Object& p, Object&) {
                   p.transform().SetLocalPosition({0, 0, -49.5f + 30});
                   (void)p.transform().position();
                   p.transform().SetLocalPosition({0, 0, 0});
               }},
        // B's own shape brought up to date by a query before the pass.
        Change{"ParentMovesAndTheVolumeIsQueried",
               [](Object&, Object& p, Object& b) {
                   p.transform().SetLocalPosition({0, 0, -49.5f});
                   (void)BoxOf(b).bounds();
               },
               [](Object&, Object& p, Object& b) {
                   p.transform().SetLocalPosition({0, 0, 0});
                   (void)BoxOf(b).worldShape();
               }},
        Change{"CentreSetAfterAQuery",
               [](Object&, Object&, Object& b) {
                   (void)BoxOf(b).bounds();
                   BoxOf(b).SetCenter({0, 0, -49.5f});
               },
               [](Object&, Object&, Object& b) { BoxOf(b).SetCenter({0, 0, 0}); }},
        Change{"SizeSet", [](Object&, Object&, Object& b) { BoxOf(b).SetSize({1, 1, 100}); },
               [](Object&, Object&, Object& b) { BoxOf(b).SetSize({1, 1, 1}); }},
        // The size changed while it took no part: it comes back at the size it has now.
        Change{"SizeSetWhileInactive",
               [](Object&, Object&, Object& b) {
                   b.SetActive(false);
                   BoxOf(b).SetSize({1, 1, 100});
                   b.SetActive(true);
               },
               [](Object&, Object&, Object& b) { BoxOf(b).SetSize({1, 1, 1}); }},
        // Moved and resized in the same step, each both ways.
        Change{"SizeSetAndMoved",
               [](Object&, Object&, Object& b) {
                   BoxOf(b).SetSize({1, 1, 60});
                   b.transform().SetLocalPosition({0, 0, -25});
               },
               [](Object&, Object&, Object& b) {
                   b.transform().SetLocalPosition({0, 0, 0});
                   BoxOf(b).SetSize({1, 1, 1});
               }},
        Change{"TurnedAndScaled",
               [](Object&, Object&, Object& b) {
                   b.transform().SetLocalRotation(Transform::FromEuler({90, 0, 0}));
                   b.transform().SetLocalScale({1, 102, 1});
               },
               [](Object&, Object&, Object& b) {
                   b.transform().SetLocalScale({1, 1, 1});
                   b.transform().SetLocalRotation(glm::quat(1, 0, 0, 0));
               }},
        // B moved under another parent (a root at A), its local values kept; then that parent moves.
        Change{"ReparentedThenTheNewParentMoves",
               [](Object& g, Object&, Object& b) {
                   Object* carrier = g.engine().Find("Carrier");
                   if (carrier == nullptr) carrier = g.engine().CreateObject("Carrier");
                   carrier->transform().SetLocalPosition({0, 0, 0.5f});
                   b.transform().SetParent(&carrier->transform(), false);
               },
               [](Object& g, Object&, Object&) {
                   g.engine().Find("Carrier")->transform().SetLocalPosition({0, 0, 30});
               }},
        Change{"BackToTheFirstParent",
               [](Object&, Object& p, Object& b) {
                   p.transform().SetLocalPosition({0, 0, -49.5f});
                   b.transform().SetParent(nullptr, true);
                   p.transform().SetLocalPosition({0, 0, 0});  // no longer B's parent
               },
               [](Object&, Object& p, Object& b) {
                   b.transform().SetParent(&p.transform(), true);
                   b.transform().SetLocalPosition({0, 0, 0});
               }},
        // Moved while it took no part: it comes back where it is now.
        Change{"MovedWhileInactive",
               [](Object&, Object& p, Object& b) {
                   b.SetActive(false);
                   p.transform().SetLocalPosition({0, 0, -49.5f});
                   (void)b.transform().position();
                   b.SetActive(true);
               },
               [](Object&, Object& p, Object& b) {
                   BoxOf(b).SetCenter({0, 0, 7});
                   p.transform().SetLocalPosition({0, 0, 0});
                   BoxOf(b).SetCenter({0, 0, 0});
               }},
        // Made non-finite by a parent, then sane again at A.
        Change{"SaneAgainThroughTheParent",
               [](Object& g, Object&, Object&) {
                   g.transform().SetLocalScale({std::numeric_limits<float>::infinity(), 1, 1});
                   g.transform().SetLocalPosition({0, 0, 0});
                   g.engine().Frame(0.02);
                   g.transform().SetLocalScale({1, 1, 1});
               },
               [](Object& g, Object&, Object&) { g.transform().SetLocalPosition({0, 0, 50}); }}),
    [](const ::testing::TestParamInfo<Change>& p) { return std::string(p.param.name); });

// Layers set on a parent and its descendants at once reach the volumes below it.
TEST_F(TriggerCaches, ALayerSetRecursivelyReachesTheVolumesBelow) {
    world.SetLayerCollision(0, 6, false);
    Object* a = Sphere("A", {0, 0, 0});
    Probe(a);
    Object* holder = engine.CreateObject("Holder");
    Object* b = holder->CreateChild("B");
    b->AddComponent<SphereCollider>(0.5f);
    EXPECT_THAT(Step(), ElementsAre("A+B"));
    holder->SetLayerRecursively(6);
    EXPECT_THAT(Step(), ElementsAre("A-B"));
    holder->SetLayerRecursively(0);
    EXPECT_THAT(Step(), ElementsAre("A+B"));
}

TEST_F(TriggerCaches, ParentAndChildOnMarkedLayersDoNotPair) {
    world.SetParentChildPairs(3, 4, false);
    Object* body = Box("Body", {0, 0, 0});
    body->SetLayer(3);
    Object* sensor = body->CreateChild("Sensor");
    sensor->SetLayer(4);
    sensor->AddComponent<SphereCollider>(1.0f);
    Object* stranger = Box("Stranger", {0, 0, 0.5f});
    stranger->SetLayer(3);
    Probe(sensor);
    EXPECT_THAT(Step(), ElementsAre("Sensor+Stranger")) << "its own parent is left out, another body is not";
    world.SetParentChildPairs(3, 4, true);
    EXPECT_THAT(Step(), ElementsAre("Sensor+Body", "Sensor=Stranger"));
    world.ResetLayerCollisions();
    world.SetParentChildPairs(3, 4, false);
    sensor->SetLayer(5);  // other layers are not concerned
    EXPECT_THAT(Step(), ElementsAre("Sensor=Body", "Sensor=Stranger"));
}

}  // namespace
}  // namespace engine::physics_test

namespace engine::physics_test {
namespace {

class Quiet : public Cloneable<Quiet, Behaviour> {
public:
    void Update() override {}
};
class StayOnly : public Cloneable<StayOnly, Behaviour> {
public:
    int stays = 0;
    void OnTriggerStay(Collider&) override { ++stays; }
};
class FromStayOnly : public Cloneable<FromStayOnly, StayOnly> {};

// Only behaviours that override a trigger call are delivered to, whatever else they override; an
// override inherited from a base class counts.
TEST(TriggerListeners, OnlyBehavioursOverridingATriggerCallListen) {
    EXPECT_FALSE(Quiet().takesTriggers());
    EXPECT_TRUE(StayOnly().takesTriggers());
    EXPECT_TRUE(FromStayOnly().takesTriggers());
    EXPECT_TRUE(TriggerProbe().takesTriggers());
    EXPECT_FALSE(SphereCollider().takesTriggers());
    EXPECT_EQ(StayOnly().triggerCalls(), kTriggerStayCall);
    EXPECT_EQ(FromStayOnly().triggerCalls(), kTriggerStayCall);
    EXPECT_EQ(TriggerProbe().triggerCalls(), kAllTriggerCalls);

    Engine engine;
    PhysicsWorld::For(engine);
    Object* a = engine.CreateObject("A");
    a->AddComponent<SphereCollider>(1.0f);
    a->AddComponent<Quiet>();
    auto* derived = a->AddComponent<FromStayOnly>();
    Object* b = engine.CreateObject("B");
    b->AddComponent<SphereCollider>(1.0f);
    engine.RunFrames(3, 0.02);
    EXPECT_EQ(derived->stays, 2) << "entered in the first step, stayed in the next two";
}

}  // namespace
}  // namespace engine::physics_test
