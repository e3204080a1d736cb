/*
 * Keeps a button's look in step with two flags, enabled and pressed, and runs its click actions.
 * Setters and pointer events change the state and then call UpdateLook, which works out colour and
 * sprite from scratch. The defaults it falls back to are either set by the caller or sampled from
 * the target at first activation.
 */
#include "engine/ui/Button.h"

#include "engine/core/Engine.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

void Button::isEnabled(bool enabled) {
    isEnabled_ = enabled;
    // A held button that gets disabled does not look pressed when it is enabled again.
    if (!enabled) pressed_ = false;
    UpdateLook();
}

void Button::defaultColor(const Color& c) {
    defaultColor_ = c;
    defaultColorSet_ = true;
    UpdateLook();
}

void Button::normalSprite(std::string name) {
    normalSprite_ = std::move(name);
    normalSpriteSet_ = true;
    UpdateLook();
}

void Button::SetOnClick(std::function<void()> fn) {
    onClick.clear();
    AddOnClick(std::move(fn));
}

void Button::SetOnClick(Behaviour& target, std::string method) {
    onClick.clear();
    AddOnClick(target, std::move(method));
}

bool Button::Click() {
    if (!isEnabled_ || !isActiveAndEnabled()) return false;
    RunActions(onClick, engine().log(), "Button '" + object().name() + "'");
    return true;
}

void Button::OnPress(bool isPressed) {
    // A release clears the flag even on a disabled button; a press on one is ignored.
    pressed_ = isPressed && isEnabled_;
    UpdateLook();
}

Object* Button::target() const {
    // A tween target that was set and has since been destroyed means no target, not this one.
    if (tweenTarget.Token()) return tweenTarget.get();
    return &object();
}

Widget* Button::targetWidget() const {
    Object* t = target();
    return t != nullptr ? t->GetComponent<Widget>() : nullptr;
}

Sprite* Button::targetSprite() const {
    Object* t = target();
    return t != nullptr ? t->GetComponent<Sprite>() : nullptr;
}

void Button::OnFirstActivation() {
    if (!defaultColorSet_) {
        if (const Widget* w = targetWidget()) defaultColor_ = w->color();
        // Set even when no widget was found, which leaves the default white.
        defaultColorSet_ = true;
    }
    if (!normalSpriteSet_) {
        if (const Sprite* s = targetSprite()) normalSprite_ = s->spriteName();
        normalSpriteSet_ = true;
    }
}

void Button::OnActivated() { UpdateLook(); }

void Button::OnDeactivated() {
    pressed_ = false;
    UpdateLook();
}

void Button::UpdateLook() {
    Color c = defaultColor_;
    const std::string* sprite = &normalSprite_;
    if (!isEnabled_) {
        if (disabledColor) c = *disabledColor;
        if (!disabledSprite.empty()) sprite = &disabledSprite;
    } else if (pressed_) {
        if (pressedColor) c = *pressedColor;
        if (!pressedSprite.empty()) sprite = &pressedSprite;
    }
    // Until a default is set or sampled nothing is written, so the target's own colour survives
    // for OnFirstActivation to read.
    if (defaultColorSet_) {
        if (Widget* w = targetWidget()) w->color(c);
    }
    if (normalSpriteSet_ && !sprite->empty()) {
        if (Sprite* s = targetSprite()) s->spriteName(*sprite);
    }
}

}  // namespace engine::ui
