#pragma once
// Names of the themes by theme index (0 none, 1 Savanna, 2 Jungle, 3 Glacier, 4 Volcano).
#include <array>
#include <string_view>

namespace game {

struct GlobalVar {
    static constexpr std::array<std::string_view, 5> theme_name{"none", "Savanna", "Jungle", "Glacier", "Volcano"};
};

}  // namespace game
