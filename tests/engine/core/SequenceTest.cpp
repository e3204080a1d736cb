// Start and stop rules of timed sequences.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

// Drives an engine frame by frame at a fixed 60 frames per second and compares what sequences
// wrote with the exact order expected. The test behaviours append a tag at each point they pass,
// so a trace shows both which parts ran and in which frame. StartSequence runs a body up to its
// first wait within the call, and later parts run inside Frame or RunFrames. Tests often clear the
// trace after a stop, so that anything written afterwards is proof of an unwanted resume.
constexpr double kFrame = 1.0 / 60.0;

class Runner : public Cloneable<Runner, Behaviour> {
public:
    std::vector<std::string> trace;

    Sequence Steps(std::string tag, int count) {
        // Takes one frame per count, then writes the end tag on the resume after the last wait:
        // with count 2, "s0" at the start, "s1" in frame 1 and "s-end" in frame 2. A count of 0
        // writes only the end tag, with no wait.
        for (int i = 0; i < count; ++i) {
            trace.push_back(tag + std::to_string(i));
            co_await NextFrame();
        }
        trace.push_back(tag + "-end");
    }
    Sequence Forever(std::string tag) {
        // No end condition, so only a stop from outside ends it. The number is also the count of
        // frames since the start, which lets a trace show that no frame was skipped or run twice.
        for (int i = 0;; ++i) {
            trace.push_back(tag + std::to_string(i));
            co_await NextFrame();
        }
    }
    Sequence StopsItself() {
        trace.push_back("a");
        co_await NextFrame();
        trace.push_back("b");
        StopSequence("self");
        trace.push_back("c");  // runs: stopping takes effect at the next wait
        co_await NextFrame();
        trace.push_back("never");
    }
    Sequence StartsAnother() {
        trace.push_back("outer");
        // The inner sequence runs to its first wait inside this call, so "in0" lands between
        // "outer" and "outer-after".
        StartSequence("inner", Steps("in", 2));
        trace.push_back("outer-after");
        co_await NextFrame();
        trace.push_back("outer-end");
    }
    Sequence Child() {
        trace.push_back("child-start");
        co_await NextFrame();
        trace.push_back("child-end");
    }
    Sequence ImmediateChild() {
        trace.push_back("imm");
        // With no wait in the body, this statement is what makes the function a coroutine.
        co_return;
    }
    Sequence Parent() {
        trace.push_back("parent-start");
        // The child starts within the parent's own step, and the parent goes on in the same frame
        // in which the child ends.
        co_await Child();
        trace.push_back("parent-mid");
        // A child that never waits costs the parent no frame, so "parent-mid", "imm" and
        // "parent-end" share one frame.
        co_await ImmediateChild();
        trace.push_back("parent-end");
    }
    Sequence Throws() {
        // Waiting first makes the exception leave the body during a frame, not during the
        // StartSequence call.
        co_await NextFrame();
        throw std::runtime_error("boom");
    }

    int calls = 0;
    void Ping() { ++calls; }
    Sequence Named() {
        trace.push_back("named");
        co_await NextFrame();
        trace.push_back("named-end");
    }
    bool CallMethod(std::string_view n) override {
        // Built once and shared by the Runner objects; the object to act on is passed with each
        // call.
        static const MethodTable<Runner> table{{"Ping", &Runner::Ping}, {"Named", &Runner::Named}};
        // The base class is asked only if this table did not handle the name, so a name in both
        // would go to the table.
        return table.Call(*this, n) || Behaviour::CallMethod(n);
    }
};

using Trace = std::vector<std::string>;

struct Fixture : ::testing::Test {
    Engine e;
    // Its initialiser uses e, so e must stay declared above it. The test framework builds a new
    // Fixture for each test, so no trace or count carries over.
    Runner* r = e.CreateObject("runner")->AddComponent<Runner>();
};

}  // namespace

TEST_F(Fixture, StartingRunsUpToTheFirstWait) {
    r->StartSequence("s", r->Steps("s", 2));
    EXPECT_EQ(r->trace, Trace{"s0"});
    e.Frame(kFrame);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(r->trace, (Trace{"s0", "s1"}));
    e.Frame(kFrame);
    EXPECT_EQ(r->trace, (Trace{"s0", "s1", "s-end"}));
    EXPECT_FALSE(r->IsSequenceRunning("s"));
}

TEST_F(Fixture, StoppingByNameStopsEveryCopyAndOnlyThoseOfThatName) {
    r->StartSequence("loop", r->Forever("a"));
    r->StartSequence("loop", r->Forever("b"));
    r->StartSequence("other", r->Forever("c"));
    e.Frame(kFrame);
    // Frame 1 has written the tags numbered 1, so after the clear the surviving sequence goes on
    // with "c2".
    r->StopSequence("loop");
    EXPECT_FALSE(r->IsSequenceRunning("loop"));
    r->trace.clear();
    e.RunFrames(3, kFrame);
    EXPECT_EQ(r->trace, (Trace{"c2", "c3", "c4"}));
}

TEST_F(Fixture, StoppedSequenceNeverResumes) {
    SequenceRef ref = r->StartSequence("s", r->Forever("x"));
    EXPECT_TRUE(ref.running());
    ref.Stop();
    // The reference reports the stop at once, without a frame in between.
    EXPECT_FALSE(ref.running());
    r->trace.clear();
    e.RunFrames(10, kFrame);
    EXPECT_TRUE(r->trace.empty());
    // Starting the same name again is a fresh sequence.
    r->StartSequence("s", r->Steps("y", 1));
    EXPECT_EQ(r->trace, Trace{"y0"});
}

TEST_F(Fixture, DeactivatingOrDestroyingTheObjectStopsItsSequences) {
    r->StartSequence("s", r->Forever("x"));
    r->object().SetActive(false);
    // Drops the "x0" written at the start, so the trace stays empty only if nothing resumes.
    r->trace.clear();
    e.RunFrames(5, kFrame);
    EXPECT_TRUE(r->trace.empty());
    r->object().SetActive(true);
    e.RunFrames(5, kFrame);
    EXPECT_TRUE(r->trace.empty()) << "a stopped sequence does not come back on re-activation";

    auto* other = e.CreateObject("other")->AddComponent<Runner>();
    other->StartSequence("s", other->Forever("y"));
    e.Destroy(&other->object());
    e.Frame(kFrame);  // still runs this frame: the object goes at its end
    e.RunFrames(5, kFrame);
    // Counts over the whole engine, so it also covers the sequence of r stopped above. The pointer
    // other is not used here because its object is already gone.
    EXPECT_EQ(e.RunningSequenceCount(), 0u);
}

TEST_F(Fixture, DeactivatingAParentStopsTheChildrensSequences) {
    Object* parent = e.CreateObject("parent");
    auto* child = e.CreateObject("child", parent)->AddComponent<Runner>();
    child->StartSequence("s", child->Forever("x"));
    // Only the parent's active flag is touched; the child must be reached through the hierarchy.
    parent->SetActive(false);
    child->trace.clear();
    e.RunFrames(3, kFrame);
    EXPECT_TRUE(child->trace.empty());
}

TEST_F(Fixture, StartingOnAnInactiveObjectIsRefusedAndLogged) {
    r->object().SetActive(false);
    SequenceRef ref = r->StartSequence("s", r->Forever("x"));
    EXPECT_FALSE(ref.running());
    // Even the part before the first wait did not run: calling Forever only creates the sequence,
    // and starting it is what runs the body.
    EXPECT_TRUE(r->trace.empty());
    EXPECT_TRUE(e.log().Contains("could not be started"));
}

TEST_F(Fixture, ASequenceThatStopsItselfIsSafe) {
    r->StartSequence("self", r->StopsItself());
    e.RunFrames(4, kFrame);
    // "b" and "c" both come in frame 1; the remaining frames would bring "never" if the stop had
    // been lost.
    EXPECT_EQ(r->trace, (Trace{"a", "b", "c"}));
    EXPECT_FALSE(r->IsSequenceRunning("self"));
}

TEST_F(Fixture, ASequenceThatStartsAnotherInsideAStepIsSafe) {
    r->StartSequence("outer", r->StartsAnother());
    EXPECT_EQ(r->trace, (Trace{"outer", "in0", "outer-after"}));
    e.RunFrames(3, kFrame);
    // Frame 1 resumes the outer sequence first, as it was started first, then writes "in1"; frame
    // 2 writes "in-end".
    EXPECT_EQ(r->trace, (Trace{"outer", "in0", "outer-after", "outer-end", "in1", "in-end"}));
}

TEST_F(Fixture, ManySequencesStartedFromOneStepAllRun) {
    struct Spawner : Cloneable<Spawner, Runner> {
        Sequence Burst() {
            // Adds 200 sequences while the one that starts them is in the middle of its own step.
            // Each writes "n0" at once, hence the 200 entries before any frame.
            for (int i = 0; i < 200; ++i) StartSequence("n", Steps("n", 1));
            co_await NextFrame();
            // The burst was started before its 200 sequences and so resumes ahead of them in frame
            // 1, before one can write "n-end".
            StopSequence("n");  // stops the whole burst from inside another sequence
        }
    };
    auto* s = e.CreateObject("spawner")->AddComponent<Spawner>();
    s->StartSequence("burst", s->Burst());
    EXPECT_EQ(s->trace.size(), 200u);
    e.RunFrames(3, kFrame);
    EXPECT_EQ(s->trace.size(), 200u) << "stopped before their second step";
}

TEST_F(Fixture, AwaitingASequenceRunsItAsAChild) {
    r->StartSequence("p", r->Parent());
    EXPECT_EQ(r->trace, (Trace{"parent-start", "child-start"}));
    e.Frame(kFrame);
    EXPECT_EQ(r->trace, (Trace{"parent-start", "child-start", "child-end", "parent-mid", "imm", "parent-end"}));
    EXPECT_EQ(e.RunningSequenceCount(), 0u);
}

TEST_F(Fixture, StoppingTheParentStopsTheChild) {
    r->StartSequence("p", r->Parent());
    // The child is still in its wait here; had it outlived the parent, the next frame would add
    // "child-end".
    r->StopSequence("p");
    e.RunFrames(3, kFrame);
    EXPECT_EQ(r->trace, (Trace{"parent-start", "child-start"}));
    EXPECT_EQ(e.RunningSequenceCount(), 0u);
}

TEST_F(Fixture, AnExceptionEndsTheSequenceWithALogLine) {
    r->StartSequence("t", r->Throws());
    // The throw comes in frame 1 and must not leave RunFrames; the second frame shows that the
    // engine carries on.
    e.RunFrames(2, kFrame);
    EXPECT_TRUE(e.log().Contains("boom"));
    EXPECT_FALSE(r->IsSequenceRunning("t"));
}

TEST_F(Fixture, WaitUntilChecksOnceAFrame) {
    struct W : Cloneable<W, Behaviour> {
        bool flag = false;
        int checks = 0;
        bool done = false;
        Sequence Run() {
            // The condition captures the behaviour itself, so the behaviour must live as long as
            // the wait does.
            co_await WaitUntil([this] {
                ++checks;
                return flag;
            });
            done = true;
        }
    };
    auto* w = e.CreateObject("w")->AddComponent<W>();
    w->flag = true;  // already true: still waits one frame
    w->StartSequence("w", w->Run());
    EXPECT_FALSE(w->done);
    e.Frame(kFrame);
    EXPECT_TRUE(w->done);
    // One check in total means the condition was not tried when the wait began, only in the frame
    // that followed.
    EXPECT_EQ(w->checks, 1);
}

TEST_F(Fixture, OperationsByNameAndDelayedCalls) {
    EXPECT_TRUE(r->CallMethod("Ping"));
    EXPECT_EQ(r->calls, 1);
    EXPECT_FALSE(r->CallMethod("Nope"));
    EXPECT_TRUE(r->StartSequence("Named"));
    EXPECT_EQ(r->trace, Trace{"named"});
    EXPECT_TRUE(r->IsSequenceRunning("Named"));

    r->Invoke("Ping", 0.1);
    EXPECT_TRUE(r->IsInvoking("Ping"));
    // 0.1 s is 6 frames at 60 per second: after 5 frames about 0.083 s have passed and the call is
    // not yet due.
    e.RunFrames(5, kFrame);
    EXPECT_EQ(r->calls, 1);
    e.Frame(kFrame);
    EXPECT_EQ(r->calls, 2);
    EXPECT_FALSE(r->IsInvoking("Ping"));

    r->Invoke("Ping", 0.1);
    r->CancelInvoke("Ping");
    e.RunFrames(10, kFrame);
    EXPECT_EQ(r->calls, 2);

    r->InvokeRepeating("Ping", 0.0, 0.5);
    e.RunFrames(61, kFrame);  // at 1, 31 and 61 frames
    // Two earlier calls plus three repeats, 30 frames (0.5 s) apart.
    EXPECT_EQ(r->calls, 5);
    // Without a name it drops the pending calls whatever their name, here the repeating one.
    r->CancelInvoke();
    e.RunFrames(60, kFrame);
    EXPECT_EQ(r->calls, 5);

    r->Invoke("Missing", 0.0);
    e.Frame(kFrame);
    EXPECT_TRUE(e.log().Contains("no operation named 'Missing'"));
}

TEST_F(Fixture, DelayedCallsStillFireOnAnInactiveObject) {
    r->Invoke("Ping", 0.05);
    r->object().SetActive(false);
    // 0.05 s is 3 frames, so the call falls due within these 4. Unlike a sequence, a delayed call
    // is not ended by deactivation.
    e.RunFrames(4, kFrame);
    EXPECT_EQ(r->calls, 1);
}

// A copy of a behaviour with running sequences starts with none of its own: the copy's stops and
// queries neither see nor end the original's, and once the copy starts its own they find those.
TEST_F(Fixture, ACopyStartsWithoutSequencesAndItsStopsLeaveTheOriginalsAlone) {
    r->StartSequence("loop", r->Forever("orig"));
    r->Invoke("Ping", 0.05);
    Object* copy = e.Instantiate(r->object());
    auto* c = copy->GetComponent<Runner>();
    // Ends the test on failure, since the checks below mean nothing if both pointers name one
    // object.
    ASSERT_NE(c, r);
    EXPECT_FALSE(c->IsSequenceRunning("loop"));
    EXPECT_FALSE(c->IsInvoking("Ping"));
    // The original runs a sequence of the same name, so a stop that went by name alone would end
    // it here.
    c->StopSequence("loop");
    c->StopAllSequences();
    c->CancelInvoke();
    EXPECT_TRUE(r->IsSequenceRunning("loop"));
    EXPECT_TRUE(r->IsInvoking("Ping"));

    c->StartSequence("loop", c->Forever("copy"));
    EXPECT_TRUE(c->IsSequenceRunning("loop"));
    copy->SetActive(false);  // deactivating the copy stops its sequences only
    EXPECT_FALSE(c->IsSequenceRunning("loop"));
    r->trace.clear();
    c->trace.clear();
    e.RunFrames(4, kFrame);
    // The numbers run on from "orig0" without a gap, so the copy's stops did not cost the original
    // a single frame.
    EXPECT_EQ(r->trace, (Trace{"orig1", "orig2", "orig3", "orig4"}));
    EXPECT_TRUE(c->trace.empty());
    EXPECT_EQ(r->calls, 1);
}

namespace {

// Sequences of every kind of wait, each writing the frame it runs in beside its tag.
class Waiter : public Cloneable<Waiter, Behaviour> {
public:
    std::vector<std::pair<std::uint64_t, std::string>> log;
    bool flag = false;

    // The frame count is 0 until the first frame has run, so entries written by StartSequence
    // before then carry 0.
    void At(const std::string& tag) { log.emplace_back(engine().time().frameCount, tag); }
    Sequence Frames(std::string tag, int n) {
        for (int i = 0; i < n; ++i) {
            At(tag + std::to_string(i));
            co_await NextFrame();
        }
        At(tag + "-end");
    }
    Sequence Every(std::string tag, double seconds, int times) {
        for (int i = 0; i < times; ++i) {
            // The wait comes first, so nothing is logged at the start. The next wait begins in the
            // frame the last one ended: 0.1 s three times gives frames 6, 12 and 18.
            co_await WaitForSeconds(seconds);
            At(tag);
        }
    }
    Sequence Realtime(std::string tag, double seconds) {
        co_await WaitForSecondsRealtime(seconds);
        At(tag);
    }
    Sequence Until(std::string tag) {
        co_await WaitUntil([this] { return flag; });
        At(tag);
    }
    Sequence Parent(std::string tag) {
        At(tag + "-start");
        // With two frames the child logs "-child0", "-child1" and "-child-end", and "-back"
        // follows in the frame of the last.
        co_await Frames(tag + "-child", 2);
        At(tag + "-back");
        co_await NextFrame();
        At(tag + "-end");
    }
};

}  // namespace

// The once-a-frame look at the waits, while records ahead of the waiting ones finish and the list
// closes up over them: each sequence resumes on its own frame, and within a frame in the order the
// sequences were started (a child after its parent, as it was started from it).
TEST(SequenceWaits, EveryKindResumesOnItsFrameInStartOrderWhileTheListClosesUp) {
    Engine e;
    auto* w = e.CreateObject("waiter")->AddComponent<Waiter>();
    w->StartSequence("a", w->Frames("a", 1));     // ends in frame 1
    w->StartSequence("b", w->Every("b", 0.1, 3));  // frames 6, 12, 18
    w->StartSequence("c", w->Frames("c", 2));     // ends in frame 2
    w->StartSequence("d", w->Until("d"));         // the frame after the flag is set
    w->StartSequence("e", w->Parent("e"));        // its child ends in frame 2, it in frame 3
    w->StartSequence("f", w->Every("f", 0.05, 4));  // frames 3, 6, 9, 12
    w->StartSequence("g", w->Realtime("g", 0.05));  // frame 3
    for (int frame = 1; frame <= 20; ++frame) {
        e.Frame(kFrame);
        // Started after frame 5 has run, so its 3 frames (0.05 s) end in frame 8. By then several
        // earlier sequences have finished.
        if (frame == 5) w->StartSequence("h", w->Every("h", 0.05, 1));  // frame 8
        // Set after frame 9, so the condition first sees it in frame 10.
        if (frame == 9) w->flag = true;
    }
    using Log = std::vector<std::pair<std::uint64_t, std::string>>;
    // Order within a frame matters as well: in frames 6 and 12 "b" precedes "f" because it was
    // started first, though "f" waits for shorter times.
    const Log expected = {
        {0, "a0"},     {0, "c0"},  {0, "e-start"},       {0, "e-child0"}, {1, "a-end"}, {1, "c1"},
        {1, "e-child1"}, {2, "c-end"}, {2, "e-child-end"}, {2, "e-back"},   {3, "e-end"}, {3, "f"},
        {3, "g"},      {6, "b"},   {6, "f"},             {8, "h"},        {9, "f"},     {10, "d"},
        {12, "b"},     {12, "f"},  {18, "b"},
    };
    EXPECT_EQ(w->log, expected);
    EXPECT_EQ(e.RunningSequenceCount(), 0u);

    // Stopped, finished and running records side by side: stopping one in the middle of the list
    // leaves the others on their frames.
    w->log.clear();
    w->StartSequence("p", w->Every("p", 0.05, 2));
    w->StartSequence("q", w->Every("q", 0.05, 2));
    w->StartSequence("r", w->Every("r", 0.05, 2));
    // Frames are counted from here because the engine has already run 20; "p" is due at 23 and 26.
    const std::uint64_t start = e.time().frameCount;
    e.Frame(kFrame);
    // One frame into the waits, so the record in the middle goes while its neighbours are part way
    // through theirs.
    w->StopSequence("q");
    // Together with the frame above this makes 7, one more than the second wait needs, so a late
    // or extra entry would show.
    e.RunFrames(6, kFrame);
    const Log after = {{start + 3, "p"}, {start + 3, "r"}, {start + 6, "p"}, {start + 6, "r"}};
    EXPECT_EQ(w->log, after);
    EXPECT_EQ(e.RunningSequenceCount(), 0u);
}
