// The frame loop's timing rules, counted in frames at 60 frames per second.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class Probe : public Cloneable<Probe, Behaviour> {
public:
    int fixedSteps = 0;
    int updates = 0;
    int lateUpdates = 0;
    std::vector<std::string>* order = nullptr;
    void FixedUpdate() override {
        ++fixedSteps;
        if (order) order->push_back("fixed");
    }
    void Update() override {
        ++updates;
        if (order) order->push_back("update");
    }
    void LateUpdate() override {
        ++lateUpdates;
        if (order) order->push_back("late");
    }
};

// Starts a wait of `seconds` and records the frame on which it ended.
class Waiter : public Cloneable<Waiter, Behaviour> {
public:
    std::uint64_t startFrame = 0;
    std::uint64_t endFrame = 0;
    bool ended = false;

    Sequence WaitGame(double s) {
        co_await WaitForSeconds(s);
        ended = true;
        endFrame = engine().time().frameCount;
    }
    Sequence WaitReal(double s) {
        co_await WaitForSecondsRealtime(s);
        ended = true;
        endFrame = engine().time().frameCount;
    }
    void Begin(double s, bool realtime) {
        startFrame = engine().time().frameCount;
        StartSequence("wait", realtime ? WaitReal(s) : WaitGame(s));
    }
};

std::uint64_t FramesUntilEnd(Engine& e, Waiter& w) {
    for (int i = 0; i < 1000 && !w.ended; ++i) e.Frame(kFrame);
    return w.endFrame - w.startFrame;
}

}  // namespace

TEST(Timing, WaitsEndOnTheFrameTheirTimeHasCome) {
    struct Case {
        double seconds;
        std::uint64_t frames;
    };
    const Case cases[] = {{0.0, 1}, {0.001, 1}, {0.01, 1}, {1.0 / 60.0, 1}, {0.03, 2}, {0.05, 3}, {0.1, 6}, {1.0, 60}};
    for (const bool realtime : {false, true}) {
        for (const Case& c : cases) {
            Engine e;
            e.Frame(kFrame);  // a wait begins mid-run, not on frame zero
            auto* w = e.CreateObject("w")->AddComponent<Waiter>();
            w->Begin(c.seconds, realtime);
            EXPECT_FALSE(w->ended) << "a wait never ends in the frame it began";
            EXPECT_EQ(FramesUntilEnd(e, *w), c.frames) << c.seconds << " s, realtime " << realtime;
        }
    }
}

TEST(Timing, WaitBegunInUpdateEndsAfterTheSameNumberOfFrames) {
    class UpdateWaiter : public Cloneable<UpdateWaiter, Waiter> {
    public:
        bool begun = false;
        void Update() override {
            if (!begun) {
                begun = true;
                Begin(0.1, false);
            }
        }
    };
    Engine e;
    auto* w = e.CreateObject("w")->AddComponent<UpdateWaiter>();
    e.Frame(kFrame);
    ASSERT_TRUE(w->begun);
    EXPECT_EQ(FramesUntilEnd(e, *w), 6u);
}

TEST(Timing, SixtyFramesRunFiftyPhysicsSteps) {
    Engine e;
    auto* p = e.CreateObject("p")->AddComponent<Probe>();
    e.RunFrames(60, kFrame);
    EXPECT_EQ(p->fixedSteps, 50);
    EXPECT_EQ(p->updates, 60);
    EXPECT_EQ(p->lateUpdates, 60);
    EXPECT_EQ(e.time().physicsStepCount, 50u);
    EXPECT_NEAR(e.time().time, 1.0, 1e-9);
    EXPECT_NEAR(e.time().fixedTime, 1.0, 1e-9);
    e.RunFrames(600, kFrame);
    EXPECT_EQ(p->fixedSteps, 550) << "no drift over longer runs";
}

TEST(Timing, FrameOrderIsFixedThenUpdateThenLate) {
    Engine e;
    std::vector<std::string> order;
    auto* p = e.CreateObject("p")->AddComponent<Probe>();
    p->order = &order;
    e.Frame(0.04);  // two physics steps
    EXPECT_EQ(order, (std::vector<std::string>{"fixed", "fixed", "update", "late"}));
}

TEST(Timing, TimeScaleZeroStopsPhysicsAndGameTimeWaitsButNotFramesOrRealTime) {
    Engine e;
    auto* p = e.CreateObject("p")->AddComponent<Probe>();
    auto* game = e.CreateObject("g")->AddComponent<Waiter>();
    auto* real = e.CreateObject("r")->AddComponent<Waiter>();
    struct Counter : Cloneable<Counter, Behaviour> {
        int frames = 0;
        Sequence Count() {
            for (;;) {
                co_await NextFrame();
                ++frames;
            }
        }
    };
    auto* counter = e.CreateObject("c")->AddComponent<Counter>();
    e.Frame(kFrame);
    e.SetTimeScale(0.0);
    game->Begin(0.1, false);
    real->Begin(0.1, true);
    counter->StartSequence("count", counter->Count());
    const int stepsBefore = p->fixedSteps;
    e.RunFrames(120, kFrame);
    EXPECT_EQ(p->fixedSteps, stepsBefore);
    EXPECT_FALSE(game->ended);
    EXPECT_TRUE(real->ended);
    EXPECT_EQ(real->endFrame - real->startFrame, 6u);
    EXPECT_EQ(counter->frames, 120);
    EXPECT_EQ(p->updates, 121);
    e.SetTimeScale(1.0);
    EXPECT_EQ(FramesUntilEnd(e, *game), 120u + 6u);
}

TEST(Timing, SlowMotionKeepsFiftyStepsPerRealSecond) {
    for (const double scale : {0.1, 0.25, 0.3, 0.5}) {
        Engine e;
        auto* p = e.CreateObject("p")->AddComponent<Probe>();
        e.SetTimeScale(scale);
        e.SetFixedDeltaTime(scale * 0.02);
        e.RunFrames(60, kFrame);
        EXPECT_EQ(p->fixedSteps, 50) << "scale " << scale;
        EXPECT_NEAR(e.time().time, scale, 1e-9);
    }
}

TEST(Timing, FrameTimeIsCapped) {
    Engine e;
    auto* p = e.CreateObject("p")->AddComponent<Probe>();
    e.Frame(5.0);  // a stall of five seconds
    EXPECT_NEAR(e.time().deltaTime, 1.0 / 3.0, 1e-12);
    EXPECT_EQ(p->fixedSteps, 16);
    EXPECT_NEAR(e.time().realtimeSinceStartup, 5.0, 1e-12);
}

TEST(Timing, PhysicsStepWaitResumesAfterEachStep) {
    struct StepCounter : Cloneable<StepCounter, Behaviour> {
        std::vector<std::uint64_t> steps;
        Sequence Run() {
            for (int i = 0; i < 3; ++i) {
                co_await NextPhysicsStep();
                steps.push_back(engine().time().physicsStepCount);
            }
        }
    };
    Engine e;
    auto* s = e.CreateObject("s")->AddComponent<StepCounter>();
    s->StartSequence("run", s->Run());
    e.Frame(0.06);  // three steps in one frame
    EXPECT_EQ(s->steps, (std::vector<std::uint64_t>{1, 2, 3}));
}

// Steps at which nothing waits for a step leave the sequences alone; a wait for the next step that
// begins anywhere (in Update, in a FixedUpdate before the step's own look, in a sequence resumed
// after a frame, at the first of two steps of one frame) still ends at the very next step.
TEST(Timing, PhysicsStepWaitsBegunAnywhereEndAtTheNextStep) {
    struct Waiter : Cloneable<Waiter, Behaviour> {
        std::vector<std::string> log;
        bool startInFixed = false;
        bool startInUpdate = false;
        Sequence StepOnce(std::string tag) {
            co_await NextPhysicsStep();
            log.push_back(tag + "@" + std::to_string(engine().time().physicsStepCount));
        }
        Sequence FrameThenStep() {
            co_await NextFrame();
            co_await NextPhysicsStep();
            log.push_back("frame-then-step@" + std::to_string(engine().time().physicsStepCount));
        }
        void FixedUpdate() override {
            if (!startInFixed) return;
            startInFixed = false;
            StartSequence("fixed", StepOnce("fixed"));
        }
        void Update() override {
            if (!startInUpdate) return;
            startInUpdate = false;
            StartSequence("update", StepOnce("update"));
        }
    };
    Engine e;
    e.SetFixedDeltaTime(0.02);
    auto* w = e.CreateObject("w")->AddComponent<Waiter>();
    e.Frame(0.02);
    e.Frame(0.02);  // steps 1 and 2: nothing waits
    w->startInUpdate = true;
    e.Frame(0.02);  // step 3, then the wait begins in Update
    EXPECT_TRUE(w->log.empty());
    e.Frame(0.02);  // step 4
    w->startInFixed = true;
    e.Frame(0.02);  // the wait begins in step 5's FixedUpdate: step 5 is not the next one
    e.Frame(0.02);  // step 6
    w->StartSequence("frame", w->FrameThenStep());
    e.Frame(0.02);  // step 7, then the frame wait ends and the step wait begins
    e.Frame(0.02);  // step 8
    w->startInFixed = true;
    e.Frame(0.04);  // steps 9 and 10 in one frame
    e.Frame(0.02);
    EXPECT_EQ(w->log, (std::vector<std::string>{"update@4", "fixed@6", "frame-then-step@8", "fixed@10"}));
}
