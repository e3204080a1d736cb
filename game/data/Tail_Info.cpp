/*
 * Fills a tail effect's number and got flag from cell text; text that does not parse leaves the
 * field unchanged.
 */
#include "game/data/Tail_Info.h"

#include "game/data/Cha_Info.h"
#include "game/data/DataSheet.h"

namespace game {

bool Tail_Info::Set_Id(std::string_view text) {
    const auto v = ParseCellInt(text);
    if (!v) return false;
    Tail_ID = *v;
    return true;
}

bool Tail_Info::Set_Got(std::string_view text) {
    bool got = false;
    if (!ParseGotFlag(text, got)) return false;
    isGot = got;
    return true;
}

}  // namespace game
