/*
 * Equips already built objects with their hazard behaviours, chosen by tag, name or an existing
 * SpawnBush, and builds the eagle from nothing. Visit walks the tree depth first and hands each
 * match to an Attach function, which adds the components and children that the behaviour looks up
 * later. Existing components are checked for first, so walking the same tree again does not double
 * them.
 */
#include "game/world/hazards/Hazards.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <vector>

#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "game/data/RunTuning.h"
#include "game/world/AnimationController.h"
#include "game/world/ShapeLook.h"
#include "game/world/hazards/Air_Obs_Warning.h"
#include "game/world/hazards/Air_Obstacle.h"
#include "game/world/hazards/BushLion.h"
#include "game/world/hazards/Coin_Rotate.h"
#include "game/world/hazards/FixedSpring.h"
#include "game/world/hazards/SpawnBush.h"

namespace game {

namespace {

void AttachSpring(engine::Object& o) {
    if (o.GetComponent<FixedSpring>() == nullptr) o.AddComponent<FixedSpring>();
    // FixedSpring looks for its animator on child 0 itself, not deeper, so that child must exist
    // and carry one.
    if (o.transform().childCount() == 0) {
        engine::Object* top = o.CreateChild("SpringTop");
        top->AddComponent<AnimationController>();
    } else {
        engine::Object& first = o.transform().GetChild(0)->object();
        if (first.GetComponent<AnimationController>() == nullptr) first.AddComponent<AnimationController>();
    }
}

void AttachCoin(engine::Object& o) {
    if (o.GetComponent<Coin_Rotate>() == nullptr) o.AddComponent<Coin_Rotate>();
    // The refill sits on the direct parent, which several coins may share, hence the check. A coin
    // without a parent gets none.
    if (engine::Object* parent = o.parent()) {
        if (parent->GetComponent<CoinRefill>() == nullptr) parent->AddComponent<CoinRefill>();
    }
}

void AttachLion(engine::Object& bush) {
    if (bush.GetComponent<BushLion>() != nullptr) return;
    // Child 0 is the bush's look; child 1 the lion hiding in it.
    while (bush.transform().childCount() < 1) bush.CreateChild("BushBody");
    // BushLion takes child 1 as the lion, so the loop above must fill place 0 before the lion is
    // created. A second child that is already there is kept as it is and gets no components here.
    if (bush.transform().childCount() < 2) {
        engine::Object* lion = bush.CreateChild("Lion");
        lion->transform().SetLocalPosition(glm::vec3(0.0f, 0.2f, 0.0f));
        lion->AddComponent<AnimationController>();
        lion->AddComponent<ShapeLook>("lion", glm::vec3(1.2f, 1.2f, 2.0f), glm::vec4(0.85f, 0.65f, 0.25f, 1.0f));
    }
    // Added last because its Awake looks up the lion and its animator among the children.
    bush.AddComponent<BushLion>();
}

void AttachBushStrip(engine::Object& strip) {
    SpawnBush* spawn = strip.GetComponent<SpawnBush>();
    // One filled row is enough to count as listed; the lists are then kept as they are, and empty
    // rows stay empty.
    const bool listed = spawn != nullptr &&
                        !(spawn->bushFloor_1.empty() && spawn->bushFloor_2.empty() && spawn->bushFloor_3.empty());
    if (spawn == nullptr) spawn = strip.AddComponent<SpawnBush>();
    if (!listed) {
        std::vector<engine::Handle<engine::Object>>* rows[3] = {&spawn->bushFloor_1, &spawn->bushFloor_2,
                                                                &spawn->bushFloor_3};
        // Children 0 to 2 become the three rows and their children the bushes. A strip with two
        // children fills bushFloor_1 and bushFloor_2 and leaves the third empty; a fourth child is
        // ignored.
        const int n = std::min(3, strip.transform().childCount());
        for (int r = 0; r < n; ++r) {
            engine::Transform* row = strip.transform().GetChild(r);
            for (int i = 0; i < row->childCount(); ++i) rows[r]->push_back(row->GetChild(i)->object().handle());
        }
    }
    for (auto* row : {&spawn->bushFloor_1, &spawn->bushFloor_2, &spawn->bushFloor_3}) {
        for (auto& bush : *row) {
            if (engine::Object* b = bush.get()) AttachLion(*b);
        }
    }
}

void Visit(engine::Object& o) {
    if (o.CompareTag("GoldSpring")) {
        AttachSpring(o);
    } else if (o.CompareTag("Coin")) {
        AttachCoin(o);
    }
    // AttachBushStrip deals with the whole strip, so the walk stops here: springs or coins tagged
    // below a strip are not equipped.
    if (o.name() == kBushStripName || o.GetComponent<SpawnBush>() != nullptr) {
        AttachBushStrip(o);
        return;
    }
    for (const auto& child : o.children()) Visit(*child);
}

}  // namespace

void AttachHazardBehaviours(engine::Object& root) { Visit(root); }

void AttachHazardBehaviours(engine::Scene& scene) {
    for (const auto& root : scene.roots()) Visit(*root);
}

// The eagle is left active here; Air_Obstacle::Start hides it until it is called.
engine::Object* BuildEagle(engine::Scene& scene) {
    engine::Object* eagle = scene.CreateObject(Air_Obstacle::kObjectName);
    eagle->SetTag("eagle");
    // This height holds only until the first Call_Eagle, which sets the whole position anew.
    eagle->transform().SetLocalPosition(glm::vec3(0.0f, RunTuning::Of(scene.engine()).EAGLE_HEIGHT, 0.0f));
    eagle->AddComponent<engine::BoxCollider>(glm::vec3(2.0f, 1.0f, 2.0f));
    eagle->AddComponent<ShapeLook>("eagle", glm::vec3(3.0f, 0.6f, 1.6f), glm::vec4(0.45f, 0.3f, 0.2f, 1.0f));
    auto* air = eagle->AddComponent<Air_Obstacle>();

    engine::Object* warning = eagle->CreateChild("Air_Obs_Warning");
    warning->transform().SetLocalPosition(glm::vec3(0.0f, 1.5f, 0.0f));
    warning->AddComponent<Air_Obs_Warning>();
    warning->AddComponent<ShapeLook>("warning", glm::vec3(1.0f, 1.0f, 0.1f), glm::vec4(1.0f, 0.2f, 0.1f, 1.0f));
    air->warningObj = warning->handle();

    engine::Object* coin = eagle->CreateChild("EagleCoin");
    coin->SetTag("Coin");
    coin->transform().SetLocalPosition(glm::vec3(0.0f, -1.2f, 0.0f));
    // With a box volume Coin_Rotate turns the coin's transform, not just its look.
    coin->AddComponent<engine::BoxCollider>(glm::vec3(0.8f, 0.8f, 0.8f));
    coin->AddComponent<Coin_Rotate>();
    coin->AddComponent<ShapeLook>("coin", glm::vec3(0.8f, 0.8f, 0.15f), glm::vec4(1.0f, 0.84f, 0.0f, 1.0f));
    air->coinObj = coin->handle();
    return eagle;
}

}  // namespace game
