#pragma once
// A play scene with the world built from the content sources and the stand-in rider, on an engine of
// its own (physics, a seeded random generator, in-memory prefs and resources).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/platform/Resources.h"
#include "game/world/NPCMove.h"
#include "game/world/SpawnManager.h"
#include "game/world/WorldContent.h"
#include "game/world/WorldScene.h"
#include "game/world/mapCycle.h"
#include "tests/game/world/StandInRider.h"

namespace game::world_test {

inline std::filesystem::path ContentDir() { return std::filesystem::path(HERDHOP_SOURCE_DIR) / "content" / "world"; }

inline std::optional<std::string> ReadContentFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The content sources, parsed once for the whole test program (they are read-only).
inline const WorldContentSet& SourceContent() {
    static const WorldContentSet content = [] {
        std::vector<ContentIssue> issues;
        WorldContentSet c = ParseWorldContent(
            [](const std::string& name) { return ReadContentFile(ContentDir() / name); }, issues);
        for (const auto& i : issues) ADD_FAILURE() << i.Describe();
        return c;
    }();
    return content;
}

class WorldTest : public ::testing::Test {
protected:
    explicit WorldTest(std::uint32_t seed = 7) {
        engine.AddService(std::make_unique<engine::Random>(seed));
        engine.AddService(std::make_unique<engine::Prefs>(engine.log()));
        engine.AddService(std::make_unique<engine::Resources>(engine.log()));
        engine::InstallPhysics(engine);
        engine.RegisterScene("scPlay", [this](engine::Scene& scene) {
            rider = BuildStandInRider(scene);
            WorldBuildOptions options = buildOptions;
            options.content = &SourceContent();
            world = BuildWorld(scene, options);
        });
    }

    // Loads the play scene (call once; tests may set buildOptions before).
    void Load() {
        engine.LoadScene("scPlay");
        engine.Frame(kStep);
    }
    // Loads the scene and sets a theme the way the rider controller does.
    void LoadTheme(int theme) {
        Load();
        rider->Map_Change(theme, world.Theme_NPC[static_cast<std::size_t>(theme - 1)]);
    }
    // Frames of one physics step each (0.02 s).
    void Steps(int n) {
        for (int i = 0; i < n; ++i) engine.Frame(kStep);
    }
    void Seconds(double s) { Steps(static_cast<int>(s / kStep + 0.5)); }

    mapCycle& map() { return *world.map; }
    SpawnManager& spawner() { return *world.spawner; }
    engine::Random& random() { return engine.Service<engine::Random>(); }

    int OutCount() const {
        int n = 0;
        for (const auto& h : world.spawner->NPC_Objs) n += h && h->activeSelf() ? 1 : 0;
        return n;
    }

    static constexpr double kStep = 0.02;
    engine::Engine engine;
    WorldBuildOptions buildOptions;
    WorldObjects world;
    StandInRider* rider = nullptr;
};

}  // namespace game::world_test
