/*
 * Assembles two lobby overlays from objects, sprites and labels: the title screen, which is left
 * showing, and the login bonus panel, which is left hidden with its handle stored in the lobby.
 * Each has a full-screen touch area to keep taps off what lies beneath. The title's panel depth of
 * 190 puts it over the bonus panel's 150, while the depths of the sprites and labels order them
 * within their own panel.
 */
#include "game/lobby/LobbyTitle.h"

#include "engine/core/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Tween.h"
#include "engine/ui/Widget.h"
#include "engine/ui/Button.h"
#include "game/lobby/LobbyManager.h"
#include "game/shell/Lobby_Title_Controller.h"

namespace game {

namespace {

using engine::ui::Color;

// Over the lobby's panels (up to 185) and under the run's panels and the popups.
constexpr int kTitleDepth = 190;

// Puts the child on the UI layer at a position relative to its parent, so moving a panel or button
// carries its contents along.
engine::Object* UiChild(engine::Object& parent, const char* name, glm::vec3 at) {
    engine::Object* o = parent.CreateChild(name);
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(at);
    return o;
}

engine::ui::Label* Text(engine::Object& parent, const char* name, glm::vec3 at, const char* term, float w, float h,
                        int fontSize, int depth, Color color) {
    auto* l = UiChild(parent, name, at)->AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = depth;
    l->color(color);
    l->term(term);
    return l;
}

// Adds the sprite to the object it is given rather than to a new child, so a button or prompt can
// carry its own background.
engine::ui::Sprite* Picture(engine::Object& o, const char* sprite, float w, float h, int depth, Color color) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->atlas("Lobby");
    s->spriteName(sprite);
    s->width = w;
    s->height = h;
    s->depth = depth;
    s->color(color);
    return s;
}

}  // namespace

engine::Object* BuildLobbyTitle(engine::Object& canvas) {
    constexpr float kW = engine::ui::kCanvasWidth;
    constexpr float kH = engine::ui::kCanvasHeight;
    engine::Object* title = UiChild(canvas, kLobbyTitleName, {0.0f, 0.0f, 0.0f});
    title->AddComponent<engine::ui::Panel>()->depth = kTitleDepth;
    // The whole screen takes the tap: the lobby under it is seen, not touched.
    title->AddComponent<engine::ui::TouchArea>()->size = {kW, kH, 0.0f};
    // Sits on the same object as the full-screen touch area, which is where the tap arrives.
    title->AddComponent<Lobby_Title_Controller>();

    // The title screen's picture and logo as the start-up left them, so the lobby comes in with
    // the player's tap.
    Picture(*UiChild(*title, "Back", {}), "title_back", kW, kH, 0, Color::White());
    Picture(*UiChild(*title, "Logo", {0.0f, 220.0f, 0.0f}), "title_logo", 560.0f, 320.0f, 2, Color::White());

    // The prompt on a dark plate, breathing so that it reads as "tap me".
    engine::Object* prompt = UiChild(*title, "Prompt", {0.0f, -330.0f, 0.0f});
    Picture(*prompt, "panel_dark", 440.0f, 90.0f, 3, Color(1.0f, 1.0f, 1.0f, 0.9f));
    // One depth above the plate's 3, so the text is drawn over it.
    auto* text = UiChild(*prompt, "Label", {})->AddComponent<engine::ui::Label>();
    text->width = 420.0f;
    text->height = 70.0f;
    text->fontSize = 40;
    text->depth = 4;
    text->color(Color::White());
    text->term("Lobby_Title_Tap");
    auto* breathe = prompt->AddComponent<engine::ui::TweenAlpha>();
    breathe->from = 1.0f;
    breathe->to = 0.55f;
    breathe->duration = 0.9f;
    // Goes from 1.0 down to 0.55 in 0.9 s and back in another 0.9 s, so one breath lasts 1.8 s. It
    // ignores the time scale and goes on while game time is stopped.
    breathe->style = engine::ui::TweenStyle::PingPong;
    breathe->method = engine::ui::TweenMethod::EaseInOut;
    breathe->ignoreTimeScale = true;
    return title;
}

engine::Object* BuildLoginBonusPanel(engine::Object& canvas, LobbyManager& lobby) {
    constexpr float kW = engine::ui::kCanvasWidth;
    constexpr float kH = engine::ui::kCanvasHeight;
    // Over the menus, under the nickname panel: a new player names itself first.
    engine::Object* panel = UiChild(canvas, "L_Bonus_Panel", {});
    panel->AddComponent<engine::ui::Panel>()->depth = 150;
    engine::Object* dim = UiChild(*panel, "Dim", {});
    Picture(*dim, "dim", kW, kH, 0, Color(0.0f, 0.0f, 0.0f, 0.55f));
    // The dimmed backdrop also takes touches, so the menus behind the panel cannot be pressed
    // while it is open.
    dim->AddComponent<engine::ui::TouchArea>()->size = {kW, kH, 0.0f};

    // Centred at y 20 and 520 high, the frame spans -240 to 280. The contents have to fit in that:
    // the title's box ends at 240 and the button's lower edge is at -208.
    Picture(*UiChild(*panel, "Frame", {0.0f, 20.0f, 0.0f}), "popup_back", 580.0f, 520.0f, 1, Color::White());
    Text(*panel, "Title", {0.0f, 205.0f, 0.0f}, "Bonus_Title", 500.0f, 70.0f, 44, 3, Color(1.0f, 0.86f, 0.35f, 1.0f));
    // The gold.
    Picture(*UiChild(*panel, "Coin", {0.0f, 85.0f, 0.0f}), "icon_coin", 120.0f, 120.0f, 3, Color::White());
    Text(*panel, "Text", {0.0f, -40.0f, 0.0f}, "Bonus_Message", 500.0f, 100.0f, 30, 3, Color(0.95f, 0.96f, 1.0f, 1.0f));

    engine::Object* collect = UiChild(*panel, "LBonus_Btn", {0.0f, -160.0f, 0.0f});
    Picture(*collect, "button_green", 300.0f, 96.0f, 3, Color::White());
    auto* button = collect->AddComponent<engine::ui::Button>();
    button->normalSprite("button_green");
    // The handler is bound by its name as text, so renaming it in the lobby has to be matched
    // here; the compiler will not notice a difference.
    button->SetOnClick(lobby, "On_Click_LoginBonus");
    Text(*collect, "Label", {}, "Bonus_Collect", 280.0f, 80.0f, 36, 4, Color::White());

    // Hidden only after its contents are built; the lobby opens it later through the handle stored
    // next.
    panel->SetActive(false);
    lobby.L_Bonus_Panel = panel->handle();
    return panel;
}

}  // namespace game
