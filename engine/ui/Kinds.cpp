/*
 * Sorts components into kind bits by dynamic type, working the answer out with dynamic_cast once
 * per type and thread and reading it from CachedKind's table afterwards.
 */
#include "engine/ui/Kinds.h"

#include "engine/ui/Button.h"
#include "engine/ui/Label.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

namespace {
struct UiKindTag {};
}  // namespace

std::uint32_t KindOf(const Component& c) {
    return CachedKind<UiKindTag>(c, [](const Component& comp) {
        // Bits add up: a Button is also a UiEventHandler, giving at least 64 + 128 = 192. The
        // result is kept for the whole type, so nothing that differs between instances, such as
        // enabled, may enter it.
        std::uint32_t k = 0;
        if (dynamic_cast<const Widget*>(&comp) != nullptr) k |= kWidget;
        if (dynamic_cast<const Sprite*>(&comp) != nullptr) k |= kSprite;
        if (dynamic_cast<const Label*>(&comp) != nullptr) k |= kLabel;
        if (dynamic_cast<const Panel*>(&comp) != nullptr) k |= kPanel;
        if (dynamic_cast<const ScrollView*>(&comp) != nullptr) k |= kScrollView;
        if (dynamic_cast<const TouchArea*>(&comp) != nullptr) k |= kTouchArea;
        if (dynamic_cast<const Button*>(&comp) != nullptr) k |= kButton;
        if (dynamic_cast<const UiEventHandler*>(&comp) != nullptr) k |= kHandler;
        if (dynamic_cast<const TextInput*>(&comp) != nullptr) k |= kTextInput;
        return k;
    });
}

}  // namespace engine::ui
