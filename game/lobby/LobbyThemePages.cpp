// The lobby's theme pages: the arrow light and the theme button.
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Sprite.h"
#include "game/lobby/LobbyManager.h"

namespace game {

namespace {

engine::ui::Sprite* Arrow(const std::vector<engine::Handle<engine::Object>>& pages, int page, int direction) {
    if (page < 0 || static_cast<std::size_t>(page) >= pages.size() || (direction != -1 && direction != 1)) return nullptr;
    engine::Object* o = pages[static_cast<std::size_t>(page)].get();
    if (o == nullptr) return nullptr;
    engine::Transform* arrow = o->transform().Find(direction < 0 ? "Next_Left" : "Next_Right");
    return arrow != nullptr ? arrow->object().GetComponent<engine::ui::Sprite>() : nullptr;
}

void SetArrow(engine::ui::Sprite* arrow, const char* sprite) {
    if (arrow == nullptr) return;
    arrow->spriteName(sprite);
    if (auto* b = arrow->object().GetComponent<engine::ui::Button>()) b->normalSprite(sprite);
}

}  // namespace

void LobbyManager::Theme_Light_On(int Direction) {
    StartSequence("Theme_Btn_Light_On", Theme_Btn_Light_On(Current_Page, Direction));
}

engine::Sequence LobbyManager::Theme_Btn_Light_On(int Page, int Direction) {
    auto lookup = [this, Page, Direction] { return Arrow(Theme_Objs, Page, Direction); };
    // The left arrow shows the mirrored pictures (sprites are not mirrored when drawn).
    const bool left = Direction < 0;
    SetArrow(lookup(), left ? kThemeArrowBackLit : kThemeArrowLit);
    isLighting = true;
    for (int i = 0; i < kThemeLightSteps; ++i) co_await engine::WaitForSeconds(kThemeLightStep);
    isLighting = false;
    // Looked up again: the page may have gone in the meantime.
    SetArrow(lookup(), left ? kThemeArrowBack : kThemeArrow);
}

void LobbyManager::OnClick_Theme_Button(int /*theme*/) {
    engine::Engine& e = engine();
    if (!e.HasScene(kThemeLoadScene)) {
        e.log().Warning(std::string("Theme button: no scene ") + kThemeLoadScene + " to load");
        return;
    }
    e.LoadScene(kThemeLoadScene, engine::LoadSceneMode::Single);
}

}  // namespace game
