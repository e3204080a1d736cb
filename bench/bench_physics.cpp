// One trigger pass over a strip of volumes at constant density: the strip grows with the
// number of volumes, as an endless strip does, so the time per volume should stay flat.
//
// Per five volumes: an animal (a body box with a behaviour and a sensor sphere ahead of it on a
// child, also with a behaviour) that moves every step, and three still volumes (two walls, a
// coin). So 40 % of the volumes move each step; movers that run off the end of the strip wrap
// to its start, like recycled animals.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace {

using namespace engine;

class EventCounter : public Cloneable<EventCounter, Behaviour> {
public:
    long events = 0;
    void OnTriggerEnter(Collider&) override { ++events; }
    void OnTriggerStay(Collider&) override { ++events; }
    void OnTriggerExit(Collider&) override { ++events; }
};

constexpr float kHalfWidth = 18.0f;
constexpr float kLengthPerVolume = 0.4f;  // 250 volumes on 100 units of strip

struct Strip {
    Engine engine;
    PhysicsWorld& world = PhysicsWorld::For(engine);
    std::vector<Object*> movers;
    std::vector<float> speeds;
    std::vector<EventCounter*> counters;
    float length = 0.0f;

    explicit Strip(int volumes) {
        engine.log().SetMemoryLimit(1000);
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> x(-kHalfWidth, kHalfWidth);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        length = static_cast<float>(volumes) * kLengthPerVolume;
        std::uniform_real_distribution<float> z(0.0f, length);
        for (int made = 0; made < volumes; made += 5) {
            Object* animal = engine.CreateObject("NPC");
            animal->SetTag("NPC");
            animal->transform().SetLocalPosition({x(rng), 0.5f, z(rng)});
            animal->AddComponent<BoxCollider>(glm::vec3(1.2f, 1.0f, 2.0f));
            counters.push_back(animal->AddComponent<EventCounter>());
            Object* sensor = animal->CreateChild("NPC_Detect");
            sensor->SetTag("NPC_Detect");
            sensor->transform().SetLocalPosition({0.0f, 0.0f, 2.0f});
            sensor->AddComponent<SphereCollider>(2.0f);
            counters.push_back(sensor->AddComponent<EventCounter>());
            movers.push_back(animal);
            speeds.push_back(0.05f + 0.15f * unit(rng));

            for (int w = 0; w < 2; ++w) {
                Object* wall = engine.CreateObject("Wall");
                wall->SetTag("S_Wall");
                wall->transform().SetLocalPosition({x(rng), 1.0f, z(rng)});
                wall->transform().SetLocalEulerAngles({0.0f, 90.0f * unit(rng), 0.0f});
                wall->AddComponent<BoxCollider>(glm::vec3(1.0f + 3.0f * unit(rng), 2.0f, 1.0f));
            }
            Object* coin = engine.CreateObject("Coin");
            coin->SetTag("Coin");
            coin->transform().SetLocalPosition({x(rng), 1.0f, z(rng)});
            coin->AddComponent<SphereCollider>(0.5f);
        }
        Step();  // settle the sweep order and the first pairs
    }

    void Move() {
        for (std::size_t i = 0; i < movers.size(); ++i) {
            glm::vec3 p = movers[i]->transform().localPosition();
            p.z += speeds[i];
            if (p.z > length) p.z -= length;
            movers[i]->transform().SetLocalPosition(p);
        }
    }
    void Step() {
        Move();
        world.Step();
    }
};

void BM_TriggerPass(benchmark::State& state) {
    const int volumes = static_cast<int>(state.range(0));
    Strip strip(volumes);
    std::size_t pairs = 0;
    std::size_t refreshed = 0;
    std::size_t candidates = 0;
    for (auto _ : state) {
        strip.Step();
        pairs += strip.world.lastPassPairCount();
        refreshed += strip.world.lastPassRefreshCount();
        candidates += strip.world.lastPassCandidateCount();
    }
    long events = 0;
    for (const EventCounter* c : strip.counters) events += c->events;
    state.SetItemsProcessed(state.iterations() * volumes);
    state.counters["volumes"] = static_cast<double>(strip.world.colliderCount());
    state.counters["pairs"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
    state.counters["events"] = benchmark::Counter(static_cast<double>(events), benchmark::Counter::kAvgIterations);
    state.counters["candidates"] =
        benchmark::Counter(static_cast<double>(candidates), benchmark::Counter::kAvgIterations);
    state.counters["refreshed"] =
        benchmark::Counter(static_cast<double>(refreshed), benchmark::Counter::kAvgIterations);
    state.counters["per_volume"] = benchmark::Counter(static_cast<double>(volumes),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerPass)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same strip with nothing moving: the cost of a pass when nothing changes.
void BM_TriggerPassStill(benchmark::State& state) {
    const int volumes = static_cast<int>(state.range(0));
    Strip strip(volumes);
    for (auto _ : state) strip.world.Step();
    state.SetItemsProcessed(state.iterations() * volumes);
    state.counters["per_volume"] = benchmark::Counter(static_cast<double>(volumes),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_TriggerPassStill)->Arg(250)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
