/*
 * Keeps a pool of animals and animal groups for the current stage and sends them out from the
 * spawn points. Clones are built with the stage, switched on by a summon and switched off by
 * NPC_Remove, so they are reused rather than created anew. A timer in FixedUpdate starts the
 * summons, a weighted draw picks the kind, and a free check point gives the place. The total out
 * and the count per kind go up in SendOut and down in NPC_Remove, so switching an animal on or off
 * past these two would leave the tallies wrong.
 */
#include "game/world/SpawnManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "game/world/GroupController.h"
#include "game/world/NPCMove.h"
#include "game/world/NPCTemplates.h"
#include "game/world/Stuck_Check.h"
#include "game/world/WorldContent.h"

namespace game {

namespace {

engine::Random& Rng(engine::Engine& e) { return e.Service<engine::Random>(); }

}  // namespace

// ------------------------------------------------------------------------------------- lifecycle

void SpawnManager::Awake() { engine().RegisterManager(this); }

void SpawnManager::Start() { EnsureSetup(); }

// Other methods call this first, as they may run before Start; the flag makes later calls return
// at once. Check_indexs holds the numbers of the free points, a point's number being its child
// index under SpawnPoint.
void SpawnManager::EnsureSetup() {
    if (setUp_) return;
    setUp_ = true;
    csCharCon = FindRider(engine());
    Check_Points.clear();
    Check_indexs.clear();
    if (engine::Object* point = engine().Find("SpawnPoint")) {
        Spawn_Point = point->handle();
        for (int i = 0; i < point->transform().childCount(); ++i) {
            Check_Points.push_back(point->transform().GetChild(i)->object().handle());
            Check_indexs.push_back(i);
        }
    } else {
        engine().log().Error("SpawnManager: no object named SpawnPoint");
    }
    Ranges.assign(Check_Points.size(), 0);
    Regen_Cycle = Regen_Cycle_Base = 0.75f;
    oneSpawnCount = oneSpawnCount_Base = 2;
    Last_Summmon_Position = Rng(engine()).Range(0, 8);
}

// The timer is not reset here but in BurstBookkeeping, so a summon that returns before reaching it
// is tried again on the next step. A group that is due but cannot go out gives its turn to a
// single animal and stays due.
void SpawnManager::FixedUpdate() {
    RiderView* rider = csCharCon.get();
    if (!Regen_State || rider == nullptr || !rider->IsGameStart()) return;
    Regen_Time += static_cast<float>(engine().time().fixedDeltaTime);
    if (Regen_Time < Regen_Cycle) return;
    const bool groupDue = rider->IsRun() && groupSummonCount >= kGroupEvery && !NPC_Groups.empty();
    if (groupDue && NPC_Group_Summon()) return;
    NPC_Summon();
}

// ---------------------------------------------------------------------------------- pool building

void SpawnManager::NPC_InitSetting() {
    EnsureSetup();
    if (NPCGroup) {
        NPC_ThemeChange();
        return;
    }
    NPCGroup = MakeGroup();
    NPC_Create();
}

engine::Handle<engine::Object> SpawnManager::MakeGroup() {
    // A root of this scene (made under the spawner, so that it lands in the play scene, then moved up):
    // the animals' world positions are then one parent closer.
    engine::Object* group = NPCGroupObj != nullptr ? engine().Instantiate(*NPCGroupObj, &object())
                                                   : object().CreateChild("NPCGroup");
    group->transform().SetParent(nullptr, false);
    group->transform().SetLocalPosition(glm::vec3(0.0f));
    return group->handle();
}

// The new container must exist before NPC_Create fills it, and the tallies must be at zero by
// then, because NPC_Create ends in NPC_Init, which already sends animals out and counts them.
void SpawnManager::NPC_ThemeChange() {
    EnsureSetup();
    if (engine::Object* old = NPCGroup.get()) {
        // Gone at the end of the frame; switched off now so that nothing of the old stage acts.
        old->SetActive(false);
        engine().Destroy(old);
    }
    NPCGroup = MakeGroup();
    NPC_Objs.clear();
    NPC_Groups.clear();
    NPC_Infos.clear();
    limitCountCheck.clear();  // numbers of the old stage would never leave it
    FreeAllPoints();
    Alived_NPC = 0;
    groupSummonCount = 0;
    NPC_Create();
}

void SpawnManager::NPC_Create() {
    engine::Object* group = NPCGroup.get();
    if (group == nullptr) return;
    std::vector<ContentIssue> issues;
    const StageDescription stage = ParseStageDescription(Stage_Info, "Stage_Info", issues);
    for (const auto& issue : issues) engine().log().Error("Stage description: " + issue.Describe());
    const NPCTemplates* templates = NPCTemplates::Find(engine());
    auto load = [&](int number) -> const engine::Object* {
        const std::string name = "NPC_" + std::to_string(number);
        const engine::Object* t = templates != nullptr ? templates->Load(name) : nullptr;
        if (t == nullptr) engine().log().Error("SpawnManager: no animal template " + name);
        return t;
    };
    auto makeRecord = [](const StageKind& k, const engine::Object* tmpl, bool isGroup, Move_Type pattern) {
        auto r = std::make_shared<NPC>();
        r->Npc_id(k.Number);
        r->Can_appear(k.Can_Appear);
        r->Pattern(pattern);
        r->This_object(tmpl);
        r->IsGroup(isGroup);
        r->IsObs(k.isObs);
        r->Base_speed(k.speed);
        r->Limit_count(k.Limit_Count);
        r->IsDanger(k.isDanger);
        r->IsCoin(false);
        return r;
    };

    std::vector<std::shared_ptr<NPC>> records;
    Frequency_Distance.clear();
    int serial = 0;
    for (const StageKind& k : stage.kinds) {
        const engine::Object* tmpl = load(k.Number);
        if (tmpl == nullptr) continue;
        for (int i = 0; i < kPoolSize; ++i) {
            engine::Object* clone = engine().Instantiate(*tmpl, group);
            auto record = makeRecord(k, tmpl, false, static_cast<Move_Type>(k.Pattern));
            records.push_back(record);
            if (NPCMove* mover = clone->GetComponent<NPCMove>()) mover->NPC_Info = record;
            clone->transform().SetLocalScale(glm::vec3(1.0f));
            clone->SetActive(false);
            // The number in the name is a running index over the pool, not the kind; the kind is
            // the record's npc_id.
            clone->SetName("NPC_" + std::to_string(serial++));
            NPC_Objs.push_back(clone->handle());
        }
        NPC_Spawn_Info info;
        info.Id(k.Number);
        info.Percent(std::vector<int>(k.Distance.begin(), k.Distance.end()));
        Frequency_Distance.push_back(std::move(info));
    }
    for (const StageGroup& g : stage.groups) {
        const engine::Object* tmpl = load(g.GroupName);
        if (tmpl == nullptr) continue;
        engine::Object* clone = engine().Instantiate(*tmpl, group);
        const int members = clone->transform().childCount();
        for (int m = 0; m < members; ++m) {
            engine::Object& member = clone->transform().GetChild(m)->object();
            if (m < static_cast<int>(g.members.size())) {
                const StageKind& k = g.members[static_cast<std::size_t>(m)];
                // -1 asks for a random pattern, 1 to 10 since Range leaves out its upper bound. It
                // is drawn when the pool is built, not at each summon.
                const Move_Type pattern =
                    k.Pattern == -1 ? static_cast<Move_Type>(Rng(engine()).Range(1, 11)) : static_cast<Move_Type>(k.Pattern);
                auto record = makeRecord(k, tmpl, true, pattern);
                records.push_back(record);
                if (NPCMove* mover = member.GetComponent<NPCMove>()) mover->NPC_Info = record;
            }
            member.SetActive(false);
        }
        if (members != static_cast<int>(g.members.size())) {
            engine().log().Error("SpawnManager: group " + std::to_string(g.GroupName) + " lists " +
                                 std::to_string(g.members.size()) + " members, its template has " +
                                 std::to_string(members));
        }
        clone->SetActive(false);
        NPC_Groups.push_back(clone->handle());
    }
    // Must be set before NPC_Init, whose summons look up counts and limits here. Singles come
    // before groups, so a kind found in both is counted on a single's record.
    NPC_Infos = std::move(records);
    NPC_Init();
}

// Spreads the opening animals by walking the spawn point, and its child check points with it, 3
// units forward per summon: z 0, 3, 6 and so on, then back. The rider is told at the end even when
// there is no spawn point.
void SpawnManager::NPC_Init() {
    engine::Object* point = Spawn_Point.get();
    if (point != nullptr) {
        point->transform().SetPosition(glm::vec3(0.0f, 0.2f, 0.0f));
        for (int i = 0; i < kStartSpread; ++i) {
            NPC_Summon();
            point->transform().Translate(glm::vec3(0.0f, 0.0f, 3.0f), false);
        }
        point->transform().SetPosition(glm::vec3(0.0f, 0.2f, 0.0f));
    }
    if (RiderView* rider = csCharCon.get()) rider->After_NPC_InitFinish();
}

void SpawnManager::NPC_Reset() {
    EnsureSetup();
    for (const auto& h : NPC_Objs) {
        if (engine::Object* o = h.get(); o != nullptr && o->activeSelf()) NPC_Remove(*o);
    }
    // Members of groups that are still out go back too, so the fresh start begins with an empty strip.
    for (const auto& h : NPC_Groups) {
        engine::Object* g = h.get();
        if (g == nullptr) continue;
        for (int i = 0; i < g->transform().childCount(); ++i) {
            engine::Object& member = g->transform().GetChild(i)->object();
            if (member.activeSelf()) NPC_Remove(member);
        }
        g->SetActive(false);
    }
    FreeAllPoints();
    NPC_Init();
}

// --------------------------------------------------------------------------------------- cycles

void SpawnManager::Spawn_Cycle_Init_Wait() {
    // With the base of 0.75 this gives 1.45 between bursts, against 0.75 in the game and 1.05
    // after game over.
    Regen_Cycle = Regen_Cycle_Base + 0.7f;
    oneSpawnCount = oneSpawnCount_Base;
}

void SpawnManager::Spawn_Cycle_Init_Ingame() {
    Regen_Cycle = Regen_Cycle_Base;
    oneSpawnCount = oneSpawnCount_Base;
}

void SpawnManager::Spawn_Cycle_SpeedUp() { Regen_Cycle -= 0.03f; }

// Shifts the cycle instead of setting it, so speed-ups gained during fever survive: 0.75 falls to
// 0.25, a speed-up makes it 0.22, and the end of fever gives 0.72. Start and end must therefore
// come in pairs.
void SpawnManager::Spawn_Cycle_Fever_Start() { Regen_Cycle -= 0.5f; }

void SpawnManager::Spawn_Cycle_Fever_End() { Regen_Cycle += 0.5f; }

void SpawnManager::Spawn_Cycle_GameOver() {
    Regen_Cycle = Regen_Cycle_Base + 0.3f;
    oneSpawnCount = oneSpawnCount_Base - 1;
}

void SpawnManager::AfterDeath_MoveSpeedUp() {
    // Affects only single animals sent out while it is set, as SendOut passes false for groups.
    // The delayed call goes by name, so a rename must also reach the table in CallMethod.
    isMoveSpeedUpSpawn = true;
    Invoke("AfterDeath_MoveSpeedDown", 2.0);
}

void SpawnManager::AfterDeath_MoveSpeedDown() { isMoveSpeedUpSpawn = false; }

// ---------------------------------------------------------------------------------------- summon

NPC* SpawnManager::CountRecord(int number) const {
    // Clones have records of their own, but the first one of a kind carries the count and limit
    // for that kind. Summons and NPC_Remove both look it up here, so they change the same number.
    for (const auto& r : NPC_Infos) {
        if (r->npc_id == number) return r.get();
    }
    return nullptr;
}

int SpawnManager::ObjectsUnderGroup() const {
    const engine::Object* g = NPCGroup.get();
    return g != nullptr ? g->transform().childCount() : 0;
}

// Turns the kinds' first weights into running sums and draws r from 0 to 99. Weights 50, 30, 20
// become 50, 80, 100.
int SpawnManager::NPC_Check() {
    NPC_Percent_Range.npc_id.clear();
    NPC_Percent_Range.percent.clear();
    int running = 0;
    for (const auto& info : Frequency_Distance) {
        running += info.percent.empty() ? 0 : info.percent.front();
        NPC_Percent_Range.npc_id.push_back(info.id);
        NPC_Percent_Range.percent.push_back(running);
    }
    return NPC_Pick(NPC_Percent_Range, Rng(engine()).Range(0, 100));
}

// Picks the first sum that reaches r. With sums 50, 80, 100, an r of 50 gives the first kind, 51
// the second and 81 the third. A weight of 0 repeats the previous sum and is passed over, except
// in first place, where r 0 still picks it. An r above the last sum gives 0, which normally has no
// record and makes the caller draw again.
int SpawnManager::NPC_Pick(const Distance_Spawn_List& table, int r) {
    const auto& p = table.percent;
    for (std::size_t i = 0; i < p.size() && i < table.npc_id.size(); ++i) {
        if (p[i] >= r && (i == 0 || p[i - 1] < r)) return table.npc_id[i];
    }
    return 0;
}

void SpawnManager::NPC_Summon() {
    EnsureSetup();
    // Returning before BurstBookkeeping leaves the timer full, so the next step tries again.
    if (Alived_NPC >= ObjectsUnderGroup()) return;
    RiderView* rider = csCharCon.get();
    const bool running = rider != nullptr && rider->IsRun();
    int c = NPC_Check();
    summonDraws = 1;
    // Draws kinds until one can go out. A kind without a record, a dangerous one outside a run,
    // one at its limit or one with no hidden clone costs a draw, and kMaxDraws bounds the loop.
    for (int draws = 1;; ++draws) {
        summonDraws = draws;
        engine::Object* hidden = nullptr;
        NPCMove* hiddenMover = nullptr;
        for (std::size_t i = 0; i < NPC_Objs.size(); ++i) {
            engine::Object* o = NPC_Objs[i].get();
            if (o == nullptr || o->activeSelf()) continue;
            NPCMove* m = PoolMover(i, *o);
            if (m != nullptr && m->NPC_Info && m->NPC_Info->npc_id == c) {
                hidden = o;
                hiddenMover = m;
                break;
            }
        }
        NPC* count = CountRecord(c);
        if (count != nullptr && !(count->isDanger && !running)) {
            // limitCountCheck outlives the call and lists kinds found at their limit. Drawing a
            // listed kind again while at least five are listed ends the search early; a kind
            // leaves the list when it is drawn below its limit.
            if (count->current_count < count->limit_count) {
                std::erase(limitCountCheck, c);
                if (Check_indexs.empty()) break;
                if (hidden != nullptr) {
                    SendOut(*hidden, *hiddenMover, *count, false);
                    if (running) groupSummonCount += 1;
                    break;
                }
            } else if (std::find(limitCountCheck.begin(), limitCountCheck.end(), c) == limitCountCheck.end()) {
                limitCountCheck.push_back(c);
            } else if (limitCountCheck.size() > 4) {
                break;
            }
        }
        if (draws >= kMaxDraws) break;
        c = NPC_Check();
    }
    // Reached even when nobody went out, so a failed search still uses up a place in the burst.
    BurstBookkeeping();
}

// Caches the mover per pool position to spare GetComponent in the search loop. A hit needs both
// the same object address and a live handle, because a stage change fills the same positions with
// new objects.
NPCMove* SpawnManager::PoolMover(std::size_t index, engine::Object& npc) {
    if (poolMovers_.size() < NPC_Objs.size()) poolMovers_.resize(NPC_Objs.size());
    PoolMoverEntry& e = poolMovers_[index];
    NPCMove* m = e.object == &npc ? e.mover.get() : nullptr;
    if (m == nullptr) {
        // First look, another object in this place, or the mover gone: as GetComponent finds it.
        m = npc.GetComponent<NPCMove>();
        e = {&npc, m != nullptr ? m->handleAs<NPCMove>() : engine::Handle<NPCMove>()};
    }
    return m;
}

// Books the animal as out and starts its mover. Pattern and speed come from the animal's own
// record, while the count goes to the kind's shared one.
void SpawnManager::SendOut(engine::Object& npc, NPCMove& mover, NPC& count, bool isGroup) {
    Alived_NPC += 1;
    count.current_count += 1;
    RiderView* rider = csCharCon.get();
    engine::Object* cha = rider != nullptr ? rider->RiderObject().get() : nullptr;
    const NPC& own = mover.NPC_Info ? *mover.NPC_Info : count;
    const Move_Type pattern = own.pattern == Move_Type::Random_Select ? Move_Type::Straight : own.pattern;
    if (isGroup) {
        // A member gets no position here, as NPC_Group_Summon has already moved the whole group.
        // The early return also skips the coin draw and the tutorial check.
        npc.SetActive(true);
        npc.transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
        mover.Set_Move_Info(pattern, own.base_speed, cha, this, true, false);
        return;
    }
    // Placed before it is switched on, so it does not become active where it was last taken back.
    const glm::vec3 at = Set_Position();
    npc.transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    npc.transform().SetPosition(at);
    npc.SetActive(true);
    mover.Set_Move_Info(pattern, own.base_speed, cha, this, false, isMoveSpeedUpSpawn);
    if (!own.isDanger) {
        // Range gives 0 to 4, so on average one in five of these animals gets true.
        mover.SetCoinNPC(Rng(engine()).Range(0, 5) == 0);
        return;
    }
    if (rider == nullptr || rider->IsCallLionTuto()) return;
    const engine::Prefs* prefs = engine().TryService<engine::Prefs>();
    const int seen = prefs != nullptr ? prefs->GetInt("onTutoPrefs_Lion", 0) : 0;
    if (rider->IsRun() && seen == 0) rider->Tuto_LionEatOpen();
}

// Returns false before anything is sent out or counted, so FixedUpdate can fall back to a single
// animal.
bool SpawnManager::NPC_Group_Summon() {
    EnsureSetup();
    if (Alived_NPC >= ObjectsUnderGroup() || FreePointCount() < kGroupFreePoints) return false;
    engine::Object* point = Spawn_Point.get();
    if (point == nullptr) return false;
    // Groups that are back in the pool and whose members all fit under their kinds' limits.
    std::vector<engine::Object*> fits;
    for (const auto& h : NPC_Groups) {
        engine::Object* g = h.get();
        if (g == nullptr || g->activeSelf() || g->GetComponent<GroupController>() == nullptr) continue;
        std::vector<std::pair<int, int>> need;  // number, members of it
        bool ok = g->transform().childCount() > 0;
        for (int i = 0; i < g->transform().childCount() && ok; ++i) {
            const NPCMove* m = g->transform().GetChild(i)->object().GetComponent<NPCMove>();
            if (m == nullptr || !m->NPC_Info) {
                ok = false;
                break;
            }
            // Members are totalled per kind before the limit test. Two of a kind with 4 out and a
            // limit of 5 make 6 and rule the group out, though either alone would fit.
            auto it = std::find_if(need.begin(), need.end(), [&](const auto& p) { return p.first == m->NPC_Info->npc_id; });
            if (it == need.end()) {
                need.emplace_back(m->NPC_Info->npc_id, 1);
            } else {
                it->second += 1;
            }
        }
        for (const auto& [number, members] : need) {
            const NPC* count = CountRecord(number);
            ok = ok && count != nullptr && count->current_count + members <= count->limit_count;
        }
        if (ok) fits.push_back(g);
    }
    if (fits.empty()) return false;
    engine::Object& group = *fits[static_cast<std::size_t>(Rng(engine()).Range(0, static_cast<int>(fits.size())))];
    group.transform().SetPosition(point->transform().position());
    group.transform().SetRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    group.GetComponent<GroupController>()->Group_On();
    group.SetActive(true);
    for (int i = 0; i < group.transform().childCount(); ++i) {
        engine::Object& member = group.transform().GetChild(i)->object();
        NPCMove* mover = member.GetComponent<NPCMove>();
        SendOut(member, *mover, *CountRecord(mover->NPC_Info->npc_id), true);
    }
    groupSummonCount = 0;
    BurstBookkeeping();
    return true;
}

// Decides when the next summon comes. With oneSpawnCount 2, the first summon leaves the timer
// full, so the next physics step summons again; the second clears it and a whole cycle passes.
// Fewer than two free points end the burst at once.
void SpawnManager::BurstBookkeeping() {
    tempCount += 1;
    if (FreePointCount() < 2) {
        tempCount = 0;
        Regen_Time = 0.0f;
    } else if (tempCount < oneSpawnCount) {
        Regen_Time = Regen_Cycle;
    } else {
        tempCount = 0;
        Regen_Time = 0.0f;
    }
}

// Redraws up to 50 times for a point that AcceptsPoint allows after the last one, then keeps
// whatever was drawn last, so the loop ends even when nothing fits. The point stays in the free
// list until Off_Points takes it out. Without a usable check point the spawn point's own position
// serves, or the origin if that is gone too.
glm::vec3 SpawnManager::Set_Position() {
    engine::Object* point = Spawn_Point.get();
    if (Check_indexs.empty()) return point != nullptr ? point->transform().position() : glm::vec3(0.0f);
    auto& rng = Rng(engine());
    const int n = static_cast<int>(Check_indexs.size());
    int a = Check_indexs[static_cast<std::size_t>(rng.Range(0, n))];
    for (int i = 0; i < 50; ++i) {
        if (AcceptsPoint(a, Last_Summmon_Position)) break;
        a = Check_indexs[static_cast<std::size_t>(rng.Range(0, n))];
    }
    Last_Summmon_Position = a;
    if (a >= 0 && a < static_cast<int>(Ranges.size())) Ranges[static_cast<std::size_t>(a)] += 1;
    engine::Object* cp = a >= 0 && a < static_cast<int>(Check_Points.size()) ? Check_Points[static_cast<std::size_t>(a)].get()
                                                                            : nullptr;
    if (cp != nullptr) return cp->transform().position();
    return point != nullptr ? point->transform().position() : glm::vec3(0.0f);
}

// ---------------------------------------------------------------------------------------- returns

void SpawnManager::NPC_Remove(engine::Object& npc) {
    // Guards the tallies: an animal taken back twice would otherwise be subtracted twice.
    if (!npc.activeSelf()) return;
    Alived_NPC -= 1;
    NPCMove* mover = npc.GetComponent<NPCMove>();
    if (mover != nullptr && mover->NPC_Info) {
        if (NPC* count = CountRecord(mover->NPC_Info->npc_id)) count->current_count -= 1;
    }
    npc.SetActive(false);
    if (mover != nullptr && mover->NPC_Info && mover->NPC_Info->isGroup) {
        if (GroupController* gc = mover->Gc.get()) gc->Group_Off();
        mover->isLoctype = 0;
    }
}

// ------------------------------------------------------------------------------------ check points

void SpawnManager::Off_Points(engine::Transform& point) {
    // Matches the numbers given in EnsureSetup as long as SpawnPoint's children keep their order.
    // Erasing a number that is not listed does nothing.
    const int index = point.GetSiblingIndex();
    std::erase(Check_indexs, index);
}

void SpawnManager::On_Points(engine::Transform& point) {
    const int index = point.GetSiblingIndex();
    if (index < 0 || index >= static_cast<int>(Check_Points.size())) return;
    // A number listed twice would double that point's chance in Set_Position.
    if (std::find(Check_indexs.begin(), Check_indexs.end(), index) == Check_indexs.end()) Check_indexs.push_back(index);
}

void SpawnManager::FreeAllPoints() {
    Check_indexs.clear();
    for (std::size_t i = 0; i < Check_Points.size(); ++i) {
        Check_indexs.push_back(static_cast<int>(i));
        if (engine::Object* p = Check_Points[i].get()) {
            if (Stuck_Check* s = p->GetComponent<Stuck_Check>()) s->Restart();
        }
    }
}

bool SpawnManager::CallMethod(std::string_view name) {
    static const engine::MethodTable<SpawnManager> table{
        {"NPC_InitSetting", &SpawnManager::NPC_InitSetting},
        {"NPC_ThemeChange", &SpawnManager::NPC_ThemeChange},
        {"NPC_Reset", &SpawnManager::NPC_Reset},
        {"Spawn_Cycle_Init_Wait", &SpawnManager::Spawn_Cycle_Init_Wait},
        {"Spawn_Cycle_Init_Ingame", &SpawnManager::Spawn_Cycle_Init_Ingame},
        {"Spawn_Cycle_SpeedUp", &SpawnManager::Spawn_Cycle_SpeedUp},
        {"Spawn_Cycle_Fever_Start", &SpawnManager::Spawn_Cycle_Fever_Start},
        {"Spawn_Cycle_Fever_End", &SpawnManager::Spawn_Cycle_Fever_End},
        {"Spawn_Cycle_GameOver", &SpawnManager::Spawn_Cycle_GameOver},
        {"AfterDeath_MoveSpeedUp", &SpawnManager::AfterDeath_MoveSpeedUp},
        {"AfterDeath_MoveSpeedDown", &SpawnManager::AfterDeath_MoveSpeedDown},
    };
    // Names that are not in the table go on to Behaviour.
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
