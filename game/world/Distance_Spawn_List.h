#pragma once
#include <utility>
#include <vector>

namespace game {

// The draw table: the kinds in order and the running totals of their weights.
class Distance_Spawn_List {
public:
    std::vector<int> npc_id;
    std::vector<int> percent;

    const std::vector<int>& Npc_id() const { return npc_id; }
    void Npc_id(std::vector<int> v) { npc_id = std::move(v); }
    const std::vector<int>& Percent() const { return percent; }
    void Percent(std::vector<int> v) { percent = std::move(v); }
};

}  // namespace game
