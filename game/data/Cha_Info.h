#pragma once
// One playable character of the catalogue, built from a row of the character sheet.
#include <string>
#include <string_view>

#include "game/data/Obscured.h"

namespace engine {
class Engine;
}

namespace game {

class Cha_Info {
public:
    // Portraits are looked up under this folder (as a packaged resource or an atlas of that name).
    static constexpr std::string_view kPortraitFolder = "Lobby_NPC/Sprite/";

    ObscuredInt Cha_ID;
    std::string Cha_Img;  // the portrait's sprite name; empty when no such sprite exists
    std::string Cha_Desc;
    std::string Cha_Name;
    ObscuredInt Cha_Theme;  // 1 Savanna, 2 Jungle, 3 Glacier, 4 Volcano; -1 never listed
    std::string Cha_Modelname;
    ObscuredBool isGot;  // the player owns it

    // Setters from cell text; the number and switch setters return false (nothing set) for text
    // that is not a decimal integer / "true" or "false".
    bool Set_Id(std::string_view text);
    void Set_Name(std::string_view text) { Cha_Name = std::string(text); }
    void Set_Desc(std::string_view text) { Cha_Desc = std::string(text); }
    // Keeps the sprite name when the portrait exists in `engine`'s resources or atlases, else empty.
    void Set_Image(std::string_view text, engine::Engine* engine);
    bool Set_Theme(std::string_view text);
    void Set_Model_Name(std::string_view text) { Cha_Modelname = std::string(text); }
    bool Set_Got(std::string_view text);
};

// "true" / "false" in any case, surrounding white space ignored.
bool ParseGotFlag(std::string_view text, bool& out);

}  // namespace game
