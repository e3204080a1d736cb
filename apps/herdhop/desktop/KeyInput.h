#pragma once
// The desktop's keyboard and text input for the UI: the back key, the editing keys and clipboard
// paste of a selected text field, the input method's text (composed and committed), and SDL's
// text input switched on only while a field is selected.
#include <SDL.h>

namespace engine::ui {
class UiInput;
}

namespace desktop {

// Esc (and the Android back key) is the back key; while a text field is selected the editing
// keys edit it (held keys repeat) and Ctrl+V or Shift+Insert pastes the clipboard's text.
void HandleKey(const SDL_KeyboardEvent& key, engine::ui::UiInput& ui);

// Hands a key, typed text or the input method's composition to the UI; false for other events.
bool HandleTextEvent(const SDL_Event& event, engine::ui::UiInput& ui);

// SDL's text input (and with it the system's input method) is on only while a text field is
// selected; the input method's candidate window is placed at the field.
class TextEntry {
public:
    // Once a frame, after the events.
    void Follow(engine::ui::UiInput& ui, SDL_Window* window);

private:
    bool active_ = true;  // SDL starts with text input on
    SDL_Rect last_{0, 0, 0, 0};
};

}  // namespace desktop
