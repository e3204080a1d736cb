#pragma once
// Plays runs with the reference bot on a booted game and reports each as one JSON line:
//   {"seed": 7, "theme": 1, "distance": 512, "coins": 48, "landings": 80, "perfect": 72,
//    "fevers": 7, "doubleJumps": 11, "continued": true, "cause": "ground",
//    "deaths": ["wall", "ground"], "seconds": 118.4}
// The bot plays as a player who has been through the tutorials (their preferences are set), puts
// on the first character of the theme asked for (as the lobby's selection does), and restarts from
// the result panel between runs. Each run's random generator is seeded with seed + run index at
// its start, so a run is the same for the same seed, content and server state.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "game/bot/RiderBot.h"
#include "game/replay/Replay.h"

namespace engine::ui {
class UiInput;
}

namespace game {

class CharacterController;
class GameHost;
class ReplayRecorder;

struct BotRunOptions {
    int runs = 1;
    int theme = 0;              // 1..4; 0 keeps the character the player has on
    std::uint32_t seed = 0;
    bool takeContinue = true;   // accept the continue once per run
    double maxRunSeconds = 1800.0;  // game seconds after which a run is cut short (cause "timeout")
    double maxBootSeconds = 120.0;  // how long the start-up may take to bring the lobby up
    // The recorder of the game's session (see ReplayRecorder): with one, every run's replay is
    // handed to `onReplay` and posted with the run's result.
    ReplayRecorder* recorder = nullptr;
    std::function<void(const Replay&)> onReplay;
    // The time each frame the bot plays is given (a window's uneven frames); null: 1/60 s.
    std::function<double()> frameSeconds;
};

// The report as its JSON line's object.
nlohmann::json BotReportJson(const BotRunReport& report);
// The part of the report a replay keeps as the run's claimed result.
ReplayResult ResultOf(const BotRunReport& report);

// The bot on one game: Boot brings the lobby up (and the theme asked for), each PlayRun plays one
// run to its result panel and leaves it for the next.
class BotSession {
public:
    // With `onReplay` and no recorder given, the session records the game itself (when the game
    // has not run a frame yet: a recording starts with the game).
    BotSession(GameHost& host, BotRunOptions options, std::function<void()> beforeFrame = {});
    ~BotSession();
    BotSession(const BotSession&) = delete;
    BotSession& operator=(const BotSession&) = delete;

    // False, with the reason, when the lobby or the theme's start line does not come up.
    bool Boot(std::string* error);
    // Plays one run with its random generator seeded by `seed`. False (the report still filled in,
    // cause "timeout") when the run did not end within the time limit, or the game quit.
    bool PlayRun(std::uint32_t seed, BotRunReport& report, std::string* error);
    // Waits for the next run's start line; false when it does not come.
    bool WaitForStartLine(double seconds);
    // Runs frames until no server request is left in flight (a run's report among them); false
    // when one is still out after `seconds`.
    bool Settle(double seconds);
    // Plays a recorded run instead of the bot: the same seed, frames and input; the report is read
    // from the game as the bot would write it. False (with the reason) when the replay's theme
    // cannot be put on, or the game quit. A session replay (format 3) is played on a game that has
    // run no frame yet and without Boot: its first frames are the game's start.
    bool PlayReplay(const Replay& replay, BotRunReport& report, std::string* error);
    // The same, a frame at a time (a window playing a replay to be watched): StartReplay checks
    // and sets up (the replay must outlive the playback), each StepReplay plays one recorded frame,
    // FinishReplay gives the report once StepReplay said Done.
    enum class Step { More, Done, Failed };
    bool StartReplay(const Replay& replay, std::string* error);
    Step StepReplay(std::string* error);
    BotRunReport FinishReplay();
    std::size_t replayFrame() const;  // frames of the replay played so far
    // Puts the replay's preferences in place: before the first frame of a session replay.
    static bool ApplyPrefs(engine::Engine& e, const Replay& replay, std::string* error);

    int theme() const { return theme_; }
    // The game came up for a new account, and the bot named itself on the nickname panel.
    bool namedAtStart() const { return namedAtStart_; }
    // A login bonus was due as the game came up, and the bot collected it.
    bool bonusAtStart() const { return bonusAtStart_; }
    // The version of the game's packaged content (worked out once, or given by a caller that
    // knows it: hashing the package costs more than playing a short run).
    std::uint32_t contentVersion();
    void SetContentVersion(std::uint32_t v) {
        contentVersion_ = v;
        contentVersionKnown_ = true;
    }

private:
    void Frame();
    bool WaitFor(const std::function<bool()>& ready, double seconds);

    GameHost& host_;
    BotRunOptions options_;
    std::function<void()> beforeFrame_;
    RiderBot bot_;
    std::unique_ptr<ReplayRecorder> ownRecorder_;
    struct ReplayCursor {
        const Replay* replay = nullptr;
        engine::ui::UiInput* ui = nullptr;
        CharacterController* rider = nullptr;
        BotRunReport report;
        std::size_t runFrom = 0;
        std::size_t frame = 0;
        std::size_t next = 0;
        std::size_t lastDeathFrame = 0;
        double startedAt = -1.0;
        bool down = false;
        bool ended = false;
    };
    std::unique_ptr<ReplayCursor> cursor_;
    int theme_ = 0;
    bool namedAtStart_ = false;
    bool bonusAtStart_ = false;
    std::uint32_t contentVersion_ = 0;
    bool contentVersionKnown_ = false;
    // What the game's replay source hands over (it may outlive the session, so it shares this):
    // the run being recorded, or the last recorded run's replay until the game sends its result.
    struct ReplayHandOff {
        ReplayRecorder* live = nullptr;  // set while a run is being recorded
        std::function<ReplayResult()> result;
        bool sent = false;
        std::optional<std::string> unsent;
    };
    std::shared_ptr<ReplayHandOff> handOff_ = std::make_shared<ReplayHandOff>();
};

// Runs the bot; writes a line per run to `out` and returns 0, or writes a reason to `error` and
// returns 1 when the game never comes up or the theme has no character. `beforeFrame` is called
// before every frame (the program keeps its server clock in step there).
int RunBot(GameHost& host, const BotRunOptions& options, std::ostream& out, std::string* error = nullptr,
           const std::function<void()>& beforeFrame = {});

}  // namespace game
