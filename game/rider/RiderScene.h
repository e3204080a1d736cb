#pragma once
// The rider's part of the play scene: "CharacterGroup" with the rider controller and the character
// (its body, the landing, crash, fever, glide-target and passing probes, the position guides, the
// record probe, the effects), the launch spring at the start line, the best-distance line, the touch
// controller "TouchControl", the landing marker "Jump_Loc" with its "Calculator", the camera target,
// the ground "TerrainCollider" and the eagle. It also gives the world's content (built before it) its
// hazard behaviours and its wind zones, and applies the packaged tuning values to Config.
#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
class Object;
class Scene;
}  // namespace engine

namespace game {

// A trigger volume of the rider, in the character's local space (the character's origin is at its
// feet, at height `y`).
struct RiderProbe {
    glm::vec3 size;
    glm::vec3 center;
};

namespace rider_probes {
// The body (tag "Player"): what the gold springs react to.
inline constexpr RiderProbe kBody{{0.8f, 1.2f, 0.8f}, {0.0f, 0.6f, 0.0f}};
// The landing probe under the feet: reaches 0.2 below them and 0.3 above; 1.6 across and 2.2 along
// the strip, so that the smallest animals (1.6 long) still leave a landing window of a few steps
// at the top speed.
inline constexpr RiderProbe kLanding{{1.6f, 0.5f, 2.2f}, {0.0f, 0.05f, 0.0f}};
// The crash probe (tag "Player_Fail") around the body, from just above the feet.
inline constexpr RiderProbe kCrash{{0.6f, 1.0f, 0.6f}, {0.0f, 0.55f, 0.0f}};
// The fever probe: in front of and below the character riding its animal.
inline constexpr RiderProbe kFever{{2.4f, 3.0f, 3.0f}, {0.0f, -0.5f, 0.8f}};
// The passing probe: a slab across the strip around the character.
inline constexpr RiderProbe kPassing{{8.0f, 6.0f, 1.0f}, {0.0f, -1.0f, 0.0f}};
// The probe that meets the best-distance line.
inline constexpr RiderProbe kRecord{{1.0f, 1.0f, 1.0f}, {0.0f, 0.5f, 0.0f}};
// The ground under the character (it follows the character along the strip): its top is at height
// 0.1, so the crash probe meets it only when the character has come down to its base height.
inline constexpr RiderProbe kGround{{200.0f, 1.0f, 40.0f}, {0.0f, -0.4f, 0.0f}};
}  // namespace rider_probes

// The record probe's object, a child of the character; the run screens put their record check on it.
inline constexpr const char* kNewRecordProbeName = "NewRecordCheckColl";

// Builds the rider's part into the play scene (after the world's); returns "CharacterGroup".
engine::Object* BuildPlayRider(engine::Scene& scene);

// The rider's section of the headless dump (null when there is no rider).
nlohmann::json DumpRider(engine::Engine& engine);

}  // namespace game
