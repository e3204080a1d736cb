#pragma once
// UI input for one engine: a queue of pointer, key, click and text events that the app, the
// headless runner or a test fills, delivered in the frame's input step (after the physics
// steps, before Update), in the order queued. One pointer, in canvas units.
//
// Hit testing: the pointer goes to the topmost touch target under it. A target is an object
// active in the hierarchy with a live TouchArea under the point, or with a live widget under
// the point and at least one live UiEventHandler component. Topmost: highest panel depth, then
// highest depth (the touch area's depth, else the widget's), then later in hierarchy order.
// Targets whose alpha (ObjectAlpha) is 0 take no touches: what cannot be seen cannot be touched.
//
// Routing: press -> OnPress(true) on the target; drag -> OnDrag(delta) on the pressed target;
// release -> OnPress(false), then OnClick when the pointer is still over the same target and
// has moved no more than clickDragThreshold in all since the press. Each event goes to the
// target's TouchArea callbacks, then to its UiEventHandler components in component order. An
// object with a live Button whose isEnabled is false takes the touch and receives nothing.
//
// Keys: GetKeyDown(key) is true from the input step of the frame the key was delivered until
// the end of that frame (so in that frame's Update and LateUpdate, not in the next frame).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/core/Engine.h"

namespace engine::ui {

class TextInput;

enum class Key : std::uint8_t { Back, Enter, Backspace, Delete, Left, Right, Home, End };

struct UiEvent {
    enum class Type : std::uint8_t { Press, Release, Drag, Move, Tap, KeyDown, Click, Text, Type, Compose };
    Type type = Type::Press;
    glm::vec2 point{0.0f};  // Press, Move, Tap: position; Drag: delta
    Key key = Key::Back;
    std::string name;   // Click, Text: object name
    std::string value;  // Text, Type: text
};

class UiInput : public EngineSystem {
public:
    explicit UiInput(Engine& engine);
    ~UiInput() override;
    UiInput(const UiInput&) = delete;
    UiInput& operator=(const UiInput&) = delete;

    // ---- the queue ----
    void Press(float x, float y);
    void Release();
    void Drag(float dx, float dy);
    // Moves the pointer to (x, y); while pressed this is a drag by the difference.
    void Move(float x, float y);
    // Press and release at (x, y), both in the same frame.
    void Tap(float x, float y);
    // The Android back key (Esc on the desktop).
    void Back() { KeyDown(Key::Back); }
    void KeyDown(Key key);
    // Clicks the topmost live button (or other touch target) with that object name, as a tap on
    // it would; a disabled button takes it without clicking. Logged when there is none.
    void Click(std::string objectName);
    // Sets the value of the live text input on the object of that name and submits it.
    void Text(std::string objectName, std::string value);
    // Typed text for the selected text input (the one clicked last), at its cursor; Enter submits
    // it, Backspace and Delete remove a character, Left, Right, Home and End move the cursor.
    void Type(std::string utf8);
    // The input method's text being composed for the selected input (empty: the composition ended).
    void Compose(std::string utf8);
    void Enqueue(UiEvent event);
    std::size_t pendingCount() const { return queue_.size(); }
    // Called with every event as it is delivered (a replay recorder listens here); empty: none.
    void SetDeliveryObserver(std::function<void(const UiEvent&)> observer) { observer_ = std::move(observer); }
    // Sees every event as it is queued (a recorder writes them down as a script); may be empty.
    std::function<void(const UiEvent&)> onEnqueue;

    // ---- state ----
    bool GetKeyDown(Key key) const;
    bool isPressed() const { return pressed_; }
    glm::vec2 pointerPosition() const { return pointer_; }
    Object* pressedTarget() const { return pressed_ ? pressTarget_.get() : nullptr; }
    TextInput* selectedInput() const;

    // The target the pointer would hit at `point`, or null.
    Object* HitTest(glm::vec2 point) const;
    // What Click(name) and Text(name, ...) would act on now, or null (lets a script runner
    // report a bad name at once).
    Object* FindClickTarget(std::string_view objectName) const;
    TextInput* FindTextInput(std::string_view objectName) const;

    // Total pointer movement (canvas units) after which a release no longer clicks.
    float clickDragThreshold = 20.0f;

    // Reads the terms of every active label again (runs on every language change).
    void RefreshLabels();
    // Listens to the engine's Localization service for language changes, once it exists
    // (InstallUi and every input step try).
    void ConnectLocalization();

    void DeliverInput(Engine& engine) override;
    void EndFrame(Engine& engine) override;

private:
    void Apply(const UiEvent& e);
    void DoPress(glm::vec2 p);
    void DoDrag(glm::vec2 delta);
    void DoRelease();
    void DoClick(const std::string& name);
    void DoText(const std::string& name, const std::string& value);
    void DoKey(Key key);

    Engine& engine_;
    std::vector<UiEvent> queue_;
    std::function<void(const UiEvent&)> observer_;
    std::vector<Key> keysDown_;
    bool pressed_ = false;
    glm::vec2 pointer_{0.0f};
    Handle<Object> pressTarget_;
    float dragDistance_ = 0.0f;
    Handle<Component> selected_;
    bool localizationHooked_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Installs the UI on the engine (input system, atlas registry) once; later calls return it.
UiInput& InstallUi(Engine& engine);
// The UI of the engine, or null when it was not installed.
UiInput* FindUi(Engine& engine);
// Whether the key went down this frame on the current engine (false without a UI).
bool GetKeyDown(Key key);

}  // namespace engine::ui
