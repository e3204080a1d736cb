/*
 * Builds a game host on a fake transport with small fixed tables, and gives its state as text that
 * can be compared before and after a reply. The constructor makes the engine current first, then
 * fills the managers through Instance() and keeps two of them for later calls.
 */
#include "fuzz/FuzzGame.h"

#include <nlohmann/json.hpp>

#include "engine/platform/FakeHttpTransport.h"
#include "game/data/ChaManager.h"
#include "game/data/Sinfo.h"
#include "game/net/NetDump.h"
#include "game/progress/QuestManager.h"
#include "game/shell/GameManager.h"

namespace fuzzgame {

Game::Game() {
    game::HostOptions o;
    o.headless = true;
    o.deviceId = "fuzz-device";
    o.transport = std::make_shared<engine::FakeHttpTransport>();
    host_ = std::make_unique<game::GameHost>(o);
    engine::Engine& en = host_->engine();
    en.MakeCurrent();
    en.log().SetMemoryLimit(64);
    game::Sinfo::Set_Uri("http://fuzz.test/");
    game::GameManager::Instance().object().SetActive(false);

    auto& cha = game::ChaManager::Instance();
    for (int id = 0; id < 5; ++id) {
        game::Cha_Info c;
        c.Cha_ID = id;
        // Only character 0 starts owned, so a change to ids 1 to 4 shows in Snapshot.
        c.isGot = id == 0;
        cha.Characters.push_back(c);
        game::Tail_Info t;
        t.Tail_ID = id;
        cha.TailEffects.push_back(t);
    }
    auto& quests = game::QuestManager::Instance();
    quests.Master_Quests = {
        game::Quest_Info(5, common::Quest_Action::Get_Coin, 0, 50, 300001, 20, "Coins", "Pick coins", 0),
        game::Quest_Info(6, common::Quest_Action::NPC_Hit, 0, 80, 0, 30, "Hops", "Land", 1),
    };
    net_ = &game::NetworkingManager::Instance();
    net_->User().Receive_Quests(std::vector<game::Quest_Info>(3));
    net_->User().Theme_Top_Score(std::vector<game::ObscuredInt>(5));
    msg_ = &game::MsgManager::Instance();
}

std::string Game::Snapshot() {
    nlohmann::json j = game::DumpUser(e());
    nlohmann::json owned = nlohmann::json::array();
    // Characters come first, then effects: with five of each, index 7 is the effect with id 2.
    for (const auto& c : game::ChaManager::Instance().Characters) owned.push_back(c.isGot.get());
    for (const auto& t : game::ChaManager::Instance().TailEffects) owned.push_back(t.isGot.get());
    j["owned"] = owned;
    // Invalid UTF-8 is replaced, as dump would otherwise throw on it.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool Game::RejectedAsUnreadable() {
    return msg_->isShowing() && msg_->lastKind() == static_cast<int>(game::Msg_Type::Force_Quit_By_Client);
}

}  // namespace fuzzgame
