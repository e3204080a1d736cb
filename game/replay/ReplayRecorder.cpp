/*
 * Builds one Replay of the whole session by listening to the engine while the game runs. The
 * constructor hooks input delivery, reply hand-over, clock jumps and seeding, and the hooks feed
 * Add, which keeps the events in frame order. BeforeFrame must be called before each frame runs,
 * since the count of recorded frame times is what gives an event its frame. BeginRunAt marks where
 * a run starts within the session, and Snapshot copies the recording with that run's result. Once
 * a limit is reached, `full_` stops all recording and Snapshot gives nothing.
 */
#include "game/replay/ReplayRecorder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <utility>
#include <variant>

#include "engine/core/Engine.h"
#include "engine/platform/Device.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/ui/UiInput.h"
#include "game/net/NetworkingManager.h"
#include "game/rider/CharacterController.h"

namespace game {

namespace {

// Without a Prefs service this gives an empty JSON object.
std::string PrefsJson(engine::Engine& e) {
    nlohmann::json j = nlohmann::json::object();
    if (auto* prefs = e.TryService<engine::Prefs>()) {
        for (const auto& entry : prefs->Values()) {
            auto& slot = j[entry.first];
            // The visit stores each value under its own type, so an integer stays an integer in
            // the JSON.
            std::visit([&slot](const auto& v) { slot = v; }, entry.second);
        }
    }
    return j.dump();
}

}  // namespace

// What cannot be found (no rider, no networking manager) leaves its fields at their defaults. The
// seed is not filled in here.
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
        // An account with No_ads and Double_gold at 1 gets 1 | 4 = 5.
        s.account = static_cast<std::uint8_t>((user.No_ads() == 1 ? Replay::kAccountNoAds : 0) |
                                              (user.Restart() == 1 ? Replay::kAccountFreeContinue : 0) |
                                              (user.Double_gold() == 1 ? Replay::kAccountDoubleGold : 0));
        // The timed buff as the game read it from the server (none: never had one).
        if (user.Buff_Time() != common::MinDateTime()) s.goldBuffEnd = user.Buff_Time().time_since_epoch().count();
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
            // Input before the first frame has no frame to belong to and is dropped; the index
            // below would also wrap around at size 0.
            if (replay_.frameTimes.empty()) return;
            ReplayEvent r;
            r.frame = static_cast<std::uint32_t>(replay_.frameTimes.size() - 1);
            r.event = ev;
            Add(std::move(r));
        });
    }
    if (auto* http = e_.TryService<engine::HttpClient>()) {
        http->SetHandOverObserver([this](std::uint64_t request) {
            // (One handed over before the first frame is seen in the first.)
            ReplayEvent r;
            r.frame = static_cast<std::uint32_t>(replay_.frameTimes.empty() ? 0 : replay_.frameTimes.size() - 1);
            r.kind = ReplayEvent::Kind::Reply;
            r.value = static_cast<std::int64_t>(request);
            Add(std::move(r));
        });
    }
    if (auto* device = e_.TryService<engine::Device>()) {
        // The window's clock jumps after the frame's time is recorded and before the frame runs.
        chainedOnJump_ = std::move(device->onJump);
        // The handler that was there before still runs, ahead of the recording; the destructor
        // puts it back.
        device->onJump = [this](std::chrono::nanoseconds by) {
            if (chainedOnJump_) chainedOnJump_(by);
            ReplayEvent r;
            r.frame = static_cast<std::uint32_t>(replay_.frameTimes.empty() ? 0 : replay_.frameTimes.size() - 1);
            r.kind = ReplayEvent::Kind::ClockJump;
            r.value = by.count();
            Add(std::move(r));
        };
    }
    auto& random = e_.Service<engine::Random>();
    chainedOnSeed_ = std::move(random.onSeed);
    random.onSeed = [this](std::uint32_t seed) {
        if (chainedOnSeed_) chainedOnSeed_(seed);
        ReplayEvent r;
        // The seed counts for the frame about to start: with 100 frames recorded (0 to 99) it gets
        // frame 100.
        r.frame = static_cast<std::uint32_t>(replay_.frameTimes.size());
        r.kind = ReplayEvent::Kind::Seed;
        r.value = seed;
        Add(std::move(r));
        replay_.seed = seed;
    };
}

// The hooks capture `this`, so they must be gone before the recorder is.
ReplayRecorder::~ReplayRecorder() {
    if (auto* ui = engine::ui::FindUi(e_)) ui->SetDeliveryObserver({});
    if (auto* random = e_.TryService<engine::Random>()) random->onSeed = std::move(chainedOnSeed_);
    if (auto* http = e_.TryService<engine::HttpClient>()) http->SetHandOverObserver({});
    if (auto* device = e_.TryService<engine::Device>()) device->onJump = std::move(chainedOnJump_);
}

void ReplayRecorder::Add(ReplayEvent e) {
    if (full_) return;
    // One lost event would make the playback differ, so the recording ends here instead of going
    // on with a gap.
    if (replay_.events.size() >= Replay::kMaxEvents) {
        full_ = true;
        return;
    }
    // In frame order (a seed given for the next frame may come before a reply of this one).
    if (!replay_.events.empty() && replay_.events.back().frame > e.frame) {
        // With a Seed for frame 10 already stored, a Reply of frame 9 goes in before it, but after
        // the other events of frame 9, so those keep their order of arrival.
        const auto at = std::upper_bound(replay_.events.begin(), replay_.events.end(), e.frame,
                                         [](std::uint32_t f, const ReplayEvent& x) { return f < x.frame; });
        replay_.events.insert(at, std::move(e));
        return;
    }
    replay_.events.push_back(std::move(e));
}

void ReplayRecorder::BeforeFrame(double seconds) {
    if (full_) return;
    // Preferences and clock are read once, before the first frame can change them.
    if (replay_.frameTimes.empty()) {
        replay_.prefs = PrefsJson(e_);
        if (auto* device = e_.TryService<engine::Device>())
            replay_.startTime = std::chrono::duration_cast<std::chrono::nanoseconds>(device->UtcNow().time_since_epoch()).count();
    }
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

// Frames before `index` stay in the replay; a later call moves the start to the next run. An index
// equal to the frame count means the run begins with the next frame.
void ReplayRecorder::BeginRunAt(std::size_t index, const RunStart& s) {
    if (full_) return;
    replay_.startFrame = std::min(index, replay_.frameTimes.size());
    replay_.theme = s.theme;
    // A zero seed keeps the one last seen by the random generator's hook.
    if (s.seed != 0) replay_.seed = s.seed;
    replay_.player = s.player;
    replay_.lobby = s.lobby;
    replay_.character = s.character;
    replay_.effect = s.effect;
    replay_.account = s.account;
    replay_.goldBuffEnd = s.goldBuffEnd;
    inRun_ = true;
}

std::optional<Replay> ReplayRecorder::Snapshot(const ReplayResult& result) const {
    // With `startFrame` 100, at least 101 frames are needed, so that the run has a frame of its
    // own.
    if (!inRun_ || full_ || replay_.frameTimes.size() <= replay_.startFrame) return std::nullopt;
    // Trimming works on a copy, so the recorder keeps those events for the next frame and can go
    // on.
    Replay r = replay_;
    // A seed or character given after the last frame belongs to the next frame, not to this run.
    while (!r.events.empty() && r.events.back().frame >= r.frameTimes.size()) r.events.pop_back();
    r.result = result;
    return r;
}

}  // namespace game
