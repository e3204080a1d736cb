#include "game/world/hazards/Coin_Rotate.h"

#include <glm/vec3.hpp>

#include <functional>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "game/world/ShapeLook.h"

namespace game {

namespace {

// True when turning `o` about its origin leaves every volume it has where it is: it has no
// children, and its volumes are all spheres centred on the origin (whose world shape is the same at
// any rotation).
bool TurnIsUnseen(const engine::Object& o) {
    if (o.transform().childCount() != 0) return false;
    for (const auto& c : o.components()) {
        const auto* volume = dynamic_cast<const engine::Collider*>(c.get());
        if (volume == nullptr) continue;
        if (dynamic_cast<const engine::SphereCollider*>(volume) == nullptr) return false;
        const glm::vec3& centre = volume->center();
        if (centre.x != 0.0f || centre.y != 0.0f || centre.z != 0.0f) return false;
    }
    return true;
}

}  // namespace

void Coin_Rotate::Start() {
    look_.reset();
    if (ShapeLook* look = GetComponent<ShapeLook>(); look != nullptr && TurnIsUnseen(object())) {
        look_ = look->handleAs<ShapeLook>();
    }
}

void Coin_Rotate::Update() {
    const float degrees = rotateSpeed * static_cast<float>(engine().time().timeScale);
    if (degrees == 0.0f) return;
    if (ShapeLook* look = look_.get()) {
        float a = look->spinDegrees + degrees;
        if (a >= 360.0f) a -= 360.0f;
        if (a < 0.0f) a += 360.0f;
        look->spinDegrees = a;
    } else {
        // FromEuler keeps its last answers, so the same turn every frame costs no trigonometry.
        transform().Rotate(glm::vec3(0.0f, degrees, 0.0f));
    }
}

void CoinRefill::OnEnable() {
    std::function<void(engine::Object&)> visit = [&](engine::Object& o) {
        for (const auto& child : o.children()) {
            if (child->CompareTag("Coin")) {
                if (!child->activeSelf()) child->SetActive(true);
                continue;
            }
            visit(*child);
        }
    };
    visit(object());
}

}  // namespace game
