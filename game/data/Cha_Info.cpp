/*
 * Turns cells of the character sheet into the fields of one catalogue entry. Number and switch
 * cells are parsed into a temporary first, so rejected text leaves the field's old value in place.
 * A portrait name is kept only once the engine's resources or atlases confirm that the sprite
 * exists.
 */
#include "game/data/Cha_Info.h"

#include <cctype>

#include "engine/core/Engine.h"
#include "engine/platform/Resources.h"
#include "engine/ui/Atlas.h"
#include "game/data/DataSheet.h"

namespace game {

bool ParseGotFlag(std::string_view text, bool& out) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    auto equalsIgnoringCase = [&](std::string_view word) {
        if (text.size() != word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            // Only the cell's character is lowered, so `word` must be given in lower case: " TRUE
            // " is trimmed to "TRUE" and then matches "true".
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
        }
        return true;
    };
    if (equalsIgnoringCase("true")) {
        out = true;
        return true;
    }
    if (equalsIgnoringCase("false")) {
        out = false;
        return true;
    }
    // `out` stays untouched for unrecognised text such as "1" or an empty cell.
    return false;
}

bool Cha_Info::Set_Id(std::string_view text) {
    const auto v = ParseCellInt(text);
    if (!v) return false;
    Cha_ID = *v;
    return true;
}

void Cha_Info::Set_Image(std::string_view text, engine::Engine* engine) {
    // Cleared first, so an early return or a failed lookup leaves no portrait from an earlier
    // call.
    Cha_Img.clear();
    if (text.empty() || engine == nullptr) return;
    const std::string path = std::string(kPortraitFolder) + std::string(text);
    bool found = false;
    if (const auto* resources = engine->TryService<engine::Resources>()) found = resources->Exists(path);
    if (!found) {
        if (const auto* atlases = engine->TryService<engine::ui::AtlasRegistry>()) {
            std::string_view folder = kPortraitFolder;
            // The atlas is looked up without the trailing slash, as "Lobby_NPC/Sprite".
            folder.remove_suffix(1);
            found = atlases->HasSprite(folder, text);
        }
    }
    if (found) Cha_Img = std::string(text);
}

bool Cha_Info::Set_Theme(std::string_view text) {
    const auto v = ParseCellInt(text);
    if (!v) return false;
    Cha_Theme = *v;
    return true;
}

bool Cha_Info::Set_Got(std::string_view text) {
    bool got = false;
    if (!ParseGotFlag(text, got)) return false;
    isGot = got;
    return true;
}

}  // namespace game
