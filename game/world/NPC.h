#pragma once
// The animal record: an animal's data from the stage description. Every pooled animal has its own;
// the counts of a kind are kept on the first record of that number in the spawner's list.
#include <utility>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/Object.h"
#include "game/world/Move_Type.h"

namespace game {

class NPC {
public:
    NPC() = default;
    NPC(int npcId, int frequencyValue, int canAppear, Move_Type patternValue, const engine::Object* thisObject,
        float baseSpeed, int limitCount, bool danger)
        : npc_id(npcId),
          frequency(frequencyValue),
          can_appear(canAppear),
          pattern(patternValue),
          this_object(thisObject),
          base_speed(baseSpeed),
          limit_count(limitCount),
          isDanger(danger) {}

    int npc_id = 0;
    int frequency = 0;                            // not used
    int can_appear = 0;
    Move_Type pattern = Move_Type::Straight;
    const engine::Object* this_object = nullptr;  // the template the animal was cloned from
    bool isGroup = false;
    bool isObs = false;
    std::vector<int> f_distance;                  // not used
    float base_speed = 0.0f;
    int limit_count = 0;
    int current_count = 0;
    bool isDanger = false;
    bool isCoin = false;
    int Created_id = 0;                           // not used

    // Properties over the fields.
    int Npc_id() const { return npc_id; }
    void Npc_id(int v) { npc_id = v; }
    int Frequency() const { return frequency; }
    void Frequency(int v) { frequency = v; }
    int Can_appear() const { return can_appear; }
    void Can_appear(int v) { can_appear = v; }
    Move_Type Pattern() const { return pattern; }
    void Pattern(Move_Type v) { pattern = v; }
    const engine::Object* This_object() const { return this_object; }
    void This_object(const engine::Object* v) { this_object = v; }
    bool IsGroup() const { return isGroup; }
    void IsGroup(bool v) { isGroup = v; }
    bool IsObs() const { return isObs; }
    void IsObs(bool v) { isObs = v; }
    const std::vector<int>& F_distance() const { return f_distance; }
    void F_distance(std::vector<int> v) { f_distance = std::move(v); }
    float Base_speed() const { return base_speed; }
    void Base_speed(float v) { base_speed = v; }
    int Limit_count() const { return limit_count; }
    void Limit_count(int v) { limit_count = v; }
    int Current_count() const { return current_count; }
    void Current_count(int v) { current_count = v; }
    bool IsDanger() const { return isDanger; }
    void IsDanger(bool v) { isDanger = v; }
    bool IsCoin() const { return isCoin; }
    void IsCoin(bool v) { isCoin = v; }
};

}  // namespace game
