// libFuzzer target for the JSON reply handlers behind the dispatcher: the first byte picks the
// command, the rest is the reply text. A reply is applied, or refused with the record unchanged and
// the client-patch popup, or (carrying a rejection marker) ends the game through the cracking popup.
// The Facebook profile (handed to the sign-in) is fuzzed the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/Protocol.h"
#include "fuzz/FuzzGame.h"

namespace {

using common::Protocol;

constexpr std::array<Protocol, 5> kJsonCommands = {Protocol::Quest_List, Protocol::Quest_Get, Protocol::Quest_Clear,
                                                   Protocol::Game_Clear, Protocol::WQuest_List};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t pick = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    fuzzgame::Game g;
    const std::string before = g.Snapshot();

    if (pick % (kJsonCommands.size() + 1) == kJsonCommands.size()) {
        // A Facebook profile: it identifies the user or changes nothing.
        g.net().Set_User_Id(text, game::Auth_Type::FaceBook);
        if (g.net().User().Auth() == game::Auth_Type::Guest && g.Snapshot() != before) std::abort();
        return 0;
    }

    const Protocol call = kJsonCommands[pick % (kJsonCommands.size() + 1)];
    g.net().on_recv({text, std::string(common::ProtocolName(call))});
    if (common::ContainsRejectionMarker(text)) {
        if (g.msg().lastKind() != static_cast<int>(game::Msg_Type::Force_Quit_Cracking)) std::abort();
        if (g.Snapshot() != before) std::abort();
    } else if (g.RejectedAsUnreadable()) {
        if (g.Snapshot() != before) std::abort();
    }
    return 0;
}
