#pragma once
// One tail effect of the catalogue, built from a row of the effect sheet.
#include <string>
#include <string_view>

#include "game/data/Obscured.h"

namespace game {

class Tail_Info {
public:
    // The atlas name of an effect without an icon atlas.
    static constexpr std::string_view kNoAtlas = "none";

    ObscuredInt Tail_ID;
    std::string Tail_Name;
    std::string Tail_Modelname;  // the rider loads "TailEffect/" + this
    ObscuredBool isGot;
    std::string Atlas_name;

    bool Set_Id(std::string_view text);
    void Set_Name(std::string_view text) { Tail_Name = std::string(text); }
    void Set_Model_Name(std::string_view text) { Tail_Modelname = std::string(text); }
    void Set_Atlas_name(std::string_view text) { Atlas_name = std::string(text); }
    bool Set_Got(std::string_view text);
};

}  // namespace game
