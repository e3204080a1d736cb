#pragma once
// The theme's name by theme index (0 none, 1 Savanna, 2 Jungle, 3 Glacier, 4 Volcano), from the
// theme records.
#include <string>

#include "engine/core/Engine.h"
#include "game/data/Themes.h"

namespace game {

struct GlobalVar {
    // The name of theme `theme`, "none" for 0 and any index that is not a theme.
    static std::string theme_name(engine::Engine& e, int theme) {
        if (!Themes::IsTheme(theme)) return "none";
        return Themes::Of(e).Get(theme).name;
    }
};

}  // namespace game
