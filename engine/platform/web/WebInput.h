#pragma once
// The page's input for the UI: the canvas's touches and mouse as the one pointer (the first
// finger down drives it until it lifts; the mouse when no finger is down), Escape and the
// browser's history back as the back key, Enter and Backspace for the text being typed, and a
// text field of the page that takes the typing (so a phone's keyboard opens) while a text input
// of the game is selected. Positions map from the canvas's CSS pixels to the 720 x 1280 canvas
// through the same letterbox as the picture.
#include <functional>
#include <string>

#include <glm/vec2.hpp>

namespace engine::ui {
class UiInput;
}

namespace engine::web {

class WebInput {
public:
    // `target` is the canvas's selector ("#canvas"). `onGesture` runs inside every touch, click
    // and key handler (the moments a browser lets a page start sound or go full screen).
    WebInput(ui::UiInput& ui, std::string target, std::function<void()> onGesture);
    ~WebInput();
    WebInput(const WebInput&) = delete;
    WebInput& operator=(const WebInput&) = delete;

    // The canvas's size in CSS pixels and in drawable pixels, as last measured by the frame loop.
    void SetSizes(glm::vec2 cssSize, glm::vec2 drawableSize) { css_ = cssSize, drawable_ = drawableSize; }
    // Once a frame: shows and focuses the page's text field while a text input is selected.
    void Update();

    // Entry points for the page's own handlers.
    void Back();
    void TextChanged(const std::string& value);
    void TextSubmitted();

    // For the html5 callbacks.
    bool OnPointerDown(glm::vec2 cssPoint, long id);
    bool OnPointerMove(glm::vec2 cssPoint, long id);
    bool OnPointerUp(long id);
    bool OnKey(const char* key);
    void Gesture() const {
        if (onGesture_) onGesture_();
    }

private:
    ui::UiInput& ui_;
    std::string target_;
    std::function<void()> onGesture_;
    glm::vec2 css_{0.0f};
    glm::vec2 drawable_{0.0f};
    bool down_ = false;
    long pointer_ = 0;
    bool editing_ = false;
    std::string typed_;  // the text field's value as the game last heard it
};

}  // namespace engine::web
