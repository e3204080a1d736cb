#pragma once
// Builds the world's objects of the play scene from the packaged content:
//   "Land"        mapCycle; the terrain roots Map_1T..Map_4T (six pieces and their six copies each, every
//                 piece with its "Start"), the obstacle roots Map_1TObs..Map_4TObs (22 patterns each),
//                 the start lines Map_StartLine_1..4, the slides Map_Slide_1..4 (placeholders that the
//                 run's SlideControl is added to) and Theme4_lava_Collider;
//   "SpawnManager" the spawner, with the pool container template NPCGroupObj;
//   "SpawnPoint"  eight spawn check points Check_0..Check_7 across the strip, each a trigger volume with
//                 Stuck_Check;
// plus, once per engine, the animal and group templates NPC_<number>. Call it from the scPlay scene
// builder (the objects wake with the scene) or on a live scene.
#include <array>
#include <functional>
#include <memory>
#include <string>

namespace engine {
class Engine;
class Object;
class Scene;
}  // namespace engine

namespace game {

class SpawnManager;
class mapCycle;
struct ElementDef;
struct WorldContentSet;

struct WorldBuildOptions {
    // The content to build from; null: read it from the engine's packaged resources (World/...).
    const WorldContentSet* content = nullptr;
    // Called for every hazard, pickup and prop object built on the strip (gold springs, coins, bush
    // strips, wind zones, walls, holes...), so that their behaviours can be added to them.
    std::function<void(engine::Object& object, const ElementDef& element)> onElement;
    // Called for each theme's slide object (theme 1..4), so that its SlideControl can be added.
    std::function<void(engine::Object& slide, int theme)> onSlide;
};

struct WorldObjects {
    engine::Object* land = nullptr;
    mapCycle* map = nullptr;
    engine::Object* spawnManager = nullptr;
    SpawnManager* spawner = nullptr;
    engine::Object* spawnPoint = nullptr;
    // The stage description of each theme (index theme - 1): the rider controller's Theme_NPC.
    std::array<std::string, 4> Theme_NPC;
};

WorldObjects BuildWorld(engine::Scene& scene, const WorldBuildOptions& options = {});

// The world content as packaged (World/...), read through the engine's Resources; every fault is
// logged as an error line and what could be read is returned. The files are parsed once per process
// for the same texts: engines that read the same files share one read-only copy.
std::shared_ptr<const WorldContentSet> LoadWorldContent(engine::Engine& engine);

// Physics layers of the animals' volumes and the check points. The matrix (set by BuildWorld) keeps
// apart what nothing reacts to: wall sensors see neither animals, nor animal sensors, nor other wall
// sensors, nor check points; animal bodies do not pair with each other or with check points; check
// points do not pair with each other; what only the rider reacts to (kLayerRiderOnly) pairs with none
// of the four; an animal's sensor does not pair with its own animal. Everything else sees
// everything, as by default.
inline constexpr int kLayerAnimal = 24;        // an animal's body (tag "NPC")
inline constexpr int kLayerAnimalSensor = 25;  // its neighbour sensor (tag "NPC_Detect")
inline constexpr int kLayerWallSensor = 26;    // its wall sensor
inline constexpr int kLayerCheckPoint = 27;    // the spawn check points
// Things only the rider reacts to: walls only it hits, coins, wind zones, bushes, the ground and the
// strip's outer walls. They do not pair with the animals' volumes or the check points.
inline constexpr int kLayerRiderOnly = 28;
// Applies the rules above to the engine's physics world.
void ConfigureWorldLayers(engine::Engine& engine);

// Spawn check points: how many, how far apart across the strip, and the size of their volumes.
inline constexpr int kCheckPointCount = 8;
inline constexpr float kCheckPointSpacing = 4.0f;

}  // namespace game
