/*
 * Turns the animal and group descriptions of the world content into template objects that the
 * spawner later clones by name. Build registers the set as an engine service, makes the pool
 * container, then the animals, then the groups. The groups come last because their members are
 * cloned from animal templates already in the set. The layout under an animal is a contract with
 * NPCMove, which expects the body as child 0 and other parts under fixed names.
 */
#include "game/world/NPCTemplates.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <memory>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/world/AnimationController.h"
#include "game/world/GroupController.h"
#include "game/world/NPCMove.h"
#include "game/world/NPC_Detect.h"
#include "game/world/ShapeLook.h"
#include "game/world/Wall_Detect.h"
#include "game/world/WorldContent.h"
#include "game/world/WorldScene.h"

namespace game {

namespace {

// Scales byte channels to the 0 to 1 range that ShapeLook stores: 51 becomes 0.2.
glm::vec4 ToVec4(const Rgba& c) {
    return {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f,
            static_cast<float>(c.a) / 255.0f};
}

}  // namespace

const NPCTemplates* NPCTemplates::Find(engine::Engine& engine) { return engine.TryService<NPCTemplates>(); }

NPCTemplates& NPCTemplates::Build(engine::Engine& engine, const WorldContentSet& content) {
    // A second call ignores the content passed in, so new content does not change the templates of
    // an engine that already has a set.
    if (NPCTemplates* existing = engine.TryService<NPCTemplates>()) return *existing;
    NPCTemplates& set = engine.AddService(std::make_unique<NPCTemplates>());
    // The key and the object's own name differ: Load finds it as NPCGroupObj, while the object is
    // called NPCGroup.
    set.templates_[kGroupContainerName] = engine.CreateTemplate("NPCGroup");
    for (const AnimalLook& look : content.animals) {
        set.templates_["NPC_" + std::to_string(look.number)] = BuildAnimal(engine, look);
    }
    // Groups share the animals' key form, so a group with an animal's number would replace that
    // animal in the map.
    for (const GroupTemplateDef& g : content.groups) {
        set.templates_["NPC_" + std::to_string(g.number)] = BuildGroup(engine, g, set);
    }
    return set;
}

const engine::Object* NPCTemplates::Load(std::string_view name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second;
}

engine::Object* NPCTemplates::BuildAnimal(engine::Engine& engine, const AnimalLook& a) {
    engine::Object* root = engine.CreateTemplate("NPC_" + std::to_string(a.number));
    root->SetTag("NPC");
    root->SetLayer(kLayerAnimal);
    const glm::vec3 size(a.w, a.h, a.l);
    root->AddComponent<NPCMove>();
    // Raising the centre by half the height puts the origin at the animal's feet: a height of 2
    // spans y 0 to 2.
    root->AddComponent<engine::BoxCollider>(size, glm::vec3(0.0f, a.h * 0.5f, 0.0f));

    // Child 0: the body.
    engine::Object* body = root->CreateChild("Body");
    body->AddComponent<AnimationController>();
    body->AddComponent<ShapeLook>(a.shape, size, ToVec4(a.body), ToVec4(a.accent))->model =
        "npc_" + std::to_string(a.number);

    engine::Object* ride = root->CreateChild(NPCMove::kRidePosName);
    ride->transform().SetLocalPosition(glm::vec3(0.0f, a.ride, 0.0f));

    // The neighbour sensor: a little wider than the body, from just behind it to `sensorAhead` beyond it.
    engine::Object* sensor = root->CreateChild("NPC_Detect");
    sensor->SetTag("NPC_Detect");
    sensor->SetLayer(kLayerAnimalSensor);
    sensor->AddComponent<NPC_Detect>();
    // Reaches from 1 behind the body to sensorAhead past its front. With a.l 2 and sensorAhead 3
    // the length is 6 and the centre z 1, which covers z -2 to 4 around a body at -1 to 1.
    const float sensorLength = a.l + 1.0f + a.sensorAhead;
    sensor->AddComponent<engine::BoxCollider>(glm::vec3(a.w + 1.0f, a.h, sensorLength),
                                              glm::vec3(0.0f, a.h * 0.5f, (a.sensorAhead - 1.0f) * 0.5f));

    // The wall sensor: from just ahead of the nose to `wallSensorAhead` ahead.
    engine::Object* walls = root->CreateChild("Wall_Detect");
    walls->SetLayer(kLayerWallSensor);
    walls->AddComponent<Wall_Detect>();
    // The gap of 0.05 keeps this box clear of the body: a.l 2 and wallSensorAhead 4 give z 1.05 to
    // 5.05.
    walls->AddComponent<engine::BoxCollider>(glm::vec3(a.w + 0.5f, a.h, a.wallSensorAhead),
                                             glm::vec3(0.0f, a.h * 0.5f, a.l * 0.5f + 0.05f + a.wallSensorAhead * 0.5f));

    engine::Object* jump = root->CreateChild(NPCMove::kJumpEffectName);
    jump->transform().SetLocalPosition(glm::vec3(0.0f, a.ride, 0.0f));
    jump->AddComponent<ShapeLook>("ring", glm::vec3(a.w + 1.0f, 0.2f, a.w + 1.0f), glm::vec4(1.0f, 1.0f, 0.8f, 0.8f));
    jump->SetActive(false);

    engine::Object* coin = root->CreateChild(NPCMove::kCoinName);
    coin->transform().SetLocalPosition(glm::vec3(0.0f, a.ride + 1.2f, 0.0f));
    coin->AddComponent<ShapeLook>("coin", glm::vec3(0.8f, 0.8f, 0.15f), glm::vec4(1.0f, 0.84f, 0.0f, 1.0f));
    coin->SetActive(false);

    engine::Object* mark = root->CreateChild(NPCMove::kDangerMarkName);
    mark->transform().SetLocalPosition(glm::vec3(0.0f, a.ride + 1.6f, 0.0f));
    mark->AddComponent<ShapeLook>("mark", glm::vec3(0.5f, 1.0f, 0.1f), glm::vec4(0.95f, 0.1f, 0.1f, 1.0f));
    mark->SetActive(false);
    return root;
}

engine::Object* NPCTemplates::BuildGroup(engine::Engine& engine, const GroupTemplateDef& g, const NPCTemplates& animals) {
    engine::Object* root = engine.CreateTemplate("NPC_" + std::to_string(g.number));
    root->AddComponent<GroupController>();
    // Content order is kept because NPC_Create later matches child i with member i of the stage's
    // group.
    for (const GroupMemberLook& m : g.members) {
        const engine::Object* tmpl = animals.Load("NPC_" + std::to_string(m.number));
        if (tmpl == nullptr) {
            engine.log().Error("Group template " + std::to_string(g.number) + ": no animal template NPC_" +
                               std::to_string(m.number));
            continue;
        }
        engine::Object* member = engine.Instantiate(*tmpl, root);
        member->transform().SetLocalPosition(glm::vec3(m.x, 0.0f, m.z));
    }
    return root;
}

}  // namespace game
