/*
 * Turns the browser's touch, mouse and key events into calls on the UI, and keeps a text field of
 * the page in step with the game's selected text input. The constructor registers the html5
 * callbacks with this object as their user data, and the handlers pass positions in CSS pixels on
 * to the OnPointer methods, which convert them to canvas positions. Typing takes another path:
 * Update() opens the field, the page reports each new value through the exported functions at the
 * end, and TextChanged() replays the difference as keys. Those functions find the object through
 * g_input, which the destructor clears.
 */
#include "engine/platform/web/WebInput.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "engine/render/gl/Letterbox.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/UiInput.h"

namespace engine::web {
namespace {

// The mouse's pointer id, passed where a finger passes its touch identifier, so one down_/pointer_
// pair serves both.
constexpr long kMouse = -1;
WebInput* g_input = nullptr;  // the page's text field and history handlers reach it here

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* user) {
    auto* self = static_cast<WebInput*>(user);
    self->Gesture();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The list also holds fingers that rest unchanged on the screen; acting on them would
        // repeat their presses and moves.
        if (!t.isChanged) continue;
        const glm::vec2 p(static_cast<float>(t.targetX), static_cast<float>(t.targetY));
        switch (type) {
            case EMSCRIPTEN_EVENT_TOUCHSTART: self->OnPointerDown(p, t.identifier); break;
            case EMSCRIPTEN_EVENT_TOUCHMOVE: self->OnPointerMove(p, t.identifier); break;
            // A cancelled touch lifts the pointer just as an ended one does, so no press stays
            // stuck.
            default: self->OnPointerUp(t.identifier); break;
        }
    }
    return EM_TRUE;  // no scrolling, zooming or emulated mouse events
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* user) {
    auto* self = static_cast<WebInput*>(user);
    // Presses and releases count for the main button (0) alone; other buttons are left to the
    // browser.
    if (e->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    const glm::vec2 p(static_cast<float>(e->targetX), static_cast<float>(e->targetY));
    switch (type) {
        case EMSCRIPTEN_EVENT_MOUSEDOWN: self->Gesture(); return self->OnPointerDown(p, kMouse);
        case EMSCRIPTEN_EVENT_MOUSEMOVE: return self->OnPointerMove(p, kMouse);
        default: return self->OnPointerUp(kMouse);
    }
}

EM_BOOL OnKeyDown(int, const EmscriptenKeyboardEvent* e, void* user) {
    auto* self = static_cast<WebInput*>(user);
    self->Gesture();
    // A held key acts once: holding Escape must not step back through several screens.
    if (e->repeat) return EM_FALSE;
    return self->OnKey(e->key);
}

// clang-format off
EM_JS(void, herdhop_text_field, (int show, const char* value), {
    const field = document.getElementById("herdhop-text");
    if (!field) return;
    if (show) {
        field.value = UTF8ToString(value);
        field.style.display = "block";
        field.focus();
    } else {
        field.blur();
        field.style.display = "none";
    }
});
// clang-format on

}  // namespace

WebInput::WebInput(ui::UiInput& ui, std::string target, std::function<void()> onGesture)
    : ui_(ui), target_(std::move(target)), onGesture_(std::move(onGesture)) {
    const char* t = target_.c_str();
    // The browser keeps the raw `this` pointer from here on, so the object must stay at its
    // address until the destructor has taken the callbacks off.
    emscripten_set_touchstart_callback(t, this, EM_TRUE, &OnTouch);
    emscripten_set_touchmove_callback(t, this, EM_TRUE, &OnTouch);
    emscripten_set_touchend_callback(t, this, EM_TRUE, &OnTouch);
    emscripten_set_touchcancel_callback(t, this, EM_TRUE, &OnTouch);
    emscripten_set_mousedown_callback(t, this, EM_TRUE, &OnMouse);
    // Moves and releases are followed on the whole page, so a drag may leave the canvas.
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, &OnMouse);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, this, EM_TRUE, &OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &OnKeyDown);
    g_input = this;
}

WebInput::~WebInput() {
    const char* t = target_.c_str();
    // Setting a null callback removes the handler; each registration of the constructor needs its
    // counterpart here.
    emscripten_set_touchstart_callback(t, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchmove_callback(t, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchend_callback(t, nullptr, EM_TRUE, nullptr);
    emscripten_set_touchcancel_callback(t, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousedown_callback(t, nullptr, EM_TRUE, nullptr);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, nullptr);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    if (g_input == this) g_input = nullptr;
}

// Returns true even when the press is ignored, which tells the browser that the event was used.
// The sizes from SetSizes() are needed for the conversion; they are zero until its first call.
bool WebInput::OnPointerDown(glm::vec2 cssPoint, long id) {
    if (down_) return true;  // a second finger: the first one keeps the pointer
    const auto p = render::gl::WindowToCanvas(cssPoint, css_, drawable_, false);
    if (!p) return true;  // on a bar beside the picture
    down_ = true;
    pointer_ = id;
    ui_.Press(p->x, p->y);
    return true;
}

bool WebInput::OnPointerMove(glm::vec2 cssPoint, long id) {
    // With finger 0 down, moves of finger 1 or of the mouse end here and are reported as unused.
    if (!down_ || id != pointer_) return false;
    if (const auto p = render::gl::WindowToCanvas(cssPoint, css_, drawable_, true)) ui_.Move(p->x, p->y);
    return true;
}

bool WebInput::OnPointerUp(long id) {
    if (!down_ || id != pointer_) return false;
    down_ = false;
    ui_.Release();
    return true;
}

bool WebInput::OnKey(const char* key) {
    // Returning false leaves the key to the browser, which delivers it to the focused field.
    if (editing_) return false;  // the text field has the keyboard
    if (std::strcmp(key, "Escape") == 0 || std::strcmp(key, "GoBack") == 0 || std::strcmp(key, "BrowserBack") == 0) {
        ui_.Back();
        return true;
    }
    if (std::strcmp(key, "Backspace") == 0) {
        ui_.Back();
        return true;
    }
    return false;
}

// The page's back action, which works during typing too: the field is closed before the UI steps
// back. If a text input is still selected afterwards, the next Update() opens the field again.
void WebInput::Back() {
    if (editing_) {
        herdhop_text_field(0, "");
        editing_ = false;
    }
    ui_.Back();
}

// Compares the selection with editing_, so the page's field is touched only when typing starts or
// ends and not on every frame.
void WebInput::Update() {
    ui::TextInput* input = ui_.selectedInput();
    if (input != nullptr && !editing_) {
        editing_ = true;
        // The field and typed_ start from the same text, so the first TextChanged() finds only
        // what the user did.
        typed_ = input->value();
        herdhop_text_field(1, typed_.c_str());
    } else if (input == nullptr && editing_) {
        editing_ = false;
        herdhop_text_field(0, "");
    }
}

void WebInput::TextChanged(const std::string& value) {
    if (!editing_) return;
    // Send what changed as the keys a keyboard would: backspaces for what went, then the rest.
    std::size_t common = 0;
    while (common < typed_.size() && common < value.size() && typed_[common] == value[common]) ++common;
    // Back up to the start of a UTF-8 character.
    while (common > 0 && (static_cast<unsigned char>(typed_[common]) & 0xC0) == 0x80) --common;
    // Counts characters and not bytes, since continuation bytes (10xxxxxx) are skipped. "cat" to
    // "cart" shares "ca", so one Backspace is sent and then "rt" is typed; replacing a two-byte
    // "é" also takes one Backspace.
    std::size_t removed = 0;
    for (std::size_t i = common; i < typed_.size(); ++i) {
        if ((static_cast<unsigned char>(typed_[i]) & 0xC0) != 0x80) ++removed;
    }
    for (std::size_t i = 0; i < removed; ++i) ui_.KeyDown(ui::Key::Backspace);
    if (common < value.size()) ui_.Type(value.substr(common));
    typed_ = value;
}

// Passes Enter on and leaves the field open; Update() closes it once the game no longer has a text
// input selected.
void WebInput::TextSubmitted() {
    if (!editing_) return;
    ui_.KeyDown(ui::Key::Enter);
}

}  // namespace engine::web

// The page's text field and history handlers (exported to JavaScript).
extern "C" {
// The page may call these functions before a WebInput exists or after it is gone; they then do
// nothing.
EMSCRIPTEN_KEEPALIVE void herdhop_back() {
    if (engine::web::g_input != nullptr) engine::web::g_input->Back();
}
EMSCRIPTEN_KEEPALIVE void herdhop_text_changed(const char* value) {
    if (engine::web::g_input != nullptr && value != nullptr) engine::web::g_input->TextChanged(value);
}
EMSCRIPTEN_KEEPALIVE void herdhop_text_submitted() {
    if (engine::web::g_input != nullptr) engine::web::g_input->TextSubmitted();
}
}
