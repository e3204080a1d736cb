#pragma once
// A text field. Its value is UTF-8; invalid bytes are replaced by U+FFFD, a single-line field
// drops control characters, and characterLimit (when above 0) bounds the length in 16-bit text
// units without ever cutting a character in two. Submit() runs the submit actions with the
// value; the headless runner's "text NAME VALUE" sets the value and submits.
//
// Typing edits at a cursor (a byte offset on a character boundary): Insert puts text there (as
// much of it as the limit leaves room for), Backspace and Delete remove the character before and
// after it, the cursor moves by characters or to either end. An input method's text still being
// composed (Korean syllables, say) is shown at the cursor but is not part of the value until the
// method commits it. While the field is selected its label shows a caret at the cursor.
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

    // Appends text at the end (the cursor goes to the end).
    void Append(std::string_view text);
    // Typing (desktop): at the cursor.
    void Insert(std::string_view text);
    void Backspace();
    void Delete();
    void MoveLeft();
    void MoveRight();
    void MoveHome();
    void MoveEnd();
    std::size_t cursor() const { return cursor_; }
    // The input method's text being composed (empty: none).
    const std::string& composition() const { return composition_; }
    void SetComposition(std::string_view text);
    // What the label shows: the value with the composition and, while selected, the caret.
    std::string DisplayText() const;
    static constexpr std::string_view kCaret = "|";

    // The field that typed text goes to (the UI input selects the field pressed last).
    bool isSelected() const { return selected_; }
    void SetSelected(bool selected);

private:
    void UpdateLabel();
    // Sets the value and puts the cursor at `cursor` (clamped to a boundary of the new value).
    void SetValueAndCursor(std::string text, std::size_t cursor);

    std::string value_;
    std::string composition_;
    std::size_t cursor_ = 0;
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
