#pragma once
// A small headless game for the reply fuzzers: a host with a fake transport, a catalogue of five
// characters and effects, two master quests, and the protocol client with three daily slots.
// The game manager is held still so its loading sequence does not run.
#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "game/headless/GameHost.h"
#include "game/net/NetworkingManager.h"
#include "game/shell/MsgManager.h"

namespace fuzzgame {

class Game {
public:
    Game();
    engine::Engine& e() { return host_->engine(); }
    game::NetworkingManager& net() { return *net_; }
    game::MsgManager& msg() { return *msg_; }
    // Everything of the record and the catalogue that a reply can change, as text.
    std::string Snapshot();
    // The popup shows the client-patch notice.
    bool RejectedAsUnreadable();

private:
    std::unique_ptr<game::GameHost> host_;
    game::NetworkingManager* net_ = nullptr;
    game::MsgManager* msg_ = nullptr;
};

}  // namespace fuzzgame
