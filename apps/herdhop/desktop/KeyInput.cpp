/*
 * Turns SDL's key, typed-text and composition events into calls on UiInput, and keeps SDL's text
 * input switched to match the selection. What a key does depends on whether a text field is
 * selected at that moment. HandleTextEvent is the way in for events and passes key presses to
 * HandleKey. TextEntry::Follow works from the selection those events leave behind.
 */
#include "apps/herdhop/desktop/KeyInput.h"

#include <algorithm>

#include <glm/vec2.hpp>

#include "engine/ui/Canvas.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/UiInput.h"
#include "engine/ui/Widget.h"

namespace desktop {

void HandleKey(const SDL_KeyboardEvent& key, engine::ui::UiInput& ui) {
    const SDL_Keycode k = key.keysym.sym;
    const bool editing = ui.selectedInput() != nullptr;
    // Without a field, repeats are dropped so that holding a key goes back or confirms once, and
    // Backspace means back instead of erasing.
    if (!editing) {
        if (key.repeat != 0) return;
        if (k == SDLK_ESCAPE || k == SDLK_AC_BACK || k == SDLK_BACKSPACE) ui.Back();
        if (k == SDLK_RETURN || k == SDLK_KP_ENTER) ui.KeyDown(engine::ui::Key::Enter);
        return;
    }
    const bool ctrl = (key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
    const bool shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    // Tested before the switch and returning, so a paste never reaches the editing keys. Plain
    // characters are not handled here: they arrive as SDL_TEXTINPUT.
    if ((ctrl && k == SDLK_v) || (shift && k == SDLK_INSERT) || k == SDLK_PASTE) {
        if (char* text = SDL_GetClipboardText(); text != nullptr) {
            ui.Type(text);
            // SDL hands over ownership of the clipboard copy, so it is freed here once typed.
            SDL_free(text);
        }
        return;
    }
    switch (k) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            if (key.repeat == 0) ui.Back();
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (key.repeat == 0) ui.KeyDown(engine::ui::Key::Enter);
            break;
        case SDLK_BACKSPACE: ui.KeyDown(engine::ui::Key::Backspace); break;
        case SDLK_DELETE: ui.KeyDown(engine::ui::Key::Delete); break;
        case SDLK_LEFT: ui.KeyDown(engine::ui::Key::Left); break;
        case SDLK_RIGHT: ui.KeyDown(engine::ui::Key::Right); break;
        case SDLK_HOME:
        case SDLK_UP: ui.KeyDown(engine::ui::Key::Home); break;
        case SDLK_END:
        case SDLK_DOWN: ui.KeyDown(engine::ui::Key::End); break;
        default: break;
    }
}

bool HandleTextEvent(const SDL_Event& event, engine::ui::UiInput& ui) {
    switch (event.type) {
        case SDL_KEYDOWN:
            HandleKey(event.key, ui);
            return true;
        case SDL_TEXTINPUT:
            // Text with no field selected is dropped, yet still reported as handled.
            if (ui.selectedInput() != nullptr) ui.Type(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            // The input method's syllable or word still being composed.
            if (ui.selectedInput() != nullptr) ui.Compose(event.edit.text);
            return true;
        default:
            return false;
    }
}

void TextEntry::Follow(engine::ui::UiInput& ui, SDL_Window* window) {
    engine::ui::TextInput* input = ui.selectedInput();
    if (input != nullptr && !active_) {
        SDL_StartTextInput();
        active_ = true;
    } else if (input == nullptr && active_) {
        SDL_StopTextInput();
        active_ = false;
    }
    if (input == nullptr) return;
    // The field's box on the canvas, in window pixels.
    const auto* box = input->object().GetComponent<engine::ui::Widget>();
    if (box == nullptr) return;
    const engine::ui::CanvasRect r = box->rect();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    const glm::vec2 ws(static_cast<float>(w), static_cast<float>(h));
    const float scale = std::min(ws.x / engine::ui::kCanvasWidth, ws.y / engine::ui::kCanvasHeight);
    // The canvas has its origin in the middle with y up, the window at its top left with y down.
    // In an 800x600 window at scale 0.5, a 200x40 box centred at (0, 100) lands at x 350, y 240,
    // 100 wide and 20 high.
    const glm::vec2 origin = ws * 0.5f;
    SDL_Rect rect;
    rect.x = static_cast<int>(origin.x + (r.center.x - r.size.x * 0.5f) * scale);
    rect.y = static_cast<int>(origin.y - (r.center.y + r.size.y * 0.5f) * scale);
    rect.w = static_cast<int>(r.size.x * scale);
    rect.h = static_cast<int>(r.size.y * scale);
    // This runs each frame, so SDL is told only when the rectangle changes.
    if (rect.x != last_.x || rect.y != last_.y || rect.w != last_.w || rect.h != last_.h) {
        SDL_SetTextInputRect(&rect);
        last_ = rect;
    }
}

}  // namespace desktop
