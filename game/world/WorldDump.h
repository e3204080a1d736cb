#pragma once
// The headless dump's "world" section:
//   {"theme": 1, "pieces": [{"index": 0, "copy": false, "z": 144, "pattern": 5}, ...],
//    "checkPatternQueue": 0, "alived": 17,
//    "animals": {"101": {"out": 3, "pooled": 17}, ...}}
// pieces: the pieces on the strip, oldest first (index = piece number - 1; pattern -1 for none);
// animals: per animal number, pooled animals (group members included) out on the strip and in the pool.
#include <nlohmann/json_fwd.hpp>

namespace engine {
class Engine;
}

namespace game {

nlohmann::json WorldDump(engine::Engine& engine);

}  // namespace game
