#pragma once
// The spawner on "SpawnManager": builds a pool of 20 hidden clones of every animal kind of the current
// stage description, spreads 17 animals over the start of the strip, and during a run sends animals
// out in bursts on free spawn check points ahead of the rider (children of "SpawnPoint"), now and then
// a whole group. Animals come back to the pool through NPC_Remove.
#include <glm/vec3.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Handle.h"
#include "game/world/Distance_Spawn_List.h"
#include "game/world/NPC.h"
#include "game/world/NPC_Spawn_Info.h"
#include "game/world/RiderView.h"

namespace game {

class NPCMove;

class SpawnManager : public engine::Cloneable<SpawnManager, engine::Behaviour> {
public:
    static constexpr const char* kObjectName = "SpawnManager";
    static constexpr int kPoolSize = 20;        // clones per animal kind
    static constexpr int kStartSpread = 17;     // animals of the start spread
    static constexpr int kMaxDraws = 64;        // draws per summon before it gives up
    static constexpr int kGroupEvery = 12;      // single animals sent out between two groups
    static constexpr int kGroupFreePoints = 4;  // free check points a group needs

    std::string Stage_Info;
    RiderRef csCharCon;
    engine::Handle<engine::Object> Spawn_Point;
    const engine::Object* NPCGroupObj = nullptr;  // the pool container template
    engine::Handle<engine::Object> NPCGroup;      // its clone, parent of every pooled animal
    float Regen_Time = 0.0f;
    float Regen_Cycle = 0.75f;
    float Regen_Cycle_Base = 0.75f;
    bool Regen_State = true;
    int Alived_NPC = 0;
    std::vector<engine::Handle<engine::Object>> Check_Points;
    std::vector<int> Check_indexs;
    std::vector<engine::Handle<engine::Object>> NPC_Objs;
    std::vector<std::shared_ptr<NPC>> NPC_Infos;
    std::vector<NPC_Spawn_Info> Frequency_Distance;
    std::vector<int> limitCountCheck;
    Distance_Spawn_List NPC_Percent_Range;
    int Last_Summmon_Position = 0;
    int tempCount = 0;
    int oneSpawnCount = 2;
    int oneSpawnCount_Base = 2;
    bool isMoveSpeedUpSpawn = false;
    std::vector<int> Ranges;  // how often each check point was used
    int summonDraws = 0;      // draws the last summon made (diagnostics)

    // Groups: the group clones under NPCGroup, and the single animals sent out since the last group.
    std::vector<engine::Handle<engine::Object>> NPC_Groups;
    int groupSummonCount = 0;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    // ---- called by the rider controller ----
    void NPC_InitSetting();
    void NPC_ThemeChange();
    void NPC_Reset();
    void Spawn_Cycle_Init_Wait();
    void Spawn_Cycle_Init_Ingame();
    void Spawn_Cycle_SpeedUp();
    void Spawn_Cycle_Fever_Start();
    void Spawn_Cycle_Fever_End();
    void Spawn_Cycle_GameOver();
    void AfterDeath_MoveSpeedUp();
    void AfterDeath_MoveSpeedDown();

    // ---- called by the movers and the check points ----
    void NPC_Remove(engine::Object& npc);
    void Off_Points(engine::Transform& point);
    void On_Points(engine::Transform& point);

    // ---- internal steps, public for tests ----
    void NPC_Create();
    void NPC_Init();
    // Draws an animal number by the first band's weights (0 when no kind matches).
    int NPC_Check();
    // The kind a draw r (0..99) picks from the running totals: the first i with P(i) >= r and
    // P(i - 1) < r; 0 when none.
    static int NPC_Pick(const Distance_Spawn_List& table, int r);
    // Whether check point a may follow the point used last: at least two places away, or point 0
    // after point 0.
    static bool AcceptsPoint(int a, int last) { return a > last + 1 || a < std::abs(last - 1); }
    void NPC_Summon();
    // Sends a hidden group out, when one fits; false when none could go.
    bool NPC_Group_Summon();
    glm::vec3 Set_Position();
    // The count record of a kind: the first record with that number.
    NPC* CountRecord(int number) const;
    // Pooled single animals, group members included: how many of each number are out or hidden.
    int ObjectsUnderGroup() const;

    bool CallMethod(std::string_view name) override;

private:
    void EnsureSetup();
    engine::Handle<engine::Object> MakeGroup();
    void FreeAllPoints();
    void BurstBookkeeping();
    void SendOut(engine::Object& npc, NPCMove& mover, NPC& count, bool isGroup);
    int FreePointCount() const { return static_cast<int>(Check_indexs.size()); }
    // The mover of the pooled animal NPC_Objs[index], found once rather than at every summon.
    NPCMove* PoolMover(std::size_t index, engine::Object& npc);
    bool setUp_ = false;
    struct PoolMoverEntry {
        const engine::Object* object = nullptr;
        engine::Handle<NPCMove> mover;
    };
    std::vector<PoolMoverEntry> poolMovers_;
};

}  // namespace game
