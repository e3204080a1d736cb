/*
 * Holds an editable UTF-8 string with a cursor and mirrors it on a label. Incoming text is
 * sanitised and cut to the limit first, then every change of the value goes through
 * SetValueAndCursor, which stores value and cursor together, refreshes the label and runs onChange
 * if the text differs. Because the stored value is therefore valid UTF-8, the editing methods can
 * find character boundaries by skipping continuation bytes.
 */
#include "engine/ui/TextInput.h"

#include "engine/core/Engine.h"
#include "engine/ui/Label.h"

namespace engine::ui {

namespace {

// Decodes one UTF-8 character at `i`: its code point and byte length, or length 0 when the
// bytes there are not a valid sequence (overlong forms, surrogates and values past U+10FFFF
// included).
struct Decoded {
    char32_t cp = 0;
    std::size_t length = 0;
};

// Needs i < s.size(). The lead byte gives the length, the first payload bits and the smallest code
// point that needs that length; each further byte adds six bits. For C3 A9: 3 << 6 | 0x29 = 0xE9.
Decoded DecodeAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return {};
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is invalid.
    if (i + n > s.size()) return {};
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    return {cp, n};
}

// Code points from U+10000 up take a surrogate pair in UTF-16.
std::size_t UnitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

}  // namespace

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const Decoded d = DecodeAt(utf8, i);
        if (d.length == 0) {
            // One unit per bad byte matches the single U+FFFD that SanitizeUtf8 puts in its place.
            ++units;
            ++i;
        } else {
            units += UnitsOf(d.cp);
            i += d.length;
        }
    }
    return units;
}

std::string SanitizeUtf8(std::string_view text, bool keepNewlines) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = DecodeAt(text, i);
        if (d.length == 0) {
            // U+FFFD in UTF-8. Only one byte is skipped, so decoding resumes at the next one; a
            // three-byte character missing its last byte yields two replacements.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const bool control = d.cp < 0x20 || d.cp == 0x7F;
        if (!control || (keepNewlines && d.cp == '\n')) out.append(text.substr(i, d.length));
        i += d.length;
    }
    return out;
}

std::string TruncateUtf16(std::string_view utf8, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const Decoded d = DecodeAt(utf8, i);
        const std::size_t len = d.length == 0 ? 1 : d.length;
        const std::size_t u = d.length == 0 ? 1 : UnitsOf(d.cp);
        // Stops before a character that would not fit whole: with a limit of 2, "a" followed by a
        // two-unit character keeps only "a".
        if (units + u > maxUnits) break;
        units += u;
        i += len;
    }
    return std::string(utf8.substr(0, i));
}

void TextInput::value(std::string_view text) {
    // Sanitising comes first because dropped and replaced bytes change the length that the limit
    // measures.
    std::string v = SanitizeUtf8(text, multiLine);
    if (characterLimit > 0) v = TruncateUtf16(v, static_cast<std::size_t>(characterLimit));
    SetValueAndCursor(std::move(v), std::string::npos);
}

void TextInput::SetValueAndCursor(std::string v, std::size_t cursor) {
    // npos becomes the end of the text; an offset inside a character then moves back to its first
    // byte.
    cursor = std::min(cursor, v.size());
    while (cursor > 0 && cursor < v.size() && (static_cast<unsigned char>(v[cursor]) & 0xC0) == 0x80) --cursor;
    const bool changed = v != value_;
    value_ = std::move(v);
    cursor_ = cursor;
    UpdateLabel();
    if (!changed) return;
    // Iterates over a copy, so an action may add or remove actions while it runs.
    const auto actions = onChange;
    for (const auto& fn : actions) {
        if (fn) fn(value_);
    }
}

void TextInput::AddOnSubmit(Behaviour& target, std::string method) {
    Handle<Behaviour> h = target.handleAs<Behaviour>();
    Engine* eng = &engine();
    std::string who = object().name();
    // Captures the engine, the handle and the name as it is now, but not this field. An empty
    // handle or an unknown method is logged when the action runs.
    onSubmit.push_back([h, method = std::move(method), eng, who = std::move(who)](const std::string&) {
        Behaviour* b = h.get();
        if (b == nullptr || !b->CallMethod(method)) {
            eng->log().Error("TextInput '" + who + "': no operation named '" + method + "'");
        }
    });
}

void TextInput::Submit() {
    const auto actions = onSubmit;
    // Copied so that every action gets the submitted text even if an earlier one clears the field.
    const std::string submitted = value_;
    for (const auto& fn : actions) {
        if (fn) fn(submitted);
    }
}

void TextInput::Append(std::string_view text) {
    std::string v = value_;
    v.append(text);
    value(v);
}

namespace {

bool Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

// The limit trims the new text, not what follows the cursor: with a limit of 5, inserting "xy" in
// the middle of "abcd" gives "abxcd".
void TextInput::Insert(std::string_view text) {
    std::string add = SanitizeUtf8(text, multiLine);
    const std::string before = value_.substr(0, cursor_);
    const std::string after = value_.substr(cursor_);
    if (characterLimit > 0) {
        const std::size_t used = Utf16Length(before) + Utf16Length(after);
        const std::size_t limit = static_cast<std::size_t>(characterLimit);
        // The comparison keeps the unsigned subtraction from wrapping when the value already
        // exceeds the limit, as after characterLimit was lowered.
        add = used >= limit ? std::string() : TruncateUtf16(add, limit - used);
    }
    SetValueAndCursor(before + add + after, before.size() + add.size());
}

void TextInput::Backspace() {
    if (cursor_ == 0) return;
    // Walks back to the character's first byte: from offset 3, after a one-byte and a two-byte
    // character, it stops at 1.
    std::size_t i = cursor_ - 1;
    while (i > 0 && Continuation(value_[i])) --i;
    SetValueAndCursor(value_.substr(0, i) + value_.substr(cursor_), i);
}

void TextInput::Delete() {
    if (cursor_ >= value_.size()) return;
    std::size_t j = cursor_ + 1;
    while (j < value_.size() && Continuation(value_[j])) ++j;
    SetValueAndCursor(value_.substr(0, cursor_) + value_.substr(j), cursor_);
}

void TextInput::MoveLeft() {
    if (cursor_ == 0) return;
    std::size_t i = cursor_ - 1;
    while (i > 0 && Continuation(value_[i])) --i;
    // Moving the cursor leaves the value alone, so onChange does not run.
    cursor_ = i;
    UpdateLabel();
}

void TextInput::MoveRight() {
    if (cursor_ >= value_.size()) return;
    std::size_t j = cursor_ + 1;
    while (j < value_.size() && Continuation(value_[j])) ++j;
    cursor_ = j;
    UpdateLabel();
}

void TextInput::MoveHome() {
    cursor_ = 0;
    UpdateLabel();
}

void TextInput::MoveEnd() {
    cursor_ = value_.size();
    UpdateLabel();
}

void TextInput::SetComposition(std::string_view text) {
    // Newlines are dropped here even in a multi-line field.
    composition_ = SanitizeUtf8(text, false);
    UpdateLabel();
}

void TextInput::SetSelected(bool selected) {
    selected_ = selected;
    // Leaving the field drops a composition the input method did not commit.
    if (!selected) composition_.clear();
    UpdateLabel();
}

std::string TextInput::DisplayText() const {
    // The caret follows the composition: "abcd" with the cursor at 2 and "x" being composed shows
    // "abx|cd" while selected.
    std::string shown = value_.substr(0, cursor_) + composition_;
    if (selected_) shown += kCaret;
    return shown + value_.substr(cursor_);
}

void TextInput::UpdateLabel() {
    Label* l = label.get();
    if (l == nullptr) l = GetComponent<Label>();
    if (l != nullptr) l->text(DisplayText());
}

}  // namespace engine::ui
