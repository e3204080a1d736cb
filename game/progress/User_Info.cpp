/*
 * Answers whether one of four account flags is on, and looks up a theme's best distance without
 * overrunning the array.
 */
#include "game/progress/User_Info.h"

namespace game {

bool User_Info::hasAccountPerk() const {
    return Double_gold() == 1 || Quest_reset() == 1 || Restart() == 1 || No_ads() == 1;
}

std::int32_t User_Info::Top_Score_Of(int theme) const {
    if (theme < 0 || static_cast<std::size_t>(theme) >= theme_Top_Score.size()) return 0;
    return theme_Top_Score[static_cast<std::size_t>(theme)];
}

}  // namespace game
