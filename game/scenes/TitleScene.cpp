/*
 * Builds the title screen as two sprites, background and logo, under one UI panel, and then the
 * controller that works on the logo. The sprites come first because the controller is given a
 * handle to the finished logo.
 */
#include "engine/core/Scene.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"
#include "game/scenes/Scenes.h"
#include "game/shell/TitleManager.h"

namespace game {

void BuildTitleScreen(engine::Scene& scene) {
    engine::Object* ui = scene.CreateObject("Title_UI");
    ui->SetLayer(engine::ui::kUiLayer);
    ui->AddComponent<engine::ui::Panel>();

    engine::Object* back = ui->CreateChild("Title_Back");
    back->SetLayer(engine::ui::kUiLayer);
    auto* backSprite = back->AddComponent<engine::ui::Sprite>();
    backSprite->atlas("Title");
    backSprite->spriteName("title_back");
    backSprite->width = engine::ui::kCanvasWidth;
    backSprite->height = engine::ui::kCanvasHeight;

    engine::Object* logo = ui->CreateChild("Logo_Image");
    logo->SetLayer(engine::ui::kUiLayer);
    logo->transform().SetLocalPosition({0.0f, 220.0f, 0.0f});
    auto* logoSprite = logo->AddComponent<engine::ui::Sprite>();
    logoSprite->atlas("Title");
    logoSprite->spriteName("title_logo");
    logoSprite->width = 560.0f;
    logoSprite->height = 320.0f;
    // Depth 1 places the logo in front of the background, which keeps its default depth.
    logoSprite->depth = 1;
    // The logo starts fully transparent; whoever shows it has to raise the alpha.
    logoSprite->alpha(0.0f);

    auto* title = scene.CreateObject("TitleManager")->AddComponent<TitleManager>();
    title->Logo_Image = logoSprite->handleAs<engine::ui::Sprite>();
}

}  // namespace game
