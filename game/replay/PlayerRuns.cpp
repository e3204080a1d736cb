#include "game/replay/PlayerRuns.h"

#include "engine/core/Engine.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/NetworkingManager.h"
#include "game/rider/CharacterController.h"

namespace game {

namespace {

constexpr const char* kBonusPanelName = "L_Bonus_Panel";

CharacterController* RiderOf(engine::Engine& e) {
    engine::Object* group = e.Find(CharacterController::kObjectName);
    return group != nullptr ? group->GetComponent<CharacterController>() : nullptr;
}

}  // namespace

PlayerRuns::PlayerRuns(engine::Engine& e, ReplayRecorder& recorder, std::function<void(const Replay&)> keep)
    : e_(e), recorder_(recorder), keep_(std::move(keep)) {}

PlayerRuns::~PlayerRuns() {
    if (NetworkingManager* net = e_.TryManager<NetworkingManager>()) net->SetReplaySource({});
}

void PlayerRuns::BeforeFrame(double seconds) {
    // The game's networking manager comes up with its scenes: the replay source goes in then.
    if (!sourceSet_) {
        if (NetworkingManager* net = e_.TryManager<NetworkingManager>()) {
            net->SetReplaySource([this] { return TakeReplay(); });
            net->SetTicketWriter(WithTicketText);
            sourceSet_ = true;
        }
    }
    if (!anyRun_) {
        // How the game came up shapes the lobby the first run starts from: the verifier's stand-in
        // server answers the same way.
        if (e_.Find(LobbyManager::kNickPanelName) != nullptr) lobby_ |= Replay::kLobbyNamedAtStart;
        if (e_.Find(kBonusPanelName) != nullptr) lobby_ |= Replay::kLobbyBonusAtStart;
    }
    if (CharacterController* rider = RiderOf(e_)) {
        if (!recorder_.inRun() && rider->isRun && !rider->isOver && !rider->isGameOver && recorder_.frames() > 0) {
            // The rider set off in the frame just run.
            recorder_.BeginRunAt(recorder_.frames() - 1, RunStartOf(e_, lobby_));
            // The server sees the run start: its ticket goes into the replay once it has come.
            if (NetworkingManager* net = e_.TryManager<NetworkingManager>()) net->Request_Run_Ticket();
            anyRun_ = true;
            down_ = false;
            deaths_.clear();
        }
        if (recorder_.inRun()) {
            const bool dead = rider->isOver || rider->isGameOver;
            if (dead && !down_) deaths_.push_back(rider->lastDeathCause.empty() ? "unknown" : rider->lastDeathCause);
            down_ = dead;
        }
    }
    recorder_.BeforeFrame(seconds);
}

std::optional<std::string> PlayerRuns::TakeReplay() {
    CharacterController* rider = RiderOf(e_);
    if (!recorder_.inRun() || rider == nullptr) return std::nullopt;
    ReplayResult result;
    result.distance = rider->moveDistance.get();
    result.coins = rider->getCoinCount.get();
    result.landings = rider->totalJumpCount.get();
    result.perfectLandings = rider->perfectJumpCount;
    result.fevers = rider->feverCount;
    result.deaths = deaths_;
    std::optional<Replay> replay = recorder_.Snapshot(result);
    recorder_.EndRun();
    if (!replay) return std::nullopt;
    if (keep_) keep_(*replay);
    std::string bytes = EncodeReplay(*replay);
    // Past what a server takes, the run is kept on the device only.
    if (bytes.size() > maxPostedBytes_) return std::nullopt;
    return bytes;
}

}  // namespace game
