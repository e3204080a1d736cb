/*
 * Fills a label's text either directly or from a localization key, which RefreshTerm looks up when
 * the key is set and again on activation.
 */
#include "engine/ui/Label.h"

#include "engine/core/Engine.h"
#include "engine/platform/Localization.h"
#include "engine/ui/UiInput.h"

namespace engine::ui {

void Label::text(std::string value) {
    term_.clear();
    text_ = std::move(value);
}

void Label::term(std::string key) {
    term_ = std::move(key);
    // Make sure language changes reach the labels from now on.
    if (UiInput* ui = engine().TryService<UiInput>()) ui->ConnectLocalization();
    RefreshTerm();
}

void Label::RefreshTerm() {
    // Without this, activation would overwrite text that was set directly.
    if (term_.empty()) return;
    const Localization* loc = engine().TryService<Localization>();
    text_ = loc != nullptr ? loc->GetTerm(term_) : term_;
}

void Label::OnActivated() { RefreshTerm(); }

}  // namespace engine::ui
