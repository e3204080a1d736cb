/*
 * Builds the JSON summary of a running world for the headless dump. WorldDump first gives every
 * key an empty default, then overwrites those whose manager, mapCycle or SpawnManager, the engine
 * has, so a reader finds the same keys even without a world. Animals are tallied by walking the
 * spawner's group, with Count descending into nested groups.
 */
#include "game/world/WorldDump.h"

#include <nlohmann/json.hpp>

#include <map>

#include "engine/core/Engine.h"
#include "game/world/GroupController.h"
#include "game/world/NPCMove.h"
#include "game/world/SpawnManager.h"
#include "game/world/mapCycle.h"

namespace game {

namespace {

struct Tally {
    int out = 0;
    int pooled = 0;
};

// An animal is out only while it and all its parents are active, so members of a switched-off
// group count as pooled. An object that is neither an animal with NPC_Info nor a group adds
// nothing.
void Count(const engine::Object& o, std::map<int, Tally>& tally) {
    if (const NPCMove* m = o.GetComponent<NPCMove>(); m != nullptr && m->NPC_Info) {
        Tally& t = tally[m->NPC_Info->npc_id];
        if (o.activeInHierarchy()) {
            t.out += 1;
        } else {
            t.pooled += 1;
        }
        return;
    }
    if (o.GetComponent<GroupController>() != nullptr) {
        for (const auto& child : o.children()) Count(*child, tally);
    }
}

}  // namespace

nlohmann::json WorldDump(engine::Engine& engine) {
    nlohmann::json j;
    j["theme"] = 0;
    j["pieces"] = nlohmann::json::array();
    j["checkPatternQueue"] = 0;
    j["alived"] = 0;
    j["animals"] = nlohmann::json::object();
    if (const mapCycle* m = engine.TryManager<mapCycle>()) {
        j["theme"] = m->currentTheme();
        j["checkPatternQueue"] = m->checkPatternQueue.size();
        for (std::size_t i = 0; i < m->currSettingMap.size(); ++i) {
            const engine::Object* piece = m->currSettingMap[i].get();
            const int index = i < m->currSettingMapNum.size() ? m->currSettingMapNum[i] : -1;
            const int pattern = i < m->currSettingObsNum.size() ? m->currSettingObsNum[i] : -1;
            bool copy = false;
            // The second copy of a piece is looked up six slots after the first: for index 2, the
            // object on the strip is a copy if it is slot 8. The lower bound keeps out the -1 used
            // when no number is recorded.
            if (index >= 0 && static_cast<std::size_t>(index + 6) < m->currMapList.size()) {
                copy = piece != nullptr && m->currMapList[static_cast<std::size_t>(index + 6)].get() == piece;
            }
            j["pieces"].push_back({{"index", index},
                                   {"copy", copy},
                                   {"z", piece != nullptr ? piece->transform().position().z : 0.0f},
                                   {"pattern", pattern}});
        }
    }
    if (const SpawnManager* s = engine.TryManager<SpawnManager>()) {
        j["alived"] = s->Alived_NPC;
        std::map<int, Tally> tally;
        if (const engine::Object* group = s->NPCGroup.get()) {
            for (const auto& child : group->children()) Count(*child, tally);
        }
        for (const auto& [number, t] : tally) {
            j["animals"][std::to_string(number)] = {{"out", t.out}, {"pooled", t.pooled}};
        }
    }
    return j;
}

}  // namespace game
