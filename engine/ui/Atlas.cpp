/*
 * Stores each atlas's sprite names sorted and without repeats at registration, so that later
 * lookups can rely on that order.
 */
#include "engine/ui/Atlas.h"

#include <algorithm>

namespace engine::ui {

void AtlasRegistry::Register(std::string atlas, std::vector<std::string> spriteNames) {
    // Sorting comes first: unique drops adjacent repeats, and binary_search needs the order. It
    // goes by character, so run_10 comes before run_2.
    std::sort(spriteNames.begin(), spriteNames.end());
    spriteNames.erase(std::unique(spriteNames.begin(), spriteNames.end()), spriteNames.end());
    atlases_[std::move(atlas)] = std::move(spriteNames);
}

bool AtlasRegistry::HasSprite(std::string_view atlas, std::string_view sprite) const {
    auto it = atlases_.find(atlas);
    return it != atlases_.end() && std::binary_search(it->second.begin(), it->second.end(), sprite);
}

std::vector<std::string> AtlasRegistry::SpritesWithPrefix(std::string_view atlas, std::string_view prefix) const {
    std::vector<std::string> out;
    auto it = atlases_.find(atlas);
    if (it == atlases_.end()) return out;
    for (const std::string& name : it->second) {
        if (name.starts_with(prefix)) out.push_back(name);
    }
    return out;
}

}  // namespace engine::ui
