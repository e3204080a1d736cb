// Objects, finding, handles, lifecycle order, instantiate and destroy.
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <thread>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Shorter than the 0.02 physics step: the first frame of this length runs no FixedUpdate, while
// the second brings the total to about 0.033 and runs one. The expected logs depend on this.
constexpr double kFrame = 1.0 / 60.0;

// Logs each callback as "id:callback", so one vector shows the order across several instances.
// value plays no part in the callbacks; it is there to check that Instantiate copies fields.
class Lifecycle : public Cloneable<Lifecycle, Behaviour> {
public:
    std::vector<std::string>* log = nullptr;
    std::string id;
    int value = 0;
    // A null log is normal here: Awake and OnEnable can run inside AddComponent, before the test
    // has a pointer through which to set it.
    void Say(const char* what) {
        if (log) log->push_back(id + ":" + what);
    }
    void Awake() override { Say("Awake"); }
    void OnEnable() override { Say("OnEnable"); }
    void Start() override { Say("Start"); }
    void FixedUpdate() override { Say("FixedUpdate"); }
    void Update() override { Say("Update"); }
    void OnDisable() override { Say("OnDisable"); }
    void OnDestroy() override { Say("OnDestroy"); }
};

using Trace = std::vector<std::string>;

// Compares each component with an absolute tolerance, because rotations and parent chains leave
// small rounding errors.
bool Near(const glm::vec3& a, const glm::vec3& b) { return glm::all(glm::epsilonEqual(a, b, 1e-4f)); }

}  // namespace

TEST(Object, FindIgnoresInactiveObjectsButChildLookupDoesNot) {
    Engine e;
    Object* root = e.CreateObject("Root");
    Object* child = e.CreateObject("Child", root);
    Object* grand = e.CreateObject("Grand", child);
    EXPECT_EQ(e.Find("Grand"), grand);
    // The static form takes no engine, so it relies on e being the current one.
    EXPECT_EQ(Object::Find("Child"), child);

    // Changes the flag of "Child" alone. "Grand" keeps its own flag set but is no longer active in
    // the hierarchy, and that is what Find goes by.
    child->SetActive(false);
    EXPECT_EQ(e.Find("Child"), nullptr);
    EXPECT_EQ(e.Find("Grand"), nullptr) << "an active child of an inactive parent is not found";
    EXPECT_FALSE(grand->activeInHierarchy());
    EXPECT_TRUE(grand->activeSelf());
    EXPECT_EQ(root->transform().Find("Child"), &child->transform());
    // The slash walks one level per name, and inactive objects are followed too.
    EXPECT_EQ(root->transform().Find("Child/Grand"), &grand->transform());
    EXPECT_EQ(root->transform().Find("Grand"), nullptr) << "direct children only without a path";
    EXPECT_EQ(root->transform().GetChild(0), &child->transform());
    // Root has a single child, so index 1 is out of range and gives null.
    EXPECT_EQ(root->transform().GetChild(1), nullptr);
    child->SetActive(true);
    EXPECT_EQ(e.Find("Grand"), grand);
}

// Destroying an object takes its children and their components with it, so handles to all three
// kinds of target must turn empty although only the parent was named.
TEST(Object, HandlesReadEmptyOnceTheObjectIsDestroyed) {
    Engine e;
    Object* o = e.CreateObject("o");
    Object* c = e.CreateObject("c", o);
    auto* b = c->AddComponent<Lifecycle>();
    Handle<Object> ho = o->handle();
    Handle<Object> hc = c->handle();
    Handle<Lifecycle> hb = b->handleAs<Lifecycle>();
    e.Destroy(o);
    EXPECT_TRUE(ho) << "destroy takes effect at the end of the frame";
    // Until the frame runs, the object still exists and can be used; this flag is the sign that it
    // is going.
    EXPECT_TRUE(o->destroyPending());
    e.Frame(kFrame);
    EXPECT_FALSE(ho);
    EXPECT_FALSE(hc);
    EXPECT_FALSE(hb);
    EXPECT_EQ(ho.get(), nullptr);
    EXPECT_EQ(e.Find("o"), nullptr);
}

TEST(Object, DestroyAfterADelayUsesGameTime) {
    Engine e;
    Handle<Object> h = e.CreateObject("o")->handle();
    e.Destroy(h.get(), 0.1);
    // Five frames come to about 0.083 s, short of the 0.1 s delay; the sixth reaches it.
    e.RunFrames(5, kFrame);
    EXPECT_TRUE(h);
    e.Frame(kFrame);
    EXPECT_FALSE(h);
}

// A frame of 0.02 is used here so that one physics step falls in the very first frame and
// FixedUpdate shows up between Start and Update.
TEST(Object, LifecycleOrder) {
    Engine e;
    Trace log;
    Object* o = e.CreateObject("o");
    auto* b = o->AddComponent<Lifecycle>();
    b->log = &log;
    b->id = "a";
    // Awake and OnEnable ran inside AddComponent before `log` was set; check the rest.
    e.Frame(0.02);
    EXPECT_EQ(log, (Trace{"a:Start", "a:FixedUpdate", "a:Update"}));
    log.clear();
    // No frame runs between these four calls, so the callbacks must come from inside SetActive and
    // SetEnabled. Start is not repeated, since it runs once in a behaviour's life.
    o->SetActive(false);
    o->SetActive(true);
    b->SetEnabled(false);
    b->SetEnabled(true);
    EXPECT_EQ(log, (Trace{"a:OnDisable", "a:OnEnable", "a:OnDisable", "a:OnEnable"}));
    log.clear();
    e.Destroy(o);
    // A zero-length frame adds no physics step, so FixedUpdate is absent. Update still runs
    // because the object is removed at the end of the frame, and OnDisable comes before OnDestroy.
    e.Frame(0.0);
    EXPECT_EQ(log, (Trace{"a:Update", "a:OnDisable", "a:OnDestroy"}));
}

// Two conditions are lifted one after the other: the inactive parent holds back Awake, and the
// disabled flag holds back OnEnable, Start and Update.
TEST(Object, AwakeWaitsForTheFirstActivationAndStartForTheFirstEnabledUpdate) {
    Engine e;
    Trace log;
    Object* parent = e.CreateObject("p");
    parent->SetActive(false);
    Object* o = e.CreateObject("o", parent);
    auto* b = o->AddComponent<Lifecycle>();
    b->log = &log;
    b->id = "b";
    b->SetEnabled(false);
    e.Frame(kFrame);
    EXPECT_TRUE(log.empty());
    // Awake runs inside this call, before any frame, although the object activated is the parent.
    parent->SetActive(true);
    EXPECT_EQ(log, Trace{"b:Awake"}) << "Awake runs even when the behaviour is disabled";
    e.Frame(kFrame);
    EXPECT_EQ(log, Trace{"b:Awake"});
    b->SetEnabled(true);
    // Zero time keeps FixedUpdate out of the log, leaving just the callbacks that enabling brings.
    e.Frame(0.0);
    EXPECT_EQ(log, (Trace{"b:Awake", "b:OnEnable", "b:Start", "b:Update"}));
}

// A behaviour that appears in the middle of the Update phase waits for the next frame, where it
// goes through Start before any other frame call.
TEST(Object, BehavioursAddedDuringUpdateStartBeforeTheirFirstUpdate) {
    struct Adder : Cloneable<Adder, Behaviour> {
        Trace* log = nullptr;
        bool added = false;
        void Update() override {
            // Without this guard each frame would add one more Lifecycle and the log would hold
            // several.
            if (added) return;
            added = true;
            auto* l = object().AddComponent<Lifecycle>();
            // Set after AddComponent has returned, so the new behaviour's Awake and OnEnable leave
            // no entry.
            l->log = log;
            l->id = "new";
        }
    };
    Engine e;
    Trace log;
    auto* a = e.CreateObject("o")->AddComponent<Adder>();
    a->log = &log;
    e.Frame(kFrame);
    // The new behaviour is already awake but has had no Start or Update in the frame that added
    // it.
    EXPECT_TRUE(log.empty());
    e.Frame(kFrame);
    EXPECT_EQ(log, (Trace{"new:Start", "new:FixedUpdate", "new:Update"}));
}

// Checks that a copy takes over name, tag, layer, transform, component fields, children and their
// active flags, while being made of new objects. The second half checks placing a copy under a
// parent.
TEST(Object, InstantiateMakesADeepCopy) {
    Engine e;
    Object* tmpl = e.CreateTemplate("Animal");
    tmpl->SetTag("NPC");
    tmpl->SetLayer(3);
    tmpl->transform().SetLocalPosition({1, 2, 3});
    auto* lc = tmpl->AddComponent<Lifecycle>();
    lc->value = 42;
    Object* ride = e.CreateObject("RidePos", tmpl);
    // Local to the template at (1,2,3), so the copied child is expected at world (1,3,3).
    ride->transform().SetLocalPosition({0, 1, 0});
    Object* hidden = e.CreateObject("Coin", tmpl);
    // Switches off the child's own flag, which the copy has to keep.
    hidden->SetActive(false);

    EXPECT_EQ(e.Find("Animal"), nullptr) << "templates are not part of the world";

    Object* copy = e.Instantiate(*tmpl);
    EXPECT_NE(copy, tmpl);
    EXPECT_EQ(copy->name(), "Animal");
    EXPECT_EQ(copy->tag(), "NPC");
    EXPECT_EQ(copy->layer(), 3);
    EXPECT_TRUE(Near(copy->transform().position(), {1, 2, 3}));
    ASSERT_NE(copy->GetComponent<Lifecycle>(), nullptr);
    EXPECT_EQ(copy->GetComponent<Lifecycle>()->value, 42);
    EXPECT_NE(copy->GetComponent<Lifecycle>(), lc);
    ASSERT_EQ(copy->transform().childCount(), 2);
    EXPECT_TRUE(Near(copy->transform().Find("RidePos")->position(), {1, 3, 3}));
    EXPECT_FALSE(copy->transform().Find("Coin")->object().activeSelf());
    // The copy has the template's name, and since templates are not searched, Find can return
    // nothing but the copy.
    EXPECT_EQ(e.Find("Animal"), copy);

    Object* parent = e.CreateObject("Group");
    parent->transform().SetLocalPosition({10, 0, 0});
    // The position given is in world space and replaces the template's own (1,2,3). With the
    // parent at x = 10, the local position becomes (0 - 10, 0, 50) = (-10, 0, 50). The quaternion
    // lists w first, so this is no rotation.
    Object* placed = e.Instantiate(*tmpl, glm::vec3(0, 0, 50), glm::quat(1, 0, 0, 0), parent);
    EXPECT_EQ(placed->parent(), parent);
    EXPECT_TRUE(Near(placed->transform().position(), {0, 0, 50}));
    EXPECT_TRUE(Near(placed->transform().localPosition(), {-10, 0, 50}));
}

// The order is scale, rotate, translate: the child's (0,0,1) is scaled to (0,0,2), turned 90
// degrees about y to (2,0,0), then moved by the parent's (0,0,10) to (2,0,10).
TEST(Object, TransformsComposeThroughParents) {
    Engine e;
    Object* p = e.CreateObject("p");
    p->transform().SetLocalPosition({0, 0, 10});
    p->transform().SetLocalEulerAngles({0, 90, 0});
    p->transform().SetLocalScale(glm::vec3(2.0f));
    Object* c = e.CreateObject("c", p);
    c->transform().SetLocalPosition({0, 0, 1});
    EXPECT_TRUE(Near(c->transform().position(), {2, 0, 10}));
    EXPECT_TRUE(Near(c->transform().forward(), {1, 0, 0}));
    // Sets the world position, so the local one has to be worked out back through the parent's
    // scale, rotation and offset.
    c->transform().SetPosition({0, 0, 0});
    EXPECT_TRUE(Near(c->transform().position(), {0, 0, 0}));
    // The inverse of the first calculation: world (2,0,10) leads back to the child's original
    // local (0,0,1).
    EXPECT_TRUE(Near(p->transform().InverseTransformPoint({2, 0, 10}), {0, 0, 1}));

    struct Case {
        glm::vec3 euler;
    };
    // Near compares the numbers and not the rotations, so 355 must be read back as 355 and not as
    // -5, and 270 not as -90.
    for (const Case k : {Case{{0, 0, 0}}, Case{{10, 20, 30}}, Case{{0, 355, 0}}, Case{{45, 0, 0}}, Case{{0, 0, 270}}}) {
        Object* o = e.CreateObject("o");
        o->transform().SetEulerAngles(k.euler);
        EXPECT_TRUE(Near(o->transform().eulerAngles(), k.euler)) << k.euler.x << "," << k.euler.y << "," << k.euler.z;
    }

    // Re-parenting keeps the world position by default.
    Object* q = e.CreateObject("q");
    q->transform().SetLocalPosition({5, 5, 5});
    Object* moved = e.CreateObject("m");
    moved->transform().SetLocalPosition({1, 1, 1});
    // Keeping world (1,1,1) under a parent at (5,5,5) makes the local position 1 - 5 = -4 on each
    // axis.
    moved->transform().SetParent(&q->transform());
    EXPECT_TRUE(Near(moved->transform().position(), {1, 1, 1}));
    EXPECT_TRUE(Near(moved->transform().localPosition(), {-4, -4, -4}));
    // With false the local numbers are kept instead, so the object moves in the world.
    moved->transform().SetParent(&p->transform(), false);
    EXPECT_TRUE(Near(moved->transform().localPosition(), {-4, -4, -4}));
}

// Changing the parent can change the active state without any SetActive call on the object, and
// the callbacks must follow at once, inside SetParent.
TEST(Object, ReparentingUnderAnInactiveParentDeactivates) {
    Engine e;
    Trace log;
    Object* off = e.CreateObject("off");
    off->SetActive(false);
    Object* o = e.CreateObject("o");
    auto* b = o->AddComponent<Lifecycle>();
    b->log = &log;
    b->id = "x";
    o->transform().SetParent(&off->transform());
    EXPECT_FALSE(o->activeInHierarchy());
    EXPECT_EQ(log, Trace{"x:OnDisable"});
    // A null parent makes the object a root again. It has been awake before, so OnEnable is the
    // sole callback.
    o->transform().SetParent(nullptr);
    EXPECT_TRUE(o->activeInHierarchy());
    EXPECT_EQ(log, (Trace{"x:OnDisable", "x:OnEnable"}));
}

// A Destroy call made while the engine is already destroying must be carried out in that same
// frame, not left for the next one.
TEST(Object, OnDestroyMayDestroyOthers) {
    struct Chain : Cloneable<Chain, Behaviour> {
        Handle<Object> next;
        void OnDestroy() override {
            // The handle is checked because the next object may be gone already by the time this
            // runs.
            if (next) engine().Destroy(next.get());
        }
    };
    Engine e;
    Handle<Object> a = e.CreateObject("a")->handle();
    Handle<Object> b = e.CreateObject("b")->handle();
    a->AddComponent<Chain>()->next = b;
    e.Destroy(a.get());
    e.Frame(kFrame);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
}

// The inactive "w2" is passed over by the tag search and by the default component search; passing
// true to the component searches includes it.
TEST(Object, TagsAndComponentsInChildren) {
    Engine e;
    Object* root = e.CreateObject("root");
    Object* w1 = e.CreateObject("w1", root);
    w1->SetTag("S_Wall");
    Object* w2 = e.CreateObject("w2", root);
    w2->SetTag("S_Wall");
    w2->AddComponent<Lifecycle>();
    w2->SetActive(false);
    EXPECT_EQ(e.FindGameObjectsWithTag("S_Wall").size(), 1u);
    EXPECT_EQ(root->GetComponentInChildren<Lifecycle>(), nullptr);
    EXPECT_NE(root->GetComponentInChildren<Lifecycle>(true), nullptr);
    EXPECT_EQ(root->GetComponentsInChildren<Lifecycle>(true).size(), 1u);
}

// Copying the fields leaves both handles pointing where the template's did. Remapping then has to
// swap the ones that point into the copied tree and leave the others alone.
TEST(Object, CopiesPointTheirHandlesAtTheCopiedTree) {
    struct Refs : Cloneable<Refs, Behaviour> {
        Handle<Object> inside;
        Handle<Object> outside;
        // Each handle has to be passed to the map by hand; one left out would keep pointing at the
        // template's object.
        void RemapReferences(const CloneMap& map) override {
            map.Remap(inside);
            map.Remap(outside);
        }
    };
    Engine e;
    Object* world = e.CreateObject("World");
    Object* tmpl = e.CreateTemplate("Animal");
    Object* ride = e.CreateObject("RidePos", tmpl);
    auto* refs = tmpl->AddComponent<Refs>();
    refs->inside = ride->handle();
    refs->outside = world->handle();

    Object* copy = e.Instantiate(*tmpl);
    auto* copied = copy->GetComponent<Refs>();
    // The handle named the template's "RidePos" and must now name the copy's own child.
    EXPECT_EQ(copied->inside.get(), &copy->transform().Find("RidePos")->object());
    EXPECT_EQ(copied->outside.get(), world) << "references out of the tree stay as they were";
    EXPECT_EQ(refs->inside.get(), ride) << "the original is untouched";
}

namespace {

// Lookups by a base class, by an interface the component does not start with (a cross cast to
// another address), and misses, on objects holding several kinds of components.
class Wing {
public:
    virtual ~Wing() = default;
    int span = 3;
};
class Bird : public Cloneable<Bird, Behaviour> {};
// Bird comes first and Wing second, so a Wing pointer to an Owl has a different address from the
// Owl itself. A lookup that merely reinterprets the component pointer would fail here.
class Owl : public Cloneable<Owl, Bird>, public Wing {
public:
    // Differs from Wing's default of 3, so reading 7 through a Wing pointer shows that it reaches
    // this Owl's own data.
    Owl() { span = 7; }
};
class Pebble : public Cloneable<Pebble, Component> {};

}  // namespace

// "A" holds Pebble, Owl and Bird in that order, and its child "B" holds another Owl. The order
// matters, because single lookups return the first match and list lookups keep the order of
// adding.
TEST(Object, ComponentLookupsAnswerAsACastDoesEveryTime) {
    Engine e;
    Object* a = e.CreateObject("A");
    Pebble* pebble = a->AddComponent<Pebble>();
    Owl* owl = a->AddComponent<Owl>();
    Bird* bird = a->AddComponent<Bird>();
    Object* b = e.CreateObject("B", a);
    Owl* owl2 = b->AddComponent<Owl>();
    // Asked more than once: the later answers come from what the first one worked out.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(a->GetComponent<Pebble>(), pebble);
        EXPECT_EQ(a->GetComponent<Owl>(), owl);
        // Both the Owl and the plain Bird match, and the Owl was added first.
        EXPECT_EQ(a->GetComponent<Bird>(), static_cast<Bird*>(owl)) << "the first component that is a Bird";
        Wing* wing = a->GetComponent<Wing>();
        ASSERT_NE(wing, nullptr);
        EXPECT_EQ(wing, static_cast<Wing*>(owl));
        EXPECT_NE(static_cast<void*>(wing), static_cast<void*>(owl)) << "the interface lies elsewhere in the object";
        EXPECT_EQ(wing->span, 7);
        EXPECT_EQ(a->GetComponents<Bird>(), (std::vector<Bird*>{owl, bird}));
        EXPECT_EQ(a->GetComponents<Wing>(), (std::vector<Wing*>{owl}));
        // GetComponent looks at its own object alone; the Pebble is on the parent, which
        // GetComponentInParent below does reach.
        EXPECT_EQ(b->GetComponent<Pebble>(), nullptr);
        EXPECT_EQ(b->GetComponent<Wing>(), static_cast<Wing*>(owl2));
        // The search begins with the object itself, so its own Owl comes before the child's.
        EXPECT_EQ(a->GetComponentsInChildren<Wing>(), (std::vector<Wing*>{owl, owl2}));
        EXPECT_EQ(b->GetComponentInParent<Pebble>(), pebble);
        const Object* constB = b;
        // Asking for a const type through a const object must find the same component as the plain
        // lookup.
        EXPECT_EQ(constB->GetComponent<const Owl>(), owl2);
    }
    // Another thread works its answers out on its own.
    Wing* fromThread = nullptr;
    std::thread t([&] { fromThread = b->GetComponent<Wing>(); });
    // Joining first makes the thread's write to fromThread visible before it is read.
    t.join();
    EXPECT_EQ(fromThread, static_cast<Wing*>(owl2));
}
