// Which behaviours the frame loop calls: only those whose class overrides the call, in the order
// they became active; and the references that outlive their targets.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Passing exactly this to Frame gives one FixedUpdate pass per call, which is why the traces below
// list each ".fixed" entry once per frame.
constexpr double kStep = 0.02;  // one physics step per frame

using Trace = std::vector<std::string>;

// Overrides a single call and gets its Clone from Cloneable, so its mask is expected to be
// kUpdateCall alone. The trace pointer is borrowed and has to be set before the first frame,
// because Update dereferences it unchecked; the same holds for the other tracing classes here.
class OnlyUpdate : public Cloneable<OnlyUpdate, Behaviour> {
public:
    Trace* trace = nullptr;
    void Update() override { trace->push_back(name() + ".update"); }
};

class OnlyFixed : public Cloneable<OnlyFixed, Behaviour> {
public:
    Trace* trace = nullptr;
    void FixedUpdate() override { trace->push_back(name() + ".fixed"); }
};

// Writes three entries per frame, so its trace shows both the order of the phases and its place
// within each phase.
class AllThree : public Cloneable<AllThree, Behaviour> {
public:
    Trace* trace = nullptr;
    void FixedUpdate() override { trace->push_back(name() + ".fixed"); }
    void Update() override { trace->push_back(name() + ".update"); }
    void LateUpdate() override { trace->push_back(name() + ".late"); }
};

// Counts starts instead of tracing, to show that a behaviour with nothing to call each frame is
// still started.
class NoFrameCalls : public Cloneable<NoFrameCalls, Behaviour> {
public:
    int starts = 0;
    void Start() override { ++starts; }
};

// Overrides LateUpdate in a base; the derived class adds Update. Both calls reach it.
class LateBase : public Behaviour {
public:
    // Lives in the base so that LateUpdate here and Update in the derived class write to the same
    // log.
    Trace* trace = nullptr;
    void LateUpdate() override { trace->push_back(name() + ".late"); }
};
// Cloneable wraps the most derived class, so the override inherited from LateBase counts too and
// the mask is kUpdateCall | kLateUpdateCall.
class DerivedUpdate : public Cloneable<DerivedUpdate, LateBase> {
public:
    void Update() override { trace->push_back(name() + ".update"); }
};

// Clone() written by hand: the engine cannot tell what it overrides, so it calls all three.
class HandCloned : public Behaviour {
public:
    Trace* trace = nullptr;
    // The copy constructor copies the trace pointer as well, so a clone would log to the same
    // place.
    std::unique_ptr<Component> Clone() const override { return std::make_unique<HandCloned>(*this); }
    void Update() override { trace->push_back(name() + ".update"); }
};

// A component that is no Behaviour, for the row that expects an empty mask.
class Plain : public Cloneable<Plain, Component> {};

// The masks are read from temporaries that belong to no object or engine, so the answer has to
// come from the class and not from activation.
TEST(FrameCalls, EachClassReportsTheCallsItOverrides) {
    struct Case {
        const char* what;
        unsigned reported;
        unsigned expected;
    };
    const Case cases[] = {
        {"Update only", OnlyUpdate().frameCalls(), kUpdateCall},
        {"FixedUpdate only", OnlyFixed().frameCalls(), kFixedUpdateCall},
        {"all three", AllThree().frameCalls(), kAllFrameCalls},
        {"none", NoFrameCalls().frameCalls(), 0u},
        {"one in a base, one in the class", DerivedUpdate().frameCalls(), kUpdateCall | kLateUpdateCall},
        {"Clone by hand", HandCloned().frameCalls(), kAllFrameCalls},
        {"not a behaviour", Plain().frameCalls(), 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.reported, c.expected) << c.what;
}

// The phase comes first and activation order second: all FixedUpdate calls, then all Update calls,
// then all LateUpdate calls, each group in the order the objects were given their components.
TEST(FrameCalls, OnlyTheOverriddenCallsRunInActivationOrder) {
    Engine e;
    Trace trace;
    auto* a = e.CreateObject("a")->AddComponent<AllThree>();
    auto* u = e.CreateObject("u")->AddComponent<OnlyUpdate>();
    auto* f = e.CreateObject("f")->AddComponent<OnlyFixed>();
    auto* d = e.CreateObject("d")->AddComponent<DerivedUpdate>();
    auto* none = e.CreateObject("none")->AddComponent<NoFrameCalls>();
    // Has to happen before the first Frame, since that frame already runs the calls that write to
    // the trace.
    a->trace = u->trace = f->trace = d->trace = &trace;
    e.Frame(kStep);  // starts
    // Drops what the starting frame logged, so the comparison covers one ordinary frame.
    trace.clear();
    e.Frame(kStep);
    EXPECT_EQ(trace, (Trace{"a.fixed", "f.fixed", "a.update", "u.update", "d.update", "a.late", "d.late"}));
    EXPECT_EQ(none->starts, 1);  // a behaviour with no frame calls still wakes and starts
}

// Coming back counts as a new activation: "first" was created earlier but ends up behind "second"
// in all three phases.
TEST(FrameCalls, ADeactivatedBehaviourLeavesItsListsAndComesBackAtTheEnd) {
    Engine e;
    Trace trace;
    Object* first = e.CreateObject("first");
    auto* a = first->AddComponent<AllThree>();
    auto* b = e.CreateObject("second")->AddComponent<AllThree>();
    a->trace = b->trace = &trace;
    e.Frame(kStep);
    first->SetActive(false);
    trace.clear();
    e.Frame(kStep);
    EXPECT_EQ(trace, (Trace{"second.fixed", "second.update", "second.late"}));
    first->SetActive(true);
    trace.clear();
    e.Frame(kStep);
    EXPECT_EQ(trace, (Trace{"second.fixed", "first.fixed", "second.update", "first.update", "second.late",
                            "first.late"}));
}

// Switched off and on again several times between two frames (the lists are tidied only at the
// frame): each behaviour is called once per call it overrides, and one not started yet starts once.
TEST(FrameCalls, TogglingBetweenFramesLeavesOneEntryPerBehaviour) {
    Engine e;
    Trace trace;
    Object* first = e.CreateObject("first");
    Object* second = e.CreateObject("second");
    auto* a = first->AddComponent<AllThree>();
    auto* b = second->AddComponent<AllThree>();
    a->trace = b->trace = &trace;
    e.Frame(kStep);
    // If each activation simply added an entry, these three rounds would leave "first" with four,
    // and its calls would show up four times in the trace.
    for (int i = 0; i < 3; ++i) {
        first->SetActive(false);
        first->SetActive(true);
    }
    // Stays off through the next frame, so an entry left over from before must not be called.
    second->SetActive(false);
    trace.clear();
    e.Frame(kStep);
    EXPECT_EQ(trace, (Trace{"first.fixed", "first.update", "first.late"}));

    Object* late = e.CreateObject("late");
    // Added while active but with no frame run yet, so it is still waiting to start when the
    // toggling begins. Two rounds off and on must still give one start, not three.
    auto* fresh = late->AddComponent<NoFrameCalls>();
    late->SetActive(false);
    late->SetActive(true);
    late->SetActive(false);
    late->SetActive(true);
    // Activated after "first", so it follows "first" in every phase.
    second->SetActive(true);
    trace.clear();
    e.Frame(kStep);
    EXPECT_EQ(fresh->starts, 1);
    EXPECT_EQ(trace, (Trace{"first.fixed", "second.fixed", "first.update", "second.update", "first.late",
                            "second.late"}));
}

TEST(FrameCalls, ABehaviourWithItsCloneByHandIsStillCalled) {
    Engine e;
    Trace trace;
    auto* h = e.CreateObject("h")->AddComponent<HandCloned>();
    h->trace = &trace;
    e.Frame(kStep);
    e.Frame(kStep);
    // One entry per frame, the first frame included. The FixedUpdate and LateUpdate calls this
    // class does not override leave nothing in the trace.
    EXPECT_EQ(trace, (Trace{"h.update", "h.update"}));
}

TEST(FrameCalls, ACopyIsCalledForWhatItsClassOverrides) {
    Engine e;
    Trace trace;
    Object* templ = e.CreateTemplate("t");
    // Set on the template before Instantiate, so the copy carries the pointer along. The template
    // itself is not run: two frames give two entries, not four.
    templ->AddComponent<OnlyFixed>()->trace = &trace;
    e.Instantiate(*templ);
    e.Frame(kStep);
    e.Frame(kStep);
    EXPECT_EQ(trace, (Trace{"t.fixed", "t.fixed"}));
}

// ---- references that outlive their targets ----

class Face {
public:
    virtual ~Face() = default;
    virtual int Answer() const = 0;
};
// Face is a second base beside Behaviour, unrelated to Component, so reaching it from a Component
// pointer takes a cast at run time.
class WithFace : public Cloneable<WithFace, Behaviour>, public Face {
public:
    int Answer() const override { return 42; }
};

TEST(Handles, DereferencingAGoneTargetThrowsInsteadOfReadingFreedMemory) {
    Engine e;
    Object* o = e.CreateObject("o");
    Handle<Object> h = o->handle();
    EXPECT_EQ(&*h, o);
    // Takes effect during the next Frame, so the handle is checked after that call.
    e.Destroy(o);
    e.Frame(kStep);
    EXPECT_FALSE(h);
    EXPECT_THROW((void)*h, std::logic_error);
    // A handle that never had a target throws the same way as one whose target is gone.
    EXPECT_THROW((void)*Handle<Object>(), std::logic_error);
}

TEST(LinkRefs, SeeAComponentThroughItsInterfaceUntilItIsDestroyed) {
    Engine e;
    Object* o = e.CreateObject("o");
    auto* c = o->AddComponent<WithFace>();
    // Passing a plain Component pointer hides the static type, so the reference has to find the
    // Face by itself.
    LinkRef<Face> ref(static_cast<Component*>(c));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->Answer(), 42);
    // A component lacking the interface gives an empty reference, not an exception.
    EXPECT_FALSE(LinkRef<Face>(static_cast<Component*>(o->AddComponent<NoFrameCalls>())));  // no such face
    e.Destroy(o);
    e.Frame(kStep);
    EXPECT_FALSE(ref);
    EXPECT_EQ(ref.get(), nullptr);
}

}  // namespace
