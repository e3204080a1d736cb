#pragma once
// The rider's part of the play scene: "CharacterGroup" with the rider controller and the character
// (its body, the landing, crash, fever, glide-target and passing probes, the position guides, the
// record probe, the effects), the launch spring at the start line, the best-distance line, the touch
// controller "TouchControl", the landing marker "Jump_Loc" with its "Calculator", the camera target,
// the ground "TerrainCollider" and the eagle. It also gives the world's content (built before it) its
// hazard behaviours and its wind zones, and applies the packaged tuning values to Config.
#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
class Object;
class Scene;
}  // namespace engine

namespace game {

// The rider's probes (their sizes and places are RunTuning's PROBE_ entries, from Rider/Tuning.tsv).

// The record probe's object, a child of the character; the run screens put their record check on it.
inline constexpr const char* kNewRecordProbeName = "NewRecordCheckColl";

// Builds the rider's part into the play scene (after the world's); returns "CharacterGroup".
engine::Object* BuildPlayRider(engine::Scene& scene);

// The rider's section of the headless dump (null when there is no rider).
nlohmann::json DumpRider(engine::Engine& engine);

}  // namespace game
