#pragma once
// A stand-in for the rider controller, enough for the world: it sits on "CharacterGroup", carries the
// rider's object forward while a run is on, keeps "SpawnPoint" 35 units ahead of the rider while
// running and 15 behind it otherwise, answers the spawner's start-spread report the way the rider
// controller does (0.1 s later the start is ready and the waiting spawn cycle begins) and records the
// calls it gets. Header only, so that the benchmark can use it too.
#include <string_view>

#include "engine/core/Engine.h"
#include "game/world/RiderView.h"
#include "game/world/SpawnManager.h"
#include "game/world/mapCycle.h"

namespace game::world_test {

class StandInRider : public engine::Cloneable<StandInRider, engine::Behaviour>, public RiderView {
public:
    float speed = 0.45f;   // forward movement per physics step while running
    int speedLevel = 0;    // GameManager.Increased_speed_level
    bool carrySpawnPoint = true;
    int initFinished = 0;
    int lionTutorials = 0;

    // The run state the world reads.
    bool isGameStart = false;
    bool isRun = false;
    bool isGameOver = false;
    bool isInvin = false;
    bool isCollEagle = false;
    bool isCallLionTuto = false;
    bool isSpawnBirdLand = false;
    glm::vec3 deathPos{0.0f};
    engine::Handle<engine::Object> character;

    bool IsGameStart() const override { return isGameStart; }
    bool IsRun() const override { return isRun; }
    bool IsInvin() const override { return isInvin; }
    bool IsCollEagle() const override { return isCollEagle; }
    bool IsCallLionTuto() const override { return isCallLionTuto; }
    glm::vec3 DeathPos() const override { return deathPos; }
    engine::Handle<engine::Object> RiderObject() const override { return character; }
    void SetSpawnBirdLand(bool mayCome) override { isSpawnBirdLand = mayCome; }

    int Increased_speed_level() const override { return speedLevel; }
    void After_NPC_InitFinish() override {
        ++initFinished;
        Invoke("NPCStartDelay", 0.1);
    }
    void Tuto_LionEatOpen() override {
        ++lionTutorials;
        isCallLionTuto = true;
    }

    void NPCStartDelay() {
        isGameStart = true;
        if (SpawnManager* s = Spawner()) s->Spawn_Cycle_Init_Wait();
    }

    // Theme change as the rider controller does it: the strip, then the animals.
    void Map_Change(int theme, const std::string& stageText) {
        if (mapCycle* m = Map()) m->Map_Change(theme);
        if (SpawnManager* s = Spawner()) {
            s->Stage_Info = stageText;
            if (!themed_) {
                s->NPC_InitSetting();
            } else {
                s->NPC_ThemeChange();
            }
        }
        themed_ = true;
    }
    void StartRun() {
        isRun = true;
        if (SpawnManager* s = Spawner()) s->Spawn_Cycle_Init_Ingame();
        if (mapCycle* m = Map()) m->GameStart_Map();
    }

    engine::Object* Character() const { return character.get(); }
    float Z() const { return character ? character->transform().position().z : 0.0f; }
    void SetZ(float z) {
        if (engine::Object* c = character.get()) {
            glm::vec3 p = c->transform().position();
            p.z = z;
            c->transform().SetPosition(p);
        }
    }

    void FixedUpdate() override {
        engine::Object* c = character.get();
        if (c == nullptr) return;
        const bool running = isRun && !isGameOver;
        if (running) {
            c->transform().Translate(glm::vec3(0.0f, 0.0f, speed * static_cast<float>(engine().time().timeScale)), false);
        }
        if (!carrySpawnPoint) return;
        if (!spawnPoint_) {
            if (engine::Object* p = engine().Find("SpawnPoint")) spawnPoint_ = p->handle();
        }
        if (engine::Object* point = spawnPoint_.get()) {
            const float z = c->transform().position().z;
            point->transform().SetPosition(glm::vec3(0.0f, 0.2f, running ? z + 35.0f : z - 15.0f));
        }
    }

    bool CallMethod(std::string_view name) override {
        static const engine::MethodTable<StandInRider> table{{"NPCStartDelay", &StandInRider::NPCStartDelay}};
        return table.Call(*this, name) || Behaviour::CallMethod(name);
    }

private:
    SpawnManager* Spawner() const {
        engine::Object* o = object().engine().Find("SpawnManager");
        return o != nullptr ? o->GetComponent<SpawnManager>() : nullptr;
    }
    mapCycle* Map() const {
        engine::Object* o = object().engine().Find("Land");
        return o != nullptr ? o->GetComponent<mapCycle>() : nullptr;
    }
    bool themed_ = false;
    engine::Handle<engine::Object> spawnPoint_;
};

// Builds "CharacterGroup" with the stand-in and the rider's object "Character" at z 0.
inline StandInRider* BuildStandInRider(engine::Scene& scene) {
    engine::Object* group = scene.CreateObject("CharacterGroup");
    engine::Object* character = group->CreateChild("Character");
    character->SetTag("Player");
    StandInRider* rider = group->AddComponent<StandInRider>();
    rider->character = character->handle();
    return rider;
}

}  // namespace game::world_test
