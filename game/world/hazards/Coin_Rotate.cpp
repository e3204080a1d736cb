#include "game/world/hazards/Coin_Rotate.h"

#include <glm/vec3.hpp>

#include <bit>
#include <cstdint>
#include <functional>

#include "engine/core/Engine.h"

namespace game {

void Coin_Rotate::Update() {
    const float degrees = rotateSpeed * static_cast<float>(engine().time().timeScale);
    if (degrees == 0.0f) return;
    if (!haveStep_ || std::bit_cast<std::uint32_t>(degrees) != std::bit_cast<std::uint32_t>(stepDegrees_)) {
        step_ = engine::Transform::FromEuler(glm::vec3(0.0f, degrees, 0.0f));
        stepDegrees_ = degrees;
        haveStep_ = true;
    }
    // A turn about its own axis, as Transform::Rotate does it.
    engine::Transform& t = transform();
    t.SetLocalRotation(t.localRotation() * step_);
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
