#pragma once
// A strip of bushes in three rows. Each time the strip is shown, every bush is hidden and one bush
// per row, chosen uniformly among the first three variants of that row, is shown again.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"

namespace game {

class SpawnBush : public engine::Cloneable<SpawnBush, engine::Behaviour> {
public:
    static constexpr int kVariantsDrawn = 3;

    std::vector<engine::Handle<engine::Object>> bushFloor_1;
    std::vector<engine::Handle<engine::Object>> bushFloor_2;
    std::vector<engine::Handle<engine::Object>> bushFloor_3;

    void OnEnable() override;
    void RemapReferences(const engine::CloneMap& map) override;

    // The variant shown in each row (-1 for an empty row), as last chosen.
    int shown[3] = {-1, -1, -1};
};

}  // namespace game
