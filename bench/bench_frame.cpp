// One headless engine frame (1/60 s) with 1000 objects and 300 behaviours: 250 roots with three
// children each; 300 of the objects carry a behaviour that moves its object in FixedUpdate and
// turns it in Update. The second case adds trigger volumes to 400 of the objects.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

using namespace engine;

// The load on the frame: its position changes per physics step and its rotation per Update, so
// both kinds of callback dirty the transform.
class Wanderer : public Cloneable<Wanderer, Behaviour> {
public:
    float speed = 0.1f;
    float turn = 1.0f;
    long triggers = 0;
    void FixedUpdate() override {
        glm::vec3 p = transform().localPosition();
        p.z += speed;
        // Keeps z within the 400-unit strip: 400.05 becomes 0.05. One subtraction is enough
        // because BuildScene keeps the speed below one unit a step.
        if (p.z > 400.0f) p.z -= 400.0f;
        transform().SetLocalPosition(p);
    }
    void Update() override {
        // turn is in degrees per Update call, not per second; no frame time enters here.
        // Multiplying on the right turns the object about its own y axis.
        transform().SetLocalRotation(transform().localRotation() *
                                     glm::angleAxis(glm::radians(turn), glm::vec3(0, 1, 0)));
    }
    void OnTriggerEnter(Collider&) override { ++triggers; }
    void OnTriggerStay(Collider&) override { ++triggers; }
};

// The fixed seed repeats the same scene on every run. The volumes are added last and draw no
// random numbers, so the cases with 0 and 400 volumes have the same objects and behaviours.
// volumes must not exceed the 1000 objects.
void BuildScene(Engine& engine, int volumes) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> x(-18.0f, 18.0f);
    std::uniform_real_distribution<float> z(0.0f, 400.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Object*> all;
    for (int r = 0; r < 250; ++r) {
        Object* root = engine.CreateObject("Root" + std::to_string(r));
        root->transform().SetLocalPosition({x(rng), 0.0f, z(rng)});
        all.push_back(root);
        for (int c = 0; c < 3; ++c) {
            Object* child = root->CreateChild("Child" + std::to_string(c));
            // Relative to the root: x within 1 and z within 2 units of it, so the children stay
            // near their root and move along with it.
            child->transform().SetLocalPosition({unit(rng) * 2.0f - 1.0f, 0.5f, unit(rng) * 4.0f - 2.0f});
            all.push_back(child);
        }
    }
    // Mixes roots and children, so that the behaviours and volumes below fall on both.
    std::shuffle(all.begin(), all.end(), rng);
    for (int i = 0; i < 300; ++i) {
        auto* w = all[static_cast<std::size_t>(i)]->AddComponent<Wanderer>();
        // Gives 0.05 to 0.15 units a step; the next line gives 0 to 3 degrees.
        w->speed = 0.05f + 0.1f * unit(rng);
        w->turn = unit(rng) * 3.0f;
    }
    // Volumes are taken from the end of the shuffled list and behaviours from the front. With 400
    // volumes these are entries 600 to 999 against 0 to 299, so no object has both; above 700
    // volumes they would overlap. Boxes and spheres alternate, 200 of each.
    for (int i = 0; i < volumes; ++i) {
        Object* o = all[all.size() - 1 - static_cast<std::size_t>(i)];
        if (i % 2 == 0) {
            o->AddComponent<BoxCollider>(glm::vec3(1.0f, 1.0f, 2.0f));
        } else {
            o->AddComponent<SphereCollider>(1.5f);
        }
    }
}

void BM_HeadlessFrame(benchmark::State& state) {
    Engine engine;
    engine.log().SetMemoryLimit(1000);
    const int volumes = static_cast<int>(state.range(0));
    BuildScene(engine, volumes);
    engine.Frame(1.0 / 60.0);  // Awake and Start happen here, outside the measure
    // Read after the warm-up frame, so that its physics steps stay out of the average.
    const std::uint64_t steps0 = engine.time().physicsStepCount;
    for (auto _ : state) engine.Frame(1.0 / 60.0);
    state.counters["objects"] = static_cast<double>(engine.ObjectCount());
    // kAvgIterations divides the difference by the number of timed frames.
    state.counters["steps_per_frame"] =
        benchmark::Counter(static_cast<double>(engine.time().physicsStepCount - steps0), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HeadlessFrame)->ArgName("volumes")->Arg(0)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
