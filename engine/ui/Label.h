#pragma once
// A text widget. With a localization term the text is the term's text in the current language,
// refreshed whenever the language (or the term table) changes and whenever the label becomes
// active. Setting the text directly drops the term, so a later language change does not
// overwrite it.
#include <string>

#include "engine/ui/Widget.h"

namespace engine::ui {

enum class Overflow { ShrinkContent, ClampContent, ResizeFreely, ResizeHeight };
enum class Alignment { Left, Center, Right };

class Label : public Cloneable<Label, Widget> {
public:
    int fontSize = 30;
    Overflow overflow = Overflow::ShrinkContent;
    Alignment alignment = Alignment::Center;
    int maxLineCount = 0;  // 0: no limit

    const std::string& text() const { return text_; }
    void text(std::string value);

    const std::string& term() const { return term_; }
    // Shows the term's text (the key itself when no localization is installed).
    void term(std::string key);
    void ClearTerm() { term_.clear(); }
    // Reads the term's text again; nothing when there is no term.
    void RefreshTerm();

protected:
    void OnActivated() override;

private:
    std::string text_;
    std::string term_;
};

}  // namespace engine::ui
