#pragma once
// A text field. Its value is UTF-8; invalid bytes are replaced by U+FFFD, a single-line field
// drops control characters, and characterLimit (when above 0) bounds the length in 16-bit text
// units without ever cutting a character in two. Submit() runs the submit actions with the
// value; the headless runner's "text NAME VALUE" sets the value and submits.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/Events.h"

namespace engine::ui {

class Label;

class TextInput : public Cloneable<TextInput, Component>, public UiEventHandler {
public:
    using SubmitAction = std::function<void(const std::string& value)>;

    int characterLimit = 0;  // 0: no limit
    bool multiLine = false;
    Handle<Label> label;  // shows the value; empty: the label on the same object, if any
    std::vector<SubmitAction> onSubmit;
    std::vector<SubmitAction> onChange;

    const std::string& value() const { return value_; }
    void value(std::string_view text);

    void AddOnSubmit(SubmitAction fn) { onSubmit.push_back(std::move(fn)); }
    // Calls the operation by name on the behaviour (it reads value() itself).
    void AddOnSubmit(Behaviour& target, std::string method);
    void Submit();

    // Typing (desktop): appends text at the end, removes the last character.
    void Append(std::string_view text);
    void Backspace();

    // The field that typed text goes to (the UI input selects the field pressed last).
    bool isSelected() const { return selected_; }
    void SetSelected(bool selected) { selected_ = selected; }

private:
    void UpdateLabel();

    std::string value_;
    bool selected_ = false;
};

// Length in UTF-16 code units of UTF-8 text (an invalid byte counts as one unit).
std::size_t Utf16Length(std::string_view utf8);
// Valid UTF-8: every invalid sequence replaced by U+FFFD; without `keepNewlines` control
// characters are dropped, with it only '\n' among them is kept.
std::string SanitizeUtf8(std::string_view text, bool keepNewlines);
// The longest prefix of valid UTF-8 text that fits in `maxUnits` UTF-16 code units.
std::string TruncateUtf16(std::string_view utf8, std::size_t maxUnits);

}  // namespace engine::ui
