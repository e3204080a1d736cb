#include "game/replay/ReplayRecorder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/ui/UiInput.h"
#include "game/net/NetworkingManager.h"
#include "game/rider/CharacterController.h"

namespace game {

namespace {

std::string PrefsJson(engine::Engine& e) {
    nlohmann::json j = nlohmann::json::object();
    if (auto* prefs = e.TryService<engine::Prefs>()) {
        for (const auto& entry : prefs->Values()) {
            auto& slot = j[entry.first];
            std::visit([&slot](const auto& v) { slot = v; }, entry.second);
        }
    }
    return j.dump();
}

}  // namespace

RunStart RunStartOf(engine::Engine& e, std::uint8_t lobby) {
    RunStart s;
    s.lobby = lobby;
    if (engine::Object* group = e.Find(CharacterController::kObjectName)) {
        if (const auto* rider = group->GetComponent<CharacterController>()) {
            s.theme = rider->currThemeID.get();
            s.character = rider->currCharacterID.get();
            s.effect = rider->currTailID.get();
        }
    }
    if (NetworkingManager* net = e.TryManager<NetworkingManager>()) {
        const User_Info& user = net->User();
        s.player = PlayerTagOf(user.User_Code());
        s.account = static_cast<std::uint8_t>((user.No_ads() == 1 ? Replay::kAccountNoAds : 0) |
                                              (user.Restart() == 1 ? Replay::kAccountFreeContinue : 0) |
                                              (user.Double_gold() == 1 ? Replay::kAccountDoubleGold : 0));
    }
    return s;
}

ReplayRecorder::ReplayRecorder(engine::Engine& e, std::uint32_t contentVersion, std::uint32_t bootSeed) : e_(e) {
    replay_.session = true;
    replay_.contentVersion = contentVersion;
    replay_.bootSeed = bootSeed;
    {
        engine::ui::UiInput* ui = &engine::ui::InstallUi(e_);
        ui->SetDeliveryObserver([this](const engine::ui::UiEvent& ev) {
            if (replay_.frameTimes.empty()) return;
            ReplayEvent r;
            r.frame = static_cast<std::uint32_t>(replay_.frameTimes.size() - 1);
            r.event = ev;
            Add(std::move(r));
        });
    }
    auto& random = e_.Service<engine::Random>();
    chainedOnSeed_ = std::move(random.onSeed);
    random.onSeed = [this](std::uint32_t seed) {
        if (chainedOnSeed_) chainedOnSeed_(seed);
        ReplayEvent r;
        r.frame = static_cast<std::uint32_t>(replay_.frameTimes.size());
        r.kind = ReplayEvent::Kind::Seed;
        r.value = seed;
        Add(std::move(r));
        replay_.seed = seed;
    };
}

ReplayRecorder::~ReplayRecorder() {
    if (auto* ui = engine::ui::FindUi(e_)) ui->SetDeliveryObserver({});
    if (auto* random = e_.TryService<engine::Random>()) random->onSeed = std::move(chainedOnSeed_);
}

void ReplayRecorder::Add(ReplayEvent e) {
    if (full_) return;
    if (replay_.events.size() >= Replay::kMaxEvents) {
        full_ = true;
        return;
    }
    replay_.events.push_back(std::move(e));
}

void ReplayRecorder::BeforeFrame(double seconds) {
    if (full_) return;
    if (replay_.frameTimes.empty()) replay_.prefs = PrefsJson(e_);
    if (replay_.frameTimes.size() >= Replay::kMaxFrames) {
        full_ = true;
        inRun_ = false;
        return;
    }
    replay_.frameTimes.push_back(seconds);
}

void ReplayRecorder::PutOn(int character) {
    ReplayEvent r;
    r.frame = static_cast<std::uint32_t>(replay_.frameTimes.size());
    r.kind = ReplayEvent::Kind::Character;
    r.value = character;
    Add(std::move(r));
}

void ReplayRecorder::BeginRunAt(std::size_t index, const RunStart& s) {
    if (full_) return;
    replay_.startFrame = std::min(index, replay_.frameTimes.size());
    replay_.theme = s.theme;
    if (s.seed != 0) replay_.seed = s.seed;
    replay_.player = s.player;
    replay_.lobby = s.lobby;
    replay_.character = s.character;
    replay_.effect = s.effect;
    replay_.account = s.account;
    inRun_ = true;
}

std::optional<Replay> ReplayRecorder::Snapshot(const ReplayResult& result) const {
    if (!inRun_ || full_ || replay_.frameTimes.size() <= replay_.startFrame) return std::nullopt;
    Replay r = replay_;
    // A seed or character given after the last frame belongs to the next frame, not to this run.
    while (!r.events.empty() && r.events.back().frame >= r.frameTimes.size()) r.events.pop_back();
    r.result = result;
    return r;
}

}  // namespace game
