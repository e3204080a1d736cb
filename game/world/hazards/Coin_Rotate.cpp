#include "game/world/hazards/Coin_Rotate.h"

#include <glm/vec3.hpp>

#include <functional>

#include "engine/core/Engine.h"

namespace game {

void Coin_Rotate::Update() {
    // FromEuler keeps its last answers, so the same turn every frame costs no trigonometry.
    const float degrees = rotateSpeed * static_cast<float>(engine().time().timeScale);
    if (degrees != 0.0f) transform().Rotate(glm::vec3(0.0f, degrees, 0.0f));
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
