#pragma once
#include <utility>
#include <vector>

namespace game {

// One animal kind's spawn weights, one per distance band of 500 (the draw uses the first).
class NPC_Spawn_Info {
public:
    int id = 0;
    std::vector<int> percent;

    int Id() const { return id; }
    void Id(int v) { id = v; }
    const std::vector<int>& Percent() const { return percent; }
    void Percent(std::vector<int> v) { percent = std::move(v); }
};

}  // namespace game
