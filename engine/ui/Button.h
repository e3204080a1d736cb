#pragma once
// A button: runs its click actions when clicked while enabled. The look follows the state on
// the tween target (its own object unless set): the first widget there takes defaultColor
// (pressedColor while held, disabledColor when disabled, each falling back to defaultColor), the
// sprite there takes normalSprite (pressedSprite / disabledSprite when set). A disabled button
// still catches the pointer, so nothing under it is touched, but it does not click.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/ui/Action.h"
#include "engine/ui/Color.h"
#include "engine/ui/Events.h"

namespace engine::ui {

class Sprite;
class Widget;

class Button : public Cloneable<Button, Component>, public UiEventHandler {
public:
    std::optional<Color> pressedColor;
    std::optional<Color> disabledColor;
    std::string pressedSprite;
    std::string disabledSprite;
    Handle<Object> tweenTarget;  // empty: the button's own object
    // Run in order on a click. Actions are copied as they are by Instantiate.
    EventActions onClick;

    bool isEnabled() const { return isEnabled_; }
    void isEnabled(bool enabled);
    // Unless set before the button first becomes active, taken from the target widget then.
    const Color& defaultColor() const { return defaultColor_; }
    void defaultColor(const Color& c);
    // Unless set before the button first becomes active, taken from the target sprite then.
    const std::string& normalSprite() const { return normalSprite_; }
    void normalSprite(std::string name);
    bool isPressed() const { return pressed_; }

    void AddOnClick(std::function<void()> fn) { onClick.push_back(EventAction::Call(std::move(fn))); }
    void AddOnClick(Behaviour& target, std::string method) {
        onClick.push_back(EventAction::Method(target, std::move(method)));
    }
    // Replaces every click action with this one.
    void SetOnClick(std::function<void()> fn);
    void SetOnClick(Behaviour& target, std::string method);

    // Runs the click actions when the button is live and enabled; false otherwise.
    bool Click();

    void OnPress(bool isPressed) override;
    void OnClick() override { Click(); }

    // Applies the look of the current state to the target.
    void UpdateLook();

protected:
    void OnFirstActivation() override;
    void OnActivated() override;
    void OnDeactivated() override;

private:
    Object* target() const;
    Widget* targetWidget() const;
    Sprite* targetSprite() const;

    bool isEnabled_ = true;
    bool pressed_ = false;
    bool defaultColorSet_ = false;
    bool normalSpriteSet_ = false;
    Color defaultColor_;
    std::string normalSprite_;
};

}  // namespace engine::ui
