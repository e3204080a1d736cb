/*
 * Draws a new set of visible bushes on every enable: all rows are hidden first, then each filled
 * row reveals one bush and notes its index in shown.
 */
#include "game/world/hazards/SpawnBush.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/platform/Random.h"

namespace game {

void SpawnBush::OnEnable() {
    std::vector<engine::Handle<engine::Object>>* rows[3] = {&bushFloor_1, &bushFloor_2, &bushFloor_3};
    for (auto* row : rows) {
        for (auto& bush : *row) {
            if (engine::Object* o = bush.get()) o->SetActive(false);
        }
    }
    engine::Random* random = engine().TryService<engine::Random>();
    for (int r = 0; r < 3; ++r) {
        auto& row = *rows[r];
        shown[r] = -1;
        // A row of 5 draws from indices 0 to 2, a row of 2 from 0 and 1.
        const int choices = std::min(kVariantsDrawn, static_cast<int>(row.size()));
        if (choices == 0) continue;
        // Without a random service the first variant is taken.
        const int pick = random != nullptr ? random->Range(0, choices) : 0;
        shown[r] = pick;
        if (engine::Object* o = row[static_cast<std::size_t>(pick)].get()) o->SetActive(true);
    }
}

void SpawnBush::RemapReferences(const engine::CloneMap& map) {
    for (auto* row : {&bushFloor_1, &bushFloor_2, &bushFloor_3}) {
        for (auto& bush : *row) map.Remap(bush);
    }
}

}  // namespace game
