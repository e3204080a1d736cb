/*
 * Runs the opening as one sequence started from Start: message scene, logo fade, pause, then
 * activation of the game manager's object.
 */
#include "game/shell/TitleManager.h"

#include "engine/core/Engine.h"
#include "engine/ui/Sprite.h"
#include "game/shell/GameManager.h"

namespace game {

void TitleManager::Start() { StartSequence("Title_Sequence", Title_Sequence()); }

engine::Sequence TitleManager::Title_Sequence() {
    engine::Engine& e = engine();
    if (!e.IsSceneLoaded("scMessage")) e.LoadScene("scMessage", engine::LoadSceneMode::Additive);
    // Gives the additive load a frame before the fade begins.
    co_await engine::NextFrame();

    const engine::ui::Color color = Logo_Image ? Logo_Image->color() : engine::ui::Color::White();
    // Ten steps of 0.1 s take about 1 s, and the last alpha set is 0.9; the logo's own colour is
    // kept.
    for (int i = 0; i < kFadeSteps; ++i) {
        if (Logo_Image) Logo_Image->color(color.WithAlpha(static_cast<float>(i) * kFadeStep));
        co_await engine::WaitForSeconds(kFadeInterval);
    }
    co_await engine::WaitForSeconds(kHoldSeconds);
    GameManager::Instance().object().SetActive(true);
}

bool TitleManager::CallMethod(std::string_view name) {
    static const engine::MethodTable<TitleManager> table{{"Title_Sequence", &TitleManager::Title_Sequence}};
    return table.Call(*this, name) || Behaviour::CallMethod(name);
}

}  // namespace game
