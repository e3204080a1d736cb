#include "game/bot/BotRunner.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <ostream>

#include "engine/platform/Device.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Random.h"
#include "engine/ui/UiInput.h"
#include "game/data/ChaManager.h"
#include "game/headless/GameHost.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/NetworkingManager.h"
#include "game/lobby/LobbyTitle.h"
#include "game/replay/ReplayRecorder.h"
#include "game/rider/CharacterController.h"
#include "game/shell/GameManager.h"

namespace game {

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr const char* kBotNickname = "HerdBot";
constexpr const char* kNickInputName = "Nick_Input";
constexpr const char* kBonusPanelName = "L_Bonus_Panel";
constexpr const char* kBonusButtonName = "LBonus_Btn";

CharacterController* FindRiderController(engine::Engine& e) {
    engine::Object* group = e.Find(CharacterController::kObjectName);
    return group != nullptr ? group->GetComponent<CharacterController>() : nullptr;
}

bool LobbyUp(engine::Engine& e) {
    const CharacterController* r = FindRiderController(e);
    return r != nullptr && GameManager::Instance().Load_Complete && r->isGameStart && r->isGameStartReady &&
           r->currCharacterID.get() >= 0;
}

}  // namespace

nlohmann::json BotReportJson(const BotRunReport& r) {
    return nlohmann::json{
        {"seed", r.seed},
        {"theme", r.theme},
        {"distance", r.distance},
        {"coins", r.coins},
        {"landings", r.landings},
        {"perfect", r.perfectLandings},
        {"fevers", r.fevers},
        {"doubleJumps", r.doubleJumps},
        {"continued", r.continued},
        {"cause", r.cause},
        {"deaths", r.deaths},
        {"seconds", std::round(r.seconds * 10.0) / 10.0},
    };
}

BotSession::BotSession(GameHost& host, BotRunOptions options, std::function<void()> beforeFrame)
    : host_(host), options_(options), beforeFrame_(std::move(beforeFrame)), bot_(host.engine(), [&] {
          BotOptions b;
          b.takeContinue = options.takeContinue;
          return b;
      }()) {
    if (options_.onReplay && options_.recorder == nullptr && host_.engine().time().frameCount == 0) {
        ownRecorder_ = std::make_unique<ReplayRecorder>(host_.engine(), contentVersion(), host_.options().seed);
        options_.recorder = ownRecorder_.get();
        host_.SetFrameObserver([r = ownRecorder_.get()](double s) { r->BeforeFrame(s); });
    }
}

BotSession::~BotSession() {
    if (ownRecorder_) host_.SetFrameObserver({});
}

void BotSession::Frame() {
    if (beforeFrame_) beforeFrame_();
    if (options_.frameSeconds) {
        host_.Frame(options_.frameSeconds());
    } else {
        host_.Frame();
    }
}

bool BotSession::WaitFor(const std::function<bool()>& ready, double seconds) {
    for (double t = 0.0; t < seconds; t += kFrame) {
        if (ready()) return true;
        Frame();
        if (host_.quitRequested()) return false;
    }
    return ready();
}

bool BotSession::WaitForStartLine(double seconds) {
    return WaitFor([&] { return LobbyUp(host_.engine()); }, seconds);
}

bool BotSession::Boot(std::string* error) {
    engine::Engine& e = host_.engine();
    auto fail = [&](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    // A player who has been through the tutorials.
    if (auto* prefs = e.TryService<engine::Prefs>()) {
        for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
            prefs->SetInt(key, 1);
        }
    }
    // The title over the lobby takes the first tap, as it does a player's, and a login bonus due
    // today opens its panel, which takes the taps until it is collected. The bot taps the title
    // as soon as it shows, while the lobby is still being set up, so that the lobby idles no
    // longer before the first run than it would without them (the run starts from the same herd).
    engine::ui::UiInput* ui = engine::ui::FindUi(e);
    if (ui == nullptr) return fail("the game has no input layer");
    bool titleTapped = false;
    bool bonusCollected = false;
    const auto closePanels = [&] {
        if (!titleTapped && e.Find(kLobbyTitleName) != nullptr) {
            ui->Tap(0.0f, 0.0f);
            titleTapped = true;
        }
        if (!bonusCollected && e.Find(kBonusPanelName) != nullptr) {
            ui->Click(kBonusButtonName);
            bonusCollected = true;
        }
    };
    const auto lobbyUp = [&] {
        closePanels();
        return LobbyUp(e);
    };
    if (!WaitFor(lobbyUp, options_.maxBootSeconds)) {
        return fail("the lobby did not come up within " + std::to_string(static_cast<int>(options_.maxBootSeconds)) +
                    " s of start-up");
    }
    // A new player meets the nickname panel, which takes the taps: the bot names itself, typing
    // into the panel's field as a player would, so that a recording of its input replays the
    // same start.
    if (e.Find(LobbyManager::kNickPanelName) != nullptr) {
        namedAtStart_ = true;
        ui->Text(kNickInputName, kBotNickname);
    }
    const auto closed = [&] {
        closePanels();
        return e.Find(kLobbyTitleName) == nullptr && e.Find(LobbyManager::kNickPanelName) == nullptr &&
               e.Find(kBonusPanelName) == nullptr;
    };
    if (!WaitFor(closed, 10.0)) {
        if (e.Find(kLobbyTitleName) != nullptr) return fail("the title over the lobby did not close on a tap");
        if (e.Find(LobbyManager::kNickPanelName) != nullptr) {
            return fail("the nickname panel did not close after the bot named itself");
        }
        return fail("the login bonus panel did not close after the bot collected the bonus");
    }
    bonusAtStart_ = bonusCollected;
    CharacterController* rider = FindRiderController(e);
    theme_ = rider->currThemeID.get();
    if (options_.theme != 0 && options_.theme != theme_) {
        int id = -1;
        for (const Cha_Info& c : ChaManager::Instance().Characters) {
            if (c.Cha_Theme == options_.theme && c.Cha_ID >= 0) {
                id = c.Cha_ID;
                break;
            }
        }
        if (id < 0) return fail("no character of theme " + std::to_string(options_.theme) + " in the catalogue");
        if (options_.recorder != nullptr) options_.recorder->PutOn(id);
        rider->Character_Change(id);
        theme_ = options_.theme;
        if (!WaitForStartLine(10.0)) return fail("the theme's start line did not come up");
    }
    return true;
}

bool BotSession::PlayRun(std::uint32_t seed, BotRunReport& report, std::string* error) {
    engine::Engine& e = host_.engine();
    bot_.NewRun(seed, theme_);
    bool seeded = false;
    const double start = e.time().unscaledTime;
    ReplayRecorder* recorder = options_.recorder;
    if (recorder != nullptr && (!options_.onReplay || recorder->full())) recorder = nullptr;
    NetworkingManager& net = NetworkingManager::Instance();
    // The run's replay goes to the server with its result, as the game sends it: in the frame the
    // result panel is left (while the recording still runs) or later.
    if (recorder != nullptr) {
        handOff_->live = recorder;
        handOff_->result = [this] { return ResultOf(bot_.report()); };
        handOff_->sent = false;
        handOff_->unsent.reset();
        net.SetTicketWriter(WithTicketText);
        net.SetReplaySource([h = handOff_]() -> std::optional<std::string> {
            if (h->live != nullptr && h->live->inRun()) {
                h->sent = true;
                std::optional<Replay> r = h->live->Snapshot(h->result());
                if (!r) return std::nullopt;
                std::string bytes = EncodeReplay(*r);
                if (bytes.size() > Replay::kMaxPostedBytes) return std::nullopt;
                return bytes;
            }
            if (!h->unsent.has_value()) return std::nullopt;
            std::string bytes = std::move(*h->unsent);
            h->unsent.reset();
            if (bytes.size() > Replay::kMaxPostedBytes) return std::nullopt;
            return bytes;
        });
    }
    struct EndLive {
        ReplayHandOff& h;
        ~EndLive() {
            h.live = nullptr;
            h.result = {};
        }
    } endLive{*handOff_};
    while (!bot_.finished()) {
        if (!seeded && bot_.phase() == RiderBot::Phase::WaitStart) {
            e.Service<engine::Random>().Seed(seed);
            seeded = true;
            if (recorder != nullptr) {
                RunStart s = RunStartOf(e, static_cast<std::uint8_t>((namedAtStart_ ? Replay::kLobbyNamedAtStart : 0) |
                                                                     (bonusAtStart_ ? Replay::kLobbyBonusAtStart : 0)));
                s.theme = theme_;
                s.seed = seed;
                recorder->BeginRun(s);
                // The server sees the run start: its ticket goes into the replay once it has come.
                net.Request_Run_Ticket();
            }
        }
        bot_.Tick();
        Frame();
        if (host_.quitRequested()) {
            if (error != nullptr) *error = "the game quit during the run";
            report = bot_.report();
            return false;
        }
        if (e.time().unscaledTime - start > options_.maxRunSeconds) {
            report = bot_.report();
            const CharacterController* rider = FindRiderController(e);
            report.distance = rider != nullptr ? rider->moveDistance.get() : 0.0f;
            report.cause = "timeout";
            if (error != nullptr) *error = "the run did not end within the time limit";
            if (recorder != nullptr) recorder->EndRun();
            return false;
        }
    }
    report = bot_.report();
    if (recorder != nullptr) {
        std::optional<Replay> replay = recorder->Snapshot(ResultOf(report));
        recorder->EndRun();
        if (replay) {
            if (!handOff_->sent) handOff_->unsent = EncodeReplay(*replay);
            options_.onReplay(*replay);
        }
    }
    return true;
}

bool BotSession::Settle(double seconds) {
    engine::HttpClient* http = host_.engine().TryService<engine::HttpClient>();
    int frames = 0;
    // A request starts in the frame after it is asked for and its reply is handled in the frame
    // after it lands: a few frames with nothing in flight.
    return WaitFor([&] { return ++frames > 3 && (http == nullptr || http->InFlight() == 0); }, seconds);
}

std::uint32_t BotSession::contentVersion() {
    if (!contentVersionKnown_) {
        contentVersion_ = ContentVersionOf(host_.options().packageDir.string());
        contentVersionKnown_ = true;
    }
    return contentVersion_;
}

bool BotSession::StartReplay(const Replay& replay, std::string* error) {
    cursor_.reset();
    engine::Engine& e = host_.engine();
    if (replay.contentVersion != contentVersion()) {
        if (error != nullptr) {
            *error = "the replay was recorded with other content (version " + std::to_string(replay.contentVersion) +
                     ", this game has " + std::to_string(contentVersion()) + ")";
        }
        return false;
    }
    engine::ui::UiInput* ui = engine::ui::FindUi(e);
    if (ui == nullptr) {
        if (error != nullptr) *error = "the game has no input layer";
        return false;
    }
    auto cursor = std::make_unique<ReplayCursor>();
    cursor->replay = &replay;
    cursor->ui = ui;
    cursor->report.seed = replay.seed;
    cursor->report.theme = replay.theme;
    if (replay.session) {
        // The session from the game's first frame: nothing may have run before it.
        if (e.time().frameCount != 0) {
            if (error != nullptr) *error = "a session replay is played on a game that has not run a frame yet";
            return false;
        }
        if (!ApplyPrefs(e, replay, error)) return false;
        if (replay.format >= 5) {
            // The device clock the live session read, and its server replies in the frames they
            // came in (held until then when they come sooner).
            if (replay.startTime != 0)
                e.Service<engine::Device>().UseSimulatedClock(
                    std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::nanoseconds(replay.startTime))));
            e.Service<engine::HttpClient>().HoldReplies(replay.replyFrames(), replay.frameTimes.size());
        }
    } else if (replay.theme != theme_) {
        if (error != nullptr) *error = "the replay's theme " + std::to_string(replay.theme) + " is not the one put on";
        return false;
    }
    // The lobby as it was when the run began: as many frames of it as the live game had run.
    if (!replay.session && replay.startFrame > 0) {
        if (e.time().frameCount > replay.startFrame) {
            if (error != nullptr) {
                *error = "the game came up later (frame " + std::to_string(e.time().frameCount) +
                         ") than the recorded run began (frame " + std::to_string(replay.startFrame) + ")";
            }
            return false;
        }
        while (e.time().frameCount < replay.startFrame) {
            if (beforeFrame_) beforeFrame_();
            host_.Frame(kFrame);
            if (host_.quitRequested()) {
                if (error != nullptr) *error = "the game quit before the replay";
                return false;
            }
        }
    }
    if (!replay.session) e.Service<engine::Random>().Seed(replay.seed);
    // The game posts the replay with each run's result, as the live game did, so that the two go
    // through the same requests and frames (a session replay's earlier runs post it too).
    handOff_->live = nullptr;
    handOff_->sent = false;
    const std::string bytes = EncodeReplay(replay);
    handOff_->unsent = bytes;
    NetworkingManager::Instance().SetReplaySource(
        [h = handOff_, bytes, session = replay.session]() -> std::optional<std::string> {
            if (session) return bytes;
            std::optional<std::string> out = std::move(h->unsent);
            h->unsent.reset();
            return out;
        });
    cursor->runFrom = replay.session ? static_cast<std::size_t>(replay.startFrame) : 0;
    cursor->rider = FindRiderController(e);
    cursor_ = std::move(cursor);
    return true;
}

BotSession::Step BotSession::StepReplay(std::string* error) {
    if (!cursor_) return Step::Failed;
    ReplayCursor& c = *cursor_;
    const Replay& replay = *c.replay;
    engine::Engine& e = host_.engine();
    if (c.frame >= replay.frameTimes.size()) return Step::Done;
    const std::size_t frame = c.frame;
    for (; c.next < replay.events.size() && replay.events[c.next].frame == frame; ++c.next) {
        const ReplayEvent& ev = replay.events[c.next];
        switch (ev.kind) {
            case ReplayEvent::Kind::Input:
                // The run's time counts from the frame that delivers its first input (the
                // starting tap).
                if (c.startedAt < 0.0 && frame >= c.runFrom) c.startedAt = e.time().time;
                c.ui->Enqueue(ev.event);
                break;
            case ReplayEvent::Kind::Seed: e.Service<engine::Random>().Seed(static_cast<std::uint32_t>(ev.value)); break;
            case ReplayEvent::Kind::Character:
                if (c.rider == nullptr) c.rider = FindRiderController(e);
                if (c.rider == nullptr) {
                    if (error != nullptr) *error = "the replay puts a character on before the rider is up";
                    return Step::Failed;
                }
                c.rider->Character_Change(static_cast<int>(ev.value));
                break;
            case ReplayEvent::Kind::ClockJump:
                e.Service<engine::Device>().JumpSimulated(std::chrono::nanoseconds(ev.value));
                break;
            case ReplayEvent::Kind::Reply: break;  // handed over by the HTTP client (StartReplay)
        }
    }
    if (beforeFrame_) beforeFrame_();
    host_.Frame(replay.frameTimes[frame]);
    ++c.frame;
    if (host_.quitRequested()) {
        if (error != nullptr) *error = "the game quit during the replay";
        return Step::Failed;
    }
    if (c.rider == nullptr) c.rider = FindRiderController(e);
    CharacterController* rider = c.rider;
    BotRunReport& report = c.report;
    if (rider == nullptr || c.startedAt < 0.0 || c.ended) return c.frame < replay.frameTimes.size() ? Step::More : Step::Done;
    // Deaths as the bot counts them: each time the rider goes down during the run; the run's
    // figures are read as the bot reads them, a frame after a death at the earliest.
    const bool dead = rider->isOver || rider->isGameOver;
    if (dead && !c.down) {
        report.deaths.push_back(rider->lastDeathCause.empty() ? "unknown" : rider->lastDeathCause);
        c.lastDeathFrame = frame;
    }
    c.down = dead;
    if (rider->isGameOver && !report.deaths.empty() && frame > c.lastDeathFrame) {
        c.ended = true;
        report.distance = rider->moveDistance.get();
        report.coins = rider->getCoinCount.get();
        report.landings = rider->totalJumpCount.get();
        report.perfectLandings = rider->perfectJumpCount;
        report.fevers = rider->feverCount;
        report.seconds = e.time().time - c.startedAt;
    }
    return c.frame < replay.frameTimes.size() ? Step::More : Step::Done;
}

BotRunReport BotSession::FinishReplay() {
    if (!cursor_) return {};
    BotRunReport report = cursor_->report;
    const Replay& replay = *cursor_->replay;
    report.continued = report.deaths.size() > 1;
    report.cause = report.deaths.empty() ? std::string() : report.deaths.back();
    // The bot's presses: the starting tap, each double jump, and the one that resumes after the
    // continue.
    int presses = 0;
    for (const ReplayEvent& ev : replay.events) {
        presses += ev.kind == ReplayEvent::Kind::Input && ev.frame >= cursor_->runFrom &&
                           ev.event.type == engine::ui::UiEvent::Type::Press
                       ? 1
                       : 0;
    }
    report.doubleJumps = std::max(0, presses - 1 - (report.continued ? 1 : 0));
    cursor_.reset();
    return report;
}

std::size_t BotSession::replayFrame() const { return cursor_ ? cursor_->frame : 0; }

bool BotSession::PlayReplay(const Replay& replay, BotRunReport& report, std::string* error) {
    if (!StartReplay(replay, error)) return false;
    for (;;) {
        const Step step = StepReplay(error);
        if (step == Step::Failed) {
            cursor_.reset();
            return false;
        }
        if (step == Step::Done) break;
    }
    report = FinishReplay();
    return true;
}

bool BotSession::ApplyPrefs(engine::Engine& e, const Replay& replay, std::string* error) {
    auto* prefs = e.TryService<engine::Prefs>();
    if (prefs == nullptr || !replay.session) return true;
    const nlohmann::json j = nlohmann::json::parse(replay.prefs, nullptr, false);
    if (!j.is_object()) {
        if (error != nullptr) *error = "the replay's preferences are not a JSON object";
        return false;
    }
    prefs->DeleteAll();
    for (const auto& [key, value] : j.items()) {
        if (value.is_number_integer()) {
            prefs->SetInt(key, value.get<int>());
        } else if (value.is_number_float()) {
            prefs->SetFloat(key, value.get<float>());
        } else if (value.is_string()) {
            prefs->SetString(key, value.get<std::string>());
        } else {
            if (error != nullptr) *error = "the replay's preference " + key + " is neither a number nor a text";
            return false;
        }
    }
    return true;
}

ReplayResult ResultOf(const BotRunReport& report) {
    ReplayResult r;
    r.distance = report.distance;
    r.coins = report.coins;
    r.landings = report.landings;
    r.perfectLandings = report.perfectLandings;
    r.fevers = report.fevers;
    r.deaths = report.deaths;
    return r;
}

int RunBot(GameHost& host, const BotRunOptions& options, std::ostream& out, std::string* error,
           const std::function<void()>& beforeFrame) {
    BotSession session(host, options, beforeFrame);
    if (!session.Boot(error)) return 1;
    for (int run = 0; run < options.runs; ++run) {
        BotRunReport report;
        std::string why;
        const bool ended = session.PlayRun(options.seed + static_cast<std::uint32_t>(run), report, &why);
        out << BotReportJson(report).dump() << '\n';
        out.flush();
        if (!ended) {
            if (error != nullptr) *error = "run " + std::to_string(run) + ": " + why;
            return 1;
        }
        if (run + 1 < options.runs && !session.WaitForStartLine(30.0)) {
            if (error != nullptr) *error = "the next run's start line did not come up after run " + std::to_string(run);
            return 1;
        }
    }
    // The last run's report went to the server as its result panel was left: it must land before
    // the game ends, or the server never records that run.
    if (!session.Settle(10.0)) {
        if (error != nullptr) *error = "the last run's report did not reach the server";
        return 1;
    }
    return 0;
}

}  // namespace game
