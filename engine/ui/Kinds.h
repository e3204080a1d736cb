#pragma once
// Fast answers to "what kind of UI component is this?" for the per-frame walks (drawing, hit
// testing). A dynamic_cast per component and frame is slow (type names are compared), so the
// answer is worked out once per dynamic type and kept.
#include <cstdint>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/Component.h"

namespace engine::ui {

enum KindBit : std::uint32_t {
    kWidget = 1u << 0,
    kSprite = 1u << 1,
    kLabel = 1u << 2,
    kPanel = 1u << 3,
    kScrollView = 1u << 4,
    kTouchArea = 1u << 5,
    kButton = 1u << 6,
    kHandler = 1u << 7,  // a UiEventHandler
    kTextInput = 1u << 8,
};

// The kind bits of the component's dynamic type.
std::uint32_t KindOf(const Component& c);

// `compute(c)` for the first component of each dynamic type, the kept answer afterwards (per
// thread, per `Tag`). For other modules' own kinds.
template <class Tag, class Compute>
std::uint32_t CachedKind(const Component& c, Compute compute) {
    thread_local std::unordered_map<const std::type_info*, std::uint32_t> cache;
    const std::type_info* type = &typeid(c);
    auto it = cache.find(type);
    if (it != cache.end()) return it->second;
    const std::uint32_t kind = compute(c);
    cache.emplace(type, kind);
    return kind;
}

}  // namespace engine::ui
