/*
 * Queued UI events become calls on objects here. Enqueue only stores an event; DeliverInput takes
 * the whole batch, and Apply hands each one to a Do method, which finds a target, updates the
 * pointer, press and selection state, and notifies components. Targets are described by PartsOf
 * and ordered by Ranked. The pressed object and the selected input are kept as handles and looked
 * up again when needed, since callbacks can change the scene between events. EndFrame has to
 * follow delivery, or a key would still read as down in later frames.
 */
#include "engine/ui/UiInput.h"

#include <glm/geometric.hpp>

#include "engine/platform/Localization.h"
#include "engine/ui/Atlas.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Events.h"
#include "engine/ui/Kinds.h"
#include "engine/ui/Label.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

namespace {

// What makes an object a touch target, and where.
struct TargetParts {
    TouchArea* area = nullptr;
    Widget* widget = nullptr;
    Button* button = nullptr;
    bool handler = false;

    bool isTarget() const { return area != nullptr || (widget != nullptr && handler); }
    // Call only after isTarget(): without an area the widget is dereferenced unchecked. An area
    // decides alone, so a point on the widget but outside the area misses.
    bool Contains(glm::vec2 p) const { return area != nullptr ? area->Contains(p) : widget->rect().Contains(p); }
    int depth() const {
        // The area's depth is optional: if it is unset and the widget has depth 7, the result is
        // 7; with neither, it is 0.
        if (area != nullptr && area->depth) return *area->depth;
        return widget != nullptr ? widget->depth : 0;
    }
};

// Keeps the first active component of each kind. Kinds are bit flags tested one by one, so a
// single component can fill several fields, and the static casts rely on those bits matching the
// real type.
TargetParts PartsOf(const Object& o) {
    TargetParts t;
    for (const auto& c : o.components()) {
        Component* comp = c.get();
        const std::uint32_t k = KindOf(*comp);
        if (k == 0 || !comp->isActiveAndEnabled()) continue;
        if (t.area == nullptr && (k & kTouchArea) != 0) t.area = static_cast<TouchArea*>(comp);
        if (t.widget == nullptr && (k & kWidget) != 0) t.widget = static_cast<Widget*>(comp);
        if (t.button == nullptr && (k & kButton) != 0) t.button = static_cast<Button*>(comp);
        if ((k & kHandler) != 0) t.handler = true;
    }
    return t;
}

struct Ranked {
    Object* object = nullptr;
    int panelDepth = 0;
    int depth = 0;
    std::size_t order = 0;

    // Later in hierarchy order wins ties, so a candidate visited later replaces an equal one.
    bool IsAtLeast(const Ranked& o) const {
        // Panel depth outweighs own depth: panel 2 with depth 0 beats panel 1 with depth 50.
        if (panelDepth != o.panelDepth) return panelDepth > o.panelDepth;
        if (depth != o.depth) return depth > o.depth;
        return order >= o.order;
    }
};

// One switched-off button is enough, even beside an enabled one. A button whose component is
// inactive does not count.
bool Swallows(const Object& o) {
    for (const auto& c : o.components()) {
        if ((KindOf(*c) & kButton) == 0) continue;
        const auto* b = static_cast<const Button*>(c.get());
        if (b->isActiveAndEnabled() && !b->isEnabled()) return true;
    }
    return false;
}

// Handlers may add or remove components while being notified, which would invalidate iterators
// into the object's own list, so the senders loop over this copy.
std::vector<Component*> Snapshot(const Object& o) {
    std::vector<Component*> out;
    out.reserve(o.components().size());
    for (const auto& c : o.components()) out.push_back(c.get());
    return out;
}

void SendPress(Object& o, bool pressed) {
    for (Component* c : Snapshot(o)) {
        // Read at the component's turn, because a callback earlier in the loop may have switched
        // it off.
        if (!c->isActiveAndEnabled()) continue;
        const std::uint32_t k = KindOf(*c);
        if ((k & kTouchArea) != 0) {
            auto* a = static_cast<TouchArea*>(c);
            if (a->onPress) a->onPress(pressed);
        }
        // Checked a second time because onPress just above may have disabled this component or its
        // object.
        if ((k & kHandler) == 0 || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<UiEventHandler*>(c)) h->OnPress(pressed);
    }
}

// Same order and rechecks as SendPress. The delta is this event's movement, not the total since
// the press.
void SendDrag(Object& o, glm::vec2 delta) {
    for (Component* c : Snapshot(o)) {
        if (!c->isActiveAndEnabled()) continue;
        const std::uint32_t k = KindOf(*c);
        if ((k & kTouchArea) != 0) {
            auto* a = static_cast<TouchArea*>(c);
            if (a->onDrag) a->onDrag(delta);
        }
        if ((k & kHandler) == 0 || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<UiEventHandler*>(c)) h->OnDrag(delta);
    }
}

// Does not ask Swallows itself; both callers do so before they send the release that precedes the
// click.
void SendClick(Object& o) {
    for (Component* c : Snapshot(o)) {
        if (!c->isActiveAndEnabled()) continue;
        const std::uint32_t k = KindOf(*c);
        if ((k & kTouchArea) != 0) {
            auto* a = static_cast<TouchArea*>(c);
            if (a->onClick) a->onClick();
        }
        if ((k & kHandler) == 0 || !c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<UiEventHandler*>(c)) h->OnClick();
    }
}

// A handler may deactivate or destroy its own object, so targets are tested again between
// notifications. An object waiting for destruction already counts as gone.
bool Live(const Object* o) { return o != nullptr && o->activeInHierarchy() && !o->destroyPending(); }

}  // namespace

UiInput::UiInput(Engine& engine) : engine_(engine) {}

UiInput::~UiInput() { *alive_ = false; }

// ---------------------------------------------------------------- queue

void UiInput::Enqueue(UiEvent event) {
    // The hook has to run before the move below, which may empty the event's strings.
    if (onEnqueue) onEnqueue(event);
    queue_.push_back(std::move(event));
}

// Key::Back is a filler in events that carry no key; Apply reads the key for KeyDown alone.
void UiInput::Press(float x, float y) { Enqueue({UiEvent::Type::Press, {x, y}, Key::Back, {}, {}}); }
void UiInput::Release() { Enqueue({UiEvent::Type::Release, {}, Key::Back, {}, {}}); }
void UiInput::Drag(float dx, float dy) { Enqueue({UiEvent::Type::Drag, {dx, dy}, Key::Back, {}, {}}); }
void UiInput::Move(float x, float y) { Enqueue({UiEvent::Type::Move, {x, y}, Key::Back, {}, {}}); }
void UiInput::Tap(float x, float y) { Enqueue({UiEvent::Type::Tap, {x, y}, Key::Back, {}, {}}); }
void UiInput::KeyDown(Key key) { Enqueue({UiEvent::Type::KeyDown, {}, key, {}, {}}); }
void UiInput::Click(std::string objectName) {
    Enqueue({UiEvent::Type::Click, {}, Key::Back, std::move(objectName), {}});
}
void UiInput::Text(std::string objectName, std::string value) {
    Enqueue({UiEvent::Type::Text, {}, Key::Back, std::move(objectName), std::move(value)});
}
void UiInput::Type(std::string utf8) { Enqueue({UiEvent::Type::Type, {}, Key::Back, {}, std::move(utf8)}); }
void UiInput::Compose(std::string utf8) { Enqueue({UiEvent::Type::Compose, {}, Key::Back, {}, std::move(utf8)}); }

// ---------------------------------------------------------------- state

bool UiInput::GetKeyDown(Key key) const {
    for (Key k : keysDown_) {
        if (k == key) return true;
    }
    return false;
}

// A null from the handle passes through the cast as null, so callers have one result to test.
TextInput* UiInput::selectedInput() const { return dynamic_cast<TextInput*>(selected_.get()); }

// Disabled buttons are not filtered out, so one on top still wins and shields what lies below it;
// the Do methods then withhold the notifications.
Object* UiInput::HitTest(glm::vec2 point) const {
    Ranked best;
    std::size_t order = 0;
    engine_.VisitActive([&](Object& o) {
        ++order;
        const TargetParts parts = PartsOf(o);
        if (!parts.isTarget() || !parts.Contains(point)) return true;
        // The negated comparison also rejects a NaN alpha.
        if (!(ObjectAlpha(o) > 0.0f)) return true;
        const Ranked r{&o, PanelDepthOf(o), parts.depth(), order};
        if (best.object == nullptr || r.IsAtLeast(best)) best = r;
        return true;
    });
    return best.object;
}

// ---------------------------------------------------------------- delivery

void UiInput::DeliverInput(Engine& /*engine*/) {
    // Comes before the empty-queue return, so that hooking up does not depend on input arriving.
    ConnectLocalization();
    if (queue_.empty()) return;
    std::vector<UiEvent> events;
    events.swap(queue_);  // events queued while delivering wait for the next frame
    for (const UiEvent& e : events) {
        // The observer is told first and so sees the state the event is about to change.
        if (observer_) observer_(e);
        Apply(e);
    }
}

void UiInput::EndFrame(Engine& /*engine*/) { keysDown_.clear(); }

void UiInput::Apply(const UiEvent& e) {
    switch (e.type) {
        case UiEvent::Type::Press:
            DoPress(e.point);
            break;
        case UiEvent::Type::Release:
            DoRelease();
            break;
        case UiEvent::Type::Drag:
            DoDrag(e.point);
            break;
        case UiEvent::Type::Move:
            if (pressed_) {
                // From (10, 10) a move to (13, 14) becomes the delta (3, 4) and adds 5 to the drag
                // distance.
                DoDrag(e.point - pointer_);
            } else {
                pointer_ = e.point;
            }
            break;
        case UiEvent::Type::Tap:
            DoPress(e.point);
            DoRelease();
            break;
        case UiEvent::Type::KeyDown:
            DoKey(e.key);
            break;
        case UiEvent::Type::Click:
            DoClick(e.name);
            break;
        case UiEvent::Type::Text:
            DoText(e.name, e.value);
            break;
        case UiEvent::Type::Type:
            if (TextInput* in = selectedInput(); in != nullptr && in->isActiveAndEnabled()) {
                // Typed text takes the place of the text being composed, so the composition is
                // cleared before the insert.
                in->SetComposition({});
                in->Insert(e.value);
            }
            break;
        case UiEvent::Type::Compose:
            if (TextInput* in = selectedInput(); in != nullptr && in->isActiveAndEnabled()) in->SetComposition(e.value);
            break;
    }
}

void UiInput::DoPress(glm::vec2 p) {
    if (pressed_) {
        // One pointer: a second press without a release ends the first without a click.
        Object* previous = pressTarget_.get();
        // Cleared before the callback, so a handler that asks pressedTarget() gets null rather
        // than the old press.
        pressed_ = false;
        if (Live(previous) && !Swallows(*previous)) SendPress(*previous, false);
    }
    pointer_ = p;
    pressed_ = true;
    dragDistance_ = 0.0f;
    // Tested after the previous target was notified, as its handler may have changed what lies
    // under the pointer.
    Object* target = HitTest(p);
    pressTarget_ = target != nullptr ? target->handle() : Handle<Object>();

    TextInput* input = target != nullptr ? target->GetComponent<TextInput>() : nullptr;
    if (input != nullptr && !input->isActiveAndEnabled()) input = nullptr;
    // Pressing the selected input again skips the deselection. A press on anything else, or on
    // nothing, ends it.
    if (TextInput* old = selectedInput(); old != nullptr && old != input) old->SetSelected(false);
    selected_ = input != nullptr ? input->handle() : Handle<Component>();
    if (input != nullptr) input->SetSelected(true);

    // A disabled button holds back only this notification; the selection above has already
    // changed.
    if (target != nullptr && !Swallows(*target)) SendPress(*target, true);
}

void UiInput::DoDrag(glm::vec2 delta) {
    if (!pressed_) return;
    pointer_ += delta;
    // This sums the path, not the distance from the start: 15 units right and 15 back make 30,
    // over the default threshold of 20.
    dragDistance_ += glm::length(delta);
    Object* target = pressTarget_.get();
    if (Live(target) && !Swallows(*target)) SendDrag(*target, delta);
}

void UiInput::DoRelease() {
    if (!pressed_) return;
    pressed_ = false;
    Object* target = pressTarget_.get();
    // Asked again here, so a button disabled during the press gets neither release nor click.
    if (!Live(target) || Swallows(*target)) return;
    SendPress(*target, false);
    // The release handler may have removed the target. A distance equal to the threshold can still
    // click.
    if (!Live(target) || dragDistance_ > clickDragThreshold) return;
    // A fresh test at the release position: a target that was covered or moved away since the
    // press is not clicked.
    if (HitTest(pointer_) == target) SendClick(*target);
}

// Ranks like HitTest but matches by name instead of position, so a covered object can be found. A
// button needs no area or handler here, while a bare widget is not enough.
Object* UiInput::FindClickTarget(std::string_view name) const {
    Ranked best;
    std::size_t order = 0;
    engine_.VisitActive([&](Object& o) {
        ++order;
        if (o.name() != name) return true;
        const TargetParts parts = PartsOf(o);
        if (parts.button == nullptr && parts.area == nullptr && !parts.handler) return true;
        if (!(ObjectAlpha(o) > 0.0f)) return true;
        const Ranked r{&o, PanelDepthOf(o), parts.depth(), order};
        if (best.object == nullptr || r.IsAtLeast(best)) best = r;
        return true;
    });
    return best.object;
}

// Takes the first active input visited, with no ranking or alpha test, so a fully transparent one
// is found too.
TextInput* UiInput::FindTextInput(std::string_view name) const {
    TextInput* found = nullptr;
    engine_.VisitActive([&](Object& o) {
        if (o.name() != name) return true;
        for (TextInput* in : o.GetComponents<TextInput>()) {
            if (in->isActiveAndEnabled()) {
                found = in;
                // Stops the walk; a later match would otherwise overwrite the result.
                return false;
            }
        }
        return true;
    });
    return found;
}

// Leaves the pointer, press and drag state alone, so a named click during a real press does not
// end that press.
void UiInput::DoClick(const std::string& name) {
    Object* target = FindClickTarget(name);
    if (target == nullptr) {
        engine_.log().Warning("UI click: no active button named '" + name + "'");
        return;
    }
    if (Swallows(*target)) {
        engine_.log().Info("UI click: the button '" + name + "' is disabled");
        return;
    }
    // Unlike DoPress, a target without an active text input leaves the current selection as it is.
    if (TextInput* input = target->GetComponent<TextInput>(); input != nullptr && input->isActiveAndEnabled()) {
        if (TextInput* old = selectedInput(); old != nullptr && old != input) old->SetSelected(false);
        selected_ = input->handle();
        input->SetSelected(true);
    }
    SendPress(*target, true);
    if (Live(target)) SendPress(*target, false);
    if (Live(target)) SendClick(*target);
}

void UiInput::DoText(const std::string& name, const std::string& value) {
    TextInput* found = FindTextInput(name);
    if (found == nullptr) {
        engine_.log().Warning("UI text: no active text input named '" + name + "'");
        return;
    }
    // The input is not selected by this, so typed text keeps going to the one selected before.
    found->value(value);
    found->Submit();
}

void UiInput::DoKey(Key key) {
    // Recorded before the selection is looked at, so GetKeyDown reports the key even with no text
    // input selected.
    keysDown_.push_back(key);
    TextInput* input = selectedInput();
    if (input == nullptr || !input->isActiveAndEnabled()) return;
    switch (key) {
        case Key::Enter: input->Submit(); break;
        case Key::Backspace: input->Backspace(); break;
        case Key::Delete: input->Delete(); break;
        case Key::Left: input->MoveLeft(); break;
        case Key::Right: input->MoveRight(); break;
        case Key::Home: input->MoveHome(); break;
        case Key::End: input->MoveEnd(); break;
        case Key::Back: break;
    }
}

// ---------------------------------------------------------------- localization

void UiInput::ConnectLocalization() {
    if (localizationHooked_) return;
    Localization* loc = engine_.TryService<Localization>();
    if (loc == nullptr) return;
    localizationHooked_ = true;
    // The listener shares ownership of the flag, so it can read it after this object is gone; the
    // destructor sets it to false.
    std::shared_ptr<bool> alive = alive_;
    loc->AddLanguageChangedListener([alive, this] {
        if (*alive) RefreshLabels();
    });
}

void UiInput::RefreshLabels() {
    engine_.VisitActive([](Object& o) {
        for (Label* l : o.GetComponents<Label>()) {
            if (l->isActiveAndEnabled()) l->RefreshTerm();
        }
        return true;
    });
}

// ---------------------------------------------------------------- install

UiInput& InstallUi(Engine& engine) {
    if (UiInput* existing = engine.TryService<UiInput>()) return *existing;
    if (engine.TryService<AtlasRegistry>() == nullptr) engine.AddService(std::make_unique<AtlasRegistry>());
    UiInput& ui = engine.AddService(std::make_unique<UiInput>(engine));
    // The engine's services own the object; the system list receives only a pointer to it.
    engine.AddSystem(&ui);
    ui.ConnectLocalization();
    return ui;
}

UiInput* FindUi(Engine& engine) { return engine.TryService<UiInput>(); }

bool GetKeyDown(Key key) {
    Engine* e = Engine::CurrentOrNull();
    if (e == nullptr) return false;
    const UiInput* ui = e->TryService<UiInput>();
    return ui != nullptr && ui->GetKeyDown(key);
}

}  // namespace engine::ui
