/*
 * Assembles the rider's objects in a fixed order: tuning first, then reactions for the world's
 * content, then the character with its probes and looks, then the separate scene objects, and last
 * the controller that is given handles to them. The probes take their sizes from the tuning while
 * they are built, so the tuning has to be settled before the first one. DumpRider works the other
 * way round, finding the finished rider by name and copying its state into JSON.
 */
#include "game/rider/RiderScene.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <nlohmann/json.hpp>

#include <functional>

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Resources.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/TouchArea.h"
#include "game/data/Config.h"
#include "game/data/RunTuning.h"
#include "game/rider/ChaLocCircleArrow.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "game/rider/Check_Dnpc.h"
#include "game/rider/CircleNPCCheck.h"
#include "game/rider/FailCollider.h"
#include "game/rider/FeverCollider.h"
#include "game/rider/JumpCalculator.h"
#include "game/rider/RiderTemplates.h"
#include "game/rider/RiderTuning.h"
#include "game/rider/SuccessCollider.h"
#include "game/rider/TerrainFollow.h"
#include "game/rider/WindEffect.h"
#include "game/world/AnimationController.h"
#include "game/world/ShapeLook.h"
#include "game/world/WorldContent.h"
#include "game/world/WorldScene.h"
#include "game/world/hazards/Hazards.h"
#include "game/world/hazards/ParticleEffect.h"
#include "game/world/hazards/ParticleTime.h"

namespace game {

namespace {

// The probe's centre is relative to the object that gets the box, so a probe on a child of the
// character moves along with it.
engine::BoxCollider* Box(engine::Object& o, const RiderProbe& p) {
    return o.AddComponent<engine::BoxCollider>(p.size, p.center);
}

// Builds an effect that starts switched off, so it stays hidden until its owner activates it. With
// loop set it keeps playing, as for fever; without it, it is a single burst, as for a landing.
engine::Object* Effect(engine::Object& parent, const char* name, const glm::vec4& colour, bool loop) {
    engine::Object* o = parent.CreateChild(name);
    auto* fx = o->AddComponent<ParticleEffect>();
    fx->loop = loop;
    o->AddComponent<ParticleTime>();
    o->AddComponent<ShapeLook>("burst", glm::vec3(1.5f, 1.5f, 1.5f), colour);
    o->SetActive(false);
    return o;
}

void AttachWindZones(engine::Object& o) {
    // An object that already has a WindEffect is left alone, so walking over the same tree twice
    // adds no second one.
    if (o.CompareTag("WindEffect") && o.GetComponent<WindEffect>() == nullptr) o.AddComponent<WindEffect>();
    // The walk goes on below a tagged object too, so nested zones are also found.
    for (const auto& child : o.children()) AttachWindZones(*child);
}

}  // namespace

engine::Object* BuildPlayRider(engine::Scene& scene) {
    engine::Engine& e = scene.engine();

    // Tuning: the house values, then the packaged file over them.
    Config& config = Config::ins();
    // These values remain in force if the packaged file is absent, since the result of the next
    // call is not checked here.
    config.ApplySceneDefaults();
    ApplyPackagedTuning(e, config);
    // A reference to the engine's own set, taken after the file has been applied; the probe boxes
    // below read their sizes from it.
    const RunTuning& tuning = RunTuning::Of(e);

    // ---- the world's content (built before) gets its reactions ----
    AttachHazardBehaviours(scene);
    // Runs before any rider object is created, so only the roots already in the scene are walked.
    for (const auto& root : scene.roots()) AttachWindZones(*root);

    // ---- the rider ----
    engine::Object* group = scene.CreateObject(CharacterController::kObjectName);
    engine::Object* character = group->CreateChild("character");
    character->SetTag("Player");
    // The character stands 1 unit above its group, and the probes and guides below are placed
    // relative to that height.
    character->transform().SetLocalPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    Box(*character, tuning.PROBE_BODY);

    // Each probe is a child object of its own with its own component, which keeps its contacts
    // apart from those of the body box.
    engine::Object* landing = character->CreateChild(SuccessCollider::kObjectName);
    landing->AddComponent<SuccessCollider>();
    Box(*landing, tuning.PROBE_LANDING);

    engine::Object* crash = character->CreateChild(FailCollider::kObjectName);
    crash->SetTag("Player_Fail");
    crash->AddComponent<FailCollider>();
    Box(*crash, tuning.PROBE_CRASH);

    engine::Object* fever = character->CreateChild(FeverCollider::kObjectName);
    fever->AddComponent<FeverCollider>();
    Box(*fever, tuning.PROBE_FEVER);

    engine::Object* circle = character->CreateChild(CircleNPCCheck::kObjectName);
    circle->AddComponent<CircleNPCCheck>();
    circle->AddComponent<engine::SphereCollider>(tuning.PROBE_GLIDE_TARGET.radius, tuning.PROBE_GLIDE_TARGET.center);

    engine::Object* passing = character->CreateChild(Check_Dnpc::kObjectName);
    passing->AddComponent<Check_Dnpc>();
    Box(*passing, tuning.PROBE_PASSING);

    engine::Object* record = character->CreateChild(kNewRecordProbeName);
    Box(*record, tuning.PROBE_RECORD);
    // The record probe starts switched off; the controller gets its handle below so that it can be
    // switched on later.
    record->SetActive(false);

    engine::Object* shadow = character->CreateChild("BlobShadowProjector");
    shadow->AddComponent<ShapeLook>("shadow", glm::vec3(1.0f, 0.02f, 1.0f), glm::vec4(0.0f, 0.0f, 0.0f, 0.4f));

    engine::Object* guide = character->CreateChild("Character_Loc");
    guide->AddComponent<ShapeLook>("ring", glm::vec3(1.4f, 0.02f, 1.4f), glm::vec4(1.0f, 1.0f, 1.0f, 0.6f));
    // The two arrows differ only in name here; they are children of the ring, so hiding the ring
    // hides them as well.
    for (int i = 0; i < 2; ++i) {
        engine::Object* arrow = guide->CreateChild(i == 0 ? "Arrow_L" : "Arrow_R");
        arrow->AddComponent<ChaLocCircleArrow>();
    }
    engine::Object* guideDouble = character->CreateChild("Character_Loc_Double");
    guideDouble->AddComponent<ShapeLook>("ring", glm::vec3(1.8f, 0.02f, 1.8f), glm::vec4(0.6f, 0.9f, 1.0f, 0.5f));

    engine::Object* perfect = character->CreateChild("perfectIcon");
    perfect->transform().SetLocalPosition(glm::vec3(0.0f, 2.4f, 0.0f));
    perfect->AddComponent<ShapeLook>("star", glm::vec3(0.8f, 0.8f, 0.1f), glm::vec4(1.0f, 0.9f, 0.2f, 1.0f));
    perfect->SetActive(false);

    engine::Object* feverFx = Effect(*character, "feverEffect", glm::vec4(1.0f, 0.4f, 0.1f, 0.7f), true);
    engine::Object* landingFx = Effect(*character, "landingEffect_old", glm::vec4(1.0f, 1.0f, 1.0f, 0.7f), false);

    engine::Object* springGroup = scene.CreateObject("SpringGroup");
    engine::Object* springCollider = springGroup->CreateChild("Collider");
    // Keeps the start spread of animals off the spring the rider stands on.
    springCollider->SetTag("GoldSpring");
    // The box is 1 high and centred at 0.5, so it reaches from the group's origin up to 1 and
    // covers 1.5 units to each side.
    springCollider->AddComponent<engine::BoxCollider>(glm::vec3(3.0f, 1.0f, 3.0f), glm::vec3(0.0f, 0.5f, 0.0f));
    engine::Object* spring = springGroup->CreateChild("spring");
    spring->AddComponent<AnimationController>();
    spring->AddComponent<ShapeLook>("spring", glm::vec3(1.6f, 0.6f, 1.6f), glm::vec4(0.95f, 0.75f, 0.15f, 1.0f));

    engine::Object* line = scene.CreateObject("TopScoreLine");
    line->SetTag("newRecord");
    line->SetLayer(kLayerRiderOnly);
    // The box is wide and tall but thin: 40 across, 0.6 deep, and from -1 to 7 in height around
    // the line's origin, so a rider high in a jump can still meet it.
    line->AddComponent<engine::BoxCollider>(glm::vec3(40.0f, 8.0f, 0.6f), glm::vec3(0.0f, 3.0f, 0.0f));
    line->AddComponent<ShapeLook>("line", glm::vec3(36.0f, 0.05f, 0.4f), glm::vec4(1.0f, 0.8f, 0.0f, 1.0f));
    // The line stays hidden, and its collider with it, until it is switched on through the handle
    // given to the controller.
    line->SetActive(false);

    // ---- the touch controller, the landing marker, the camera, the ground ----
    engine::Object* touch = scene.CreateObject(CharacterMove::kObjectName);
    touch->SetLayer(engine::ui::kUiLayer);
    touch->AddComponent<engine::ui::TouchArea>();
    touch->AddComponent<CharacterMove>();

    // The calculator is created before its marker, which is why JumpCalculator repeats its lookup
    // in Start.
    scene.CreateObject(JumpCalculator::kObjectName)->AddComponent<JumpCalculator>();

    engine::Object* marker = scene.CreateObject("Jump_Loc");
    marker->SetTag("Jump_Loc");
    // The marker is left active here, and JumpCalculator hides it in Start once it has found it by
    // this name.
    marker->AddComponent<engine::BoxCollider>(glm::vec3(3.0f, 0.3f, 3.0f));
    marker->AddComponent<ShapeLook>("marker", glm::vec3(1.6f, 0.05f, 1.6f), glm::vec4(1.0f, 0.3f, 0.3f, 0.8f));

    engine::Object* camTarget = scene.CreateObject("CameraTarget");
    camTarget->transform().SetLocalPosition(glm::vec3(0.0f, 0.0f, 3.0f));
    // The camera is a child of the target, so moving the target moves the view. With the target at
    // z 3 and the offset of -10, the camera starts at z -7 and height 9.
    engine::Object* camera = camTarget->CreateChild("Main Camera");
    // Close behind and above the rider, looking down the strip: the rider and the animal under it
    // fill the lower third, the herd ahead the middle. Only the picture depends on it.
    camera->transform().SetLocalPosition(glm::vec3(0.0f, 9.0f, -10.0f));
    // Tilted down by 32 degrees from a height of 9, the centre of the view meets the ground about
    // 14.4 units ahead, near z 7.4 at the start.
    camera->transform().SetLocalEulerAngles(glm::vec3(32.0f, 0.0f, 0.0f));
    camera->AddComponent<engine::render::Camera>()->fieldOfView = 56.0f;

    engine::Object* ground = scene.CreateObject("TerrainCollider");
    ground->SetTag("Terrain");
    ground->SetLayer(kLayerRiderOnly);
    Box(*ground, tuning.PROBE_GROUND);
    // The ground gets the character itself as its target, not the group, because it is the
    // character's transform that carries the jump.
    ground->AddComponent<TerrainFollow>()->target = character->handle();

    // A bare object without a collider of its own here; its handle goes to the touch controller at
    // the end.
    engine::Object* sideWall = scene.CreateObject("SideWallCollider");

    BuildEagle(scene)->SetLayerRecursively(kLayerRiderOnly);

    // ---- the controller's scene values ----
    auto* rider = group->AddComponent<CharacterController>();
    rider->characterGroup = group->handle();
    rider->character = character->handle();
    // The component can be used without a null check because Effect adds a ParticleEffect to each
    // object it makes.
    rider->landingEffect_old = landingFx->GetComponent<ParticleEffect>()->handleAs<ParticleEffect>();
    rider->collisionEffect = RiderTemplates::Of(e).CollisionEffect();
    rider->feverEffect = feverFx->handle();
    rider->perfectIcon = perfect->handle();
    rider->topScoreLine = line->handle();
    rider->charNewRecordCheckColl = record->handle();
    // "Land" belongs to the world's content; in a scene without it the handle stays empty.
    if (engine::Object* land = scene.FindRoot("Land")) rider->goldSpringGroup = land->handle();
    if (const auto* resources = e.TryService<engine::Resources>()) {
        // Themes are numbered from 1 and the array from 0, so stage 1 fills slot 0 and stage 4
        // fills slot 3. A stage whose text cannot be loaded leaves its slot as it was.
        for (int t = 1; t <= 4; ++t) {
            if (auto text = resources->LoadText(StagePath(t))) rider->Theme_NPC[static_cast<std::size_t>(t - 1)] = *text;
        }
    }
    touch->GetComponent<CharacterMove>()->sideWallCollider = sideWall->handle();
    return group;
}

// Reads the state without changing it. A missing group and a group without a controller give the
// same JSON null, so a caller has one case to test.
nlohmann::json DumpRider(engine::Engine& engine) {
    engine::Object* group = engine.Find(CharacterController::kObjectName);
    const CharacterController* r = group != nullptr ? group->GetComponent<CharacterController>() : nullptr;
    if (r == nullptr) return nullptr;
    const engine::Transform* t = r->charTrans();
    // Without a character transform x and z are reported as 0, while y comes from the controller's
    // own field and not from the transform.
    const glm::vec3 p = t != nullptr ? t->position() : glm::vec3(0.0f);
    return nlohmann::json{
        {"isRun", r->isRun},
        {"isGameOver", r->isGameOver},
        {"isOver", r->isOver},
        {"isFeverOn", r->isFeverOn},
        {"isFeverReady", r->isFeverReady.get()},
        {"isContinueReady", r->isContinueReady.get()},
        {"isGameStart", r->isGameStart},
        {"isGameStartReady", r->isGameStartReady.get()},
        {"isInvin", r->isInvin},
        {"isUseContinue", r->isUseContinue.get()},
        {"moveDistance", r->moveDistance.get()},
        {"totalJumpCount", r->totalJumpCount.get()},
        {"perfectJumpCount", r->perfectJumpCount},
        {"feverCount", r->feverCount},
        {"getCoinCount", r->getCoinCount.get()},
        {"moveSpeed_forward", r->moveSpeed_forward.get()},
        {"speedUpCount", r->speedUpCount.get()},
        {"direction", r->direction.get()},
        {"currThemeID", r->currThemeID.get()},
        {"currCharacterID", r->currCharacterID.get()},
        {"currTailID", r->currTailID.get()},
        {"deathCause", r->lastDeathCause},
        {"y", r->y.get()},
        {"x", p.x},
        {"z", p.z},
    };
}

}  // namespace game
