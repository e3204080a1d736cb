// One physics step of the world at its busiest, against the same step of an empty engine.
//
// Each iteration is one frame of 0.02 s: exactly one physics step (the movers, the spawner, the
// relocation, the trigger pass with every sensor, wall and check point) plus the frame's per-frame
// work (straightening, distance checks). "Busiest": a run in fever at the top speed-up, so the spawn
// cycle is below one step and the spawner tries every step, with the rider at fever speed (0.7 per
// step) keeping the strip moving; the world is warmed up for 30 s first. Reads the packaged content
// ($HERDHOP_PACKAGE, "package" beside the program, or the build's package folder).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/platform/Resources.h"
#include "game/headless/GameHost.h"
#include "game/world/SpawnManager.h"
#include "game/world/WorldScene.h"
#include "game/world/mapCycle.h"
#include "tests/game/world/StandInRider.h"

namespace {

constexpr double kStep = 0.02;

std::filesystem::path PackageDir() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return game::DefaultPackageDir(ec ? std::filesystem::path("bench_world") : self);
}

struct World {
    engine::Engine engine;
    game::WorldObjects objects;
    game::world_test::StandInRider* rider = nullptr;

    explicit World(int theme) {
        engine.AddService(std::make_unique<engine::Random>(12345u));
        engine.AddService(std::make_unique<engine::Prefs>(engine.log()));
        engine.AddService(std::make_unique<engine::Resources>(engine.log(), PackageDir()));
        engine::InstallPhysics(engine);
        engine.RegisterScene("scPlay", [this](engine::Scene& scene) {
            rider = game::world_test::BuildStandInRider(scene);
            objects = game::BuildWorld(scene);
        });
        engine.LoadScene("scPlay");
        engine.Frame(kStep);
        rider->Map_Change(theme, objects.Theme_NPC[static_cast<std::size_t>(theme - 1)]);
        engine.RunFrames(10, kStep);
        rider->StartRun();
        rider->speed = 0.7f;
        rider->speedLevel = 20;
        for (int i = 0; i < 20; ++i) objects.spawner->Spawn_Cycle_SpeedUp();
        objects.spawner->Spawn_Cycle_Fever_Start();
        engine.RunFrames(static_cast<int>(30.0 / kStep), kStep);
    }
};

void BM_EmptyEngineStep(benchmark::State& state) {
    engine::Engine engine;
    engine::InstallPhysics(engine);
    engine.Frame(kStep);
    for (auto _ : state) engine.Frame(kStep);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmptyEngineStep);

void BM_WorldBusiestStep(benchmark::State& state) {
    World world(static_cast<int>(state.range(0)));
    if (world.objects.spawner == nullptr || world.objects.spawner->NPC_Objs.empty()) {
        state.SkipWithError("no world content in the package");
        return;
    }
    double out = 0.0;
    double volumes = 0.0;
    double pairs = 0.0;
    double candidates = 0.0;
    engine::PhysicsWorld& physics = engine::PhysicsWorld::For(world.engine);
    for (auto _ : state) {
        world.engine.Frame(kStep);
        out += world.objects.spawner->Alived_NPC;
        volumes += static_cast<double>(physics.colliderCount());
        pairs += static_cast<double>(physics.lastPassPairCount());
        candidates += static_cast<double>(physics.lastPassCandidateCount());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["animals_out"] = out / n;
    state.counters["volumes"] = volumes / n;
    // Per pass: overlapping pairs, and the candidates the exact test was run on to find them.
    state.counters["pairs"] = pairs / n;
    state.counters["candidates"] = candidates / n;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldBusiestStep)->DenseRange(1, 4)->ArgName("theme");

}  // namespace

BENCHMARK_MAIN();
