// libFuzzer target for the user-data reply: any text must be either applied whole (the data is
// then loaded) or refused whole (nothing of the record or the catalogue changes, and the game ends
// through the client-patch popup). Never a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzGame.h"
#include "game/net/UserDataReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The reader alone: it answers with a reply or an error, never both.
    const game::UserDataParse parsed = game::ParseUserDataReply(text);
    if (parsed.reply.has_value() == !parsed.error.empty()) std::abort();

    // The whole handler in a game.
    fuzzgame::Game g;
    const std::string before = g.Snapshot();
    g.net().Execute_User_Data(text);
    if (g.net().check_data_load()) {
        if (!parsed.reply || g.msg().isShowing()) std::abort();
    } else {
        if (!g.RejectedAsUnreadable()) std::abort();
        if (g.Snapshot() != before) std::abort();
    }
    return 0;
}
