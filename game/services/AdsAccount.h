#pragma once
// What the ads layer asks of the layers above it: the one user record (the account's ad perks, the
// time of the last ad), the gold-buff request a watched ad pays for, and the lobby's quest refresh.
// The protocol client and the lobby sit above the ads; the composition root registers an
// implementation as an engine service, so the ads never include their code.
#include "engine/core/Engine.h"
#include "game/progress/User_Info.h"

namespace game {

class AdsAccount {
public:
    virtual ~AdsAccount() = default;

    // The user record the protocol client owns.
    virtual User_Info& User() = 0;
    // Asks the server for the gold buff.
    virtual void Protocol_Gold_Buff() = 0;
    // Tells the lobby on show that a quest-refresh ad has been paid for; false with no lobby up.
    virtual bool Quest_Ads_Complete() = 0;

    // The registered account; throws std::logic_error naming the type when none is wired.
    static AdsAccount& Of(engine::Engine& e) { return e.Service<AdsAccount>(); }
};

}  // namespace game
