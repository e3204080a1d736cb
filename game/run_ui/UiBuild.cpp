/*
 * Small builders that put together UI objects in code. Child creates the object and the Add
 * functions attach components to it, so a caller makes the object first and then decorates it. The
 * larger pieces are made from the smaller: a filled sprite or a button starts as a plain sprite,
 * and a backdrop is a child with a sprite and a touch area. The returned pointers let the caller
 * adjust or link the parts.
 */
#include "game/run_ui/UiBuild.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Label.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"

namespace game::uibuild {

using engine::Object;
using engine::ui::Color;

Object* Child(Object& parent, std::string name, glm::vec3 position) {
    Object* o = parent.CreateChild(std::move(name));
    // Each child gets the UI layer here, so callers need to set it only on their root object.
    o->SetLayer(engine::ui::kUiLayer);
    o->transform().SetLocalPosition(position);
    return o;
}

Object* PanelChild(Object& parent, std::string name, int depth) {
    Object* o = Child(parent, std::move(name));
    o->AddComponent<engine::ui::Panel>()->depth = depth;
    return o;
}

engine::ui::Sprite* AddSprite(Object& o, std::string sprite, float w, float h, Color color, int depth) {
    auto* s = o.AddComponent<engine::ui::Sprite>();
    s->spriteName(std::move(sprite));
    // All sprites built here share one atlas, so a sprite name has to exist in it.
    s->atlas(kAtlas);
    s->width = w;
    s->height = h;
    s->depth = depth;
    s->color(color);
    return s;
}

engine::ui::Sprite* AddFilled(Object& o, std::string sprite, float w, float h, float fill, int depth) {
    auto* s = AddSprite(o, std::move(sprite), w, h, Color::White(), depth);
    s->type = engine::ui::SpriteType::Filled;
    s->fillDirection = engine::ui::FillDirection::Horizontal;
    // The fill is a share of the width: 0.7 shows 70 percent of the sprite.
    s->fillAmount(fill);
    return s;
}

engine::ui::Label* AddLabel(Object& o, std::string text, float w, float h, int fontSize, int depth) {
    auto* l = o.AddComponent<engine::ui::Label>();
    l->width = w;
    l->height = h;
    l->fontSize = fontSize;
    l->depth = depth;
    l->text(std::move(text));
    return l;
}

engine::ui::Button* AddButton(Object& o, std::string sprite, float w, float h, engine::Behaviour& target,
                              std::string operation, int depth) {
    // The name is copied here because it is needed again below, where it is moved; swapping the
    // two steps would leave this sprite without its name.
    AddSprite(o, sprite, w, h, Color::White(), depth);
    auto* b = o.AddComponent<engine::ui::Button>();
    b->normalSprite(std::move(sprite));
    // The click is bound by name, so renaming the target's method means changing the string too.
    b->SetOnClick(target, std::move(operation));
    return b;
}

void AddTouchBlocker(Object& o) {
    auto* area = o.AddComponent<engine::ui::TouchArea>();
    // No onClick is set: the area is there to take touches across the whole canvas, not to react
    // to them.
    area->size = {engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, 0.0f};
}

Object* AddBackdrop(Object& parent, std::string name, float dimAlpha) {
    Object* dim = Child(parent, std::move(name));
    // Black at the given opacity: 0 leaves the view behind clear, 1 hides it. Touches are blocked
    // either way.
    AddSprite(*dim, "dim", engine::ui::kCanvasWidth, engine::ui::kCanvasHeight, Color(0.0f, 0.0f, 0.0f, dimAlpha));
    AddTouchBlocker(*dim);
    return dim;
}

}  // namespace game::uibuild
