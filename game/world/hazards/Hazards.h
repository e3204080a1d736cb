#pragma once
// Puts the hazard and pickup behaviours on the world's content by the tags it carries, and builds the
// eagle. The strip's pieces and patterns are laid out by the world; this gives them their reactions:
//   "GoldSpring"  a FixedSpring (its child 0 plays the launch);
//   "Coin"        a Coin_Rotate, and on the coin's parent a CoinRefill, so that the coins of a
//                 piece stand there again each time the piece is laid;
//   a bush strip  (an object with a SpawnBush, or named "SpawnBush" with three row children whose
//                 children are the bush variants) a SpawnBush over its rows and a BushLion on every
//                 bush (the bush's child 1 is its lion, made when missing).
// Wind zones ("WindEffect") belong to the rider and are given their behaviour by the rider's scene.
#include "engine/core/Object.h"

namespace engine {
class Scene;
}

namespace game {

inline constexpr const char* kBushStripName = "SpawnBush";

// Walks `root` and its descendants (inactive ones included). Behaviours already there are kept.
void AttachHazardBehaviours(engine::Object& root);
// The same over every root object of the scene.
void AttachHazardBehaviours(engine::Scene& scene);

// The eagle "eagle" (tag "eagle", hidden once the scene starts) with its warning mark and the coin
// it carries, as a root object of the scene.
engine::Object* BuildEagle(engine::Scene& scene);

}  // namespace game
