#pragma once
// The sprite names of each atlas, as the content registers them. Sprite-frame animations read
// their frames from here; the renderer's backend maps names to pictures.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine::ui {

class AtlasRegistry {
public:
    // Replaces the atlas's sprite list (kept sorted by name, without repeats).
    void Register(std::string atlas, std::vector<std::string> spriteNames);
    bool Has(std::string_view atlas) const { return atlases_.find(atlas) != atlases_.end(); }
    bool HasSprite(std::string_view atlas, std::string_view sprite) const;
    // Sorted sprite names of the atlas starting with `prefix` (every name for an empty prefix);
    // empty for an unknown atlas.
    std::vector<std::string> SpritesWithPrefix(std::string_view atlas, std::string_view prefix) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> atlases_;
};

}  // namespace engine::ui
