/*
 * Builds each template in code the first time it is asked for and hands out the same object
 * afterwards, through one map shared by models, tails and the crash effect. The folder prefix in
 * the key keeps a model and a tail of the same name apart. The map holds plain pointers to objects
 * created through the engine, so the set must not be used after its engine is gone.
 */
#include "game/rider/RiderTemplates.h"

#include <glm/vec3.hpp>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "game/world/AnimationController.h"
#include "game/world/hazards/ParticleEffect.h"

namespace game {

namespace {

// A colour from the name, so that every model and effect looks its own.
engine::render::Color ColorOf(std::string_view name) {
    // One hash supplies all three channels, a byte each. A byte of 0 gives 0.35 and 255 gives
    // 0.95, so no colour is near black or fully bright. The hash may differ between standard
    // libraries, so exact colours must not be relied on.
    const std::size_t h = std::hash<std::string_view>{}(name);
    auto channel = [h](int shift) { return 0.35f + 0.6f * static_cast<float>((h >> shift) & 0xFF) / 255.0f; };
    return engine::render::Color(channel(0), channel(8), channel(16), 1.0f);
}

engine::render::MeshRenderer* AddBody(engine::Object& o, std::string_view name) {
    auto* mesh = o.AddComponent<engine::render::MeshRenderer>();
    mesh->kind = engine::render::PrimitiveKind::Capsule;
    mesh->meshName = std::string(name);
    mesh->material = "Cha_Default";
    // The baked model has its own colours and the colour multiplies them: white shows them as
    // they are (a stand-in capsule, without the models, is white too).
    mesh->color = engine::render::Color(1.0f, 1.0f, 1.0f, 1.0f);
    mesh->size = glm::vec3(0.7f, 1.3f, 0.7f);
    return mesh;
}

}  // namespace

// At the default of 6 degrees, 60 fixed steps make one full turn.
void TailRotate::FixedUpdate() { transform().Rotate(glm::vec3(0.0f, degreesPerStep, 0.0f)); }

RiderTemplates& RiderTemplates::Of(engine::Engine& engine) {
    if (RiderTemplates* set = engine.TryService<RiderTemplates>()) return *set;
    return engine.AddService(std::make_unique<RiderTemplates>(engine));
}

bool RiderTemplates::TailTurns(std::string_view modelName) {
    // Matches the full name exactly; a new turning tail has to be added here, since LoadTail asks
    // this function before it adds the rotation.
    return modelName == "tail_rainbow" || modelName == "tail_stars" || modelName == "tail_thunder" ||
           modelName == "tail_hearts";
}

const engine::Object* RiderTemplates::LoadModel(std::string_view modelName, int characterId) {
    const bool bodyOnRoot = characterId == 0 || characterId == 1;
    // The suffix separates the two layouts: the same name asked for with character 0 and then with
    // character 5 gives two templates, while characters 0 and 1 share one.
    const std::string key = std::string(kModelFolder) + std::string(modelName) + (bodyOnRoot ? "" : "#rig");
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    engine::Object* root = engine_.CreateTemplate(std::string(modelName));
    // The centre is half the height, so the box stands on the root's origin and reaches up to 1.4.
    root->AddComponent<engine::BoxCollider>(glm::vec3(0.8f, 1.4f, 0.8f), glm::vec3(0.0f, 0.7f, 0.0f));
    root->AddComponent<AnimationController>();
    engine::Object* holder = root;
    // The extra level puts the body one step deeper; code that looks for the mesh by child index
    // depends on this depth.
    if (!bodyOnRoot) holder = root->CreateChild("Rig");
    engine::Object* body = holder->CreateChild("Body");
    // Half of the body's height of 1.3, which sets its lower end at the root's origin.
    body->transform().SetLocalPosition(glm::vec3(0.0f, 0.65f, 0.0f));
    AddBody(*body, modelName);
    templates_[key] = root;
    return root;
}

const engine::Object* RiderTemplates::LoadTail(std::string_view modelName) {
    const std::string key = std::string(kTailFolder) + std::string(modelName);
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    engine::Object* root = engine_.CreateTemplate(std::string(modelName));
    auto* effect = root->AddComponent<ParticleEffect>();
    // A tail plays for as long as it is worn, so it loops; the crash effect below is given a
    // duration instead.
    effect->loop = true;
    auto* look = root->AddComponent<engine::render::MeshRenderer>();
    look->kind = engine::render::PrimitiveKind::Sphere;
    look->meshName = std::string(modelName);
    look->color = ColorOf(modelName);
    look->size = glm::vec3(0.3f);
    if (TailTurns(modelName)) root->AddComponent<TailRotate>();
    templates_[key] = root;
    return root;
}

const engine::Object* RiderTemplates::CollisionEffect() {
    const std::string key(kCollisionEffect);
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    engine::Object* root = engine_.CreateTemplate("CollisionEffect");
    auto* effect = root->AddComponent<ParticleEffect>();
    effect->duration = 1.5f;
    auto* look = root->AddComponent<engine::render::MeshRenderer>();
    look->kind = engine::render::PrimitiveKind::Sphere;
    look->color = engine::render::Color(1.0f, 0.9f, 0.6f, 0.8f);
    look->size = glm::vec3(1.5f);
    // Stored only when the template is complete, so a later lookup finds it with its components in
    // place.
    templates_[key] = root;
    return root;
}

}  // namespace game
