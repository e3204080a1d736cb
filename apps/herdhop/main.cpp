// herdhop: the game client. Headless, it runs the simulation with fixed 1/60 s frames for
// tests, scripts, bots and benchmarks.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iostream>
#include <optional>
#include <system_error>
#include <sstream>

#include "common/DateTime.h"
#include "engine/platform/Application.h"
#include "engine/platform/Device.h"
#include "engine/platform/Random.h"
#include "game/data/Sinfo.h"
#include "server/EmbeddedServer.h"
#include "verify/ServerChecker.h"
#include "engine/signin/OidcClient.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/replay/Replay.h"
#include "game/replay/PlayerRuns.h"
#include "game/replay/ReplayRecorder.h"
#include "game/replay/ReplayStore.h"
#include "engine/ui/UiInput.h"
#ifdef HERDHOP_HAVE_DESKTOP
#include "apps/herdhop/desktop/Desktop.h"
#include "apps/herdhop/desktop/DesktopServices.h"
#include "game/data/ChaManager.h"
#include "game/bot/RiderBot.h"
#include "game/rider/CharacterController.h"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

bool WriteDump(const std::string& target, const std::string& text) {
    if (target == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return std::fflush(stdout) == 0;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text << '\n';
    return static_cast<bool>(out);
}

// The game stopped itself (broken packaged content): says why on stderr. True when it did.
bool ReportFailure(game::GameHost& host) {
    const std::string& why = host.engine().Service<engine::Application>().Failure();
    if (why.empty()) return false;
    std::cerr << "herdhop: " << why << "\n";
    return true;
}

// The end of a played replay, headless or watched: the run's JSON line (the bot's own) or why it
// could not be played, the game and its server stopped, then the dump when one was asked for.
int FinishReplay(bool ok, const std::string& why, const game::BotRunReport& report, game::GameHost& host,
                 server::EmbeddedServer& embedded, const std::string& dumpTarget) {
    if (ok) std::cout << game::BotReportJson(report).dump() << '\n';
    if (!ok) std::cerr << "herdhop: --replay: " << why << "\n";
    host.Shutdown();
    embedded.Stop();
    if (!dumpTarget.empty() && !WriteDump(dumpTarget, host.DumpText())) {
        std::cerr << "herdhop: --dump: cannot write " << dumpTarget << "\n";
        return kExitFailure;
    }
    return ok ? kExitOk : kExitFailure;
}

#ifdef HERDHOP_HAVE_DESKTOP
// The gallery: pictures of the game's screens, each session a fresh player with its own data
// folder and embedded server, in the window at a fixed 1/60 s a frame so the same frames come
// out every time. The first session also writes the contact sheets of the models and the skin.
int RunGallery(const game::HostOptions& base, const desktop::DesktopOptions& baseDesktop, const std::string& dirText) {
    namespace fs = std::filesystem;
    const fs::path dir(dirText);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
        std::cerr << "herdhop: --gallery: cannot create " << dir.string() << ": " << ec.message() << "\n";
        return kExitFailure;
    }
    struct Session {
        std::string name;
        int character = -1;  // the rider put on (its theme follows); -1: a new player
        long long frames = 0;
        std::vector<std::pair<std::uint64_t, std::string>> shots;
        // After the title, the nickname and the bonus (frames 240-260): the input of the session. Empty: one tap at frame 300
        // starts the run, which without more input ends in a crash, the continue offer and the result.
        std::string script;
        bool bot = false;         // the reference bot plays from frame 290
        bool untilFever = false;  // "fever.png" once fever has shown a while, and the session ends
    };
    const std::string tapToStart = "300 tap 0 -200\n";
    const std::vector<Session> sessions = {
        {"new_player", -1, 430, {{50, "title.png"}, {420, "tutorial_drag.png"}}, tapToStart},
        {"savanna", 0, 960, {{270, "lobby_savanna.png"}, {400, "run_savanna.png"}, {650, "continue.png"}, {950, "result.png"}}, tapToStart},
        {"jungle", 4, 420, {{270, "lobby_jungle.png"}, {400, "run_jungle.png"}}, tapToStart},
        {"glacier", 8, 420, {{270, "lobby_glacier.png"}, {400, "run_glacier.png"}}, tapToStart},
        // The bot plays the Volcano far enough for its lava, basalt walls and bridges to show.
        {"volcano", 12, 1400, {{270, "lobby_volcano.png"}, {1390, "run_volcano.png"}}, "", true},
        // The lobby's menus, each opened from the lobby, and a box bought with the starting gold.
        {"menus", -1, 560,
         {{330, "menu_character.png"}, {380, "menu_effect.png"}, {440, "menu_quest.png"}, {465, "menu_box.png"},
          {550, "box_reveal.png"}},
         "290 click Char\n340 click CP_Effect_Btn\n390 click Lobby\n400 click Quest\n450 click Lobby\n460 click Box\n"
         "470 click Box_Buy_Btn\n"},
        {"menus2", -1, 460, {{320, "menu_ranking.png"}, {390, "menu_options.png"}, {450, "menu_language.png"}},
         "270 click Rank\n330 click Lobby\n340 click Option\n400 click Btn_Language\n"},
        // A run paused with the back key.
        {"pause", 0, 360, {{350, "pause.png"}}, tapToStart + "320 back\n"},
        {"fever", 0, 4800, {}, "", true, true},
    };
    int status = kExitOk;
    for (std::size_t i = 0; i < sessions.size() && status == kExitOk; ++i) {
        const Session& s = sessions[i];
        game::HostOptions options = base;
        options.dataDir = dir / (".session-" + s.name);
        fs::remove_all(options.dataDir, ec);
        fs::create_directories(options.dataDir, ec);
        if (s.character >= 0) {
            // A returning player: the tutorials seen, this rider put on.
            std::ofstream prefs(options.dataDir / "prefs.json");
            prefs << R"({"Play_Count": 3, "onTutoPrefs_Drag": 1, "onTutoPrefs_Eagle": 1, "onTutoPrefs_Lion": 1, )"
                  << R"("onTutoPrefs_WindEffect": 1, "selectChar": )" << s.character << "}\n";
        }
        server::ServerConfig config;
        config.db = (options.dataDir / "server.db").string();
        config.contentDir = options.packageDir.string();
        server::EmbeddedServer embedded;
        try {
            options.now = options.now.value_or(std::chrono::system_clock::now());
            embedded.Start(std::move(config));
        } catch (const std::exception& e) {
            std::cerr << "herdhop: --gallery: cannot start the embedded server: " << e.what() << "\n";
            return kExitFailure;
        }
        options.serverUrl = embedded.BaseUrl();
        game::GameHost host(options);
        game::InstallGame(host);
        desktop::DesktopOptions d = baseDesktop;
        d.galleryDir = i == 0 ? dir.string() : std::string();
        d.frames = s.frames;
        d.fixedStep = true;
        d.mute = true;
        // A fresh account closes the lobby's title, names itself on the nickname panel and collects
        // its first login bonus; then the session's own input.
        d.script = *game::ParseScript("240 tap 0 0\n250 text Nick_Input Gallery\n260 click LBonus_Btn\n" + s.script, nullptr);
        d.scriptPath = "--gallery";
        d.shots.clear();
        for (const auto& [frame, file] : s.shots) d.shots.push_back({frame, (dir / file).string()});
        d.currentTheme = [&host] {
            const auto* cha = host.engine().TryManager<game::ChaManager>();
            return cha != nullptr ? cha->Current_Theme_ID : 1;
        };
        std::optional<game::RiderBot> bot;
        int feverFrames = 0;
        bool feverShot = false;
        if (s.bot) {
            d.beforeFrame = [&] {
                if (host.engine().time().frameCount < 290) return;
                if (!bot) bot.emplace(host.engine());
                bot->Tick();
            };
        }
        if (s.untilFever) {
            d.afterFrame = [&]() -> desktop::DesktopOptions::AfterFrame {
                const engine::Object* group = host.engine().Find("CharacterGroup");
                const auto* rider = group != nullptr ? group->GetComponent<game::CharacterController>() : nullptr;
                feverFrames = rider != nullptr && rider->isFeverOn ? feverFrames + 1 : 0;
                if (feverFrames < 45 || feverShot) return {};
                feverShot = true;
                return {(dir / "fever.png").string(), true};
            };
        }
        status = desktop::RunDesktop(host, d);
        if (s.untilFever && status == kExitOk && !feverShot) {
            std::cerr << "herdhop: --gallery: the bot reached no fever in " << s.frames << " frames\n";
            status = kExitFailure;
        }
        host.Shutdown();
        embedded.Stop();
        fs::remove_all(options.dataDir, ec);
    }
    if (status == kExitOk) std::cout << "herdhop: gallery written to " << dir.string() << "\n";
    return status;
}

// A recording played in the window to be watched: the recorded frame times and input, one
// recorded frame a window frame at 1x, two or four at 2x and 4x, none while paused (Space or P
// pauses and goes on, 1, 2 and 4 set the speed, Esc stops); the state and the keys are shown over
// the top of the picture. The simulation is fed exactly what the recording holds, so the run ends
// where it ended live, with the same line as headless.
int WatchReplay(game::GameHost& host, server::EmbeddedServer& embedded, desktop::DesktopOptions d,
                const game::Replay& replay, const std::function<void()>& beforeFrame, const std::string& dumpTarget) {
    game::BotRunOptions replayOptions;
    replayOptions.theme = replay.theme;
    game::BotSession session(host, replayOptions, beforeFrame);
    std::string why;
    bool ok = (replay.session || session.Boot(&why)) && session.StartReplay(replay, &why);
    struct State {
        bool paused = false;
        int speed = 1;
        bool over = false;
        bool failed = false;
        bool stopped = false;
    };
    auto state = std::make_shared<State>();
    const std::size_t frames = replay.frameTimes.size();
    std::vector<double> clock(frames + 1, 0.0);  // game seconds before each recorded frame
    for (std::size_t i = 0; i < frames; ++i) clock[i + 1] = clock[i] + replay.frameTimes[i];
    const std::size_t runFrom = replay.session ? static_cast<std::size_t>(replay.startFrame) : 0;
    const auto minutes = [](double seconds) {
        const int s = static_cast<int>(seconds);
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
        return std::string(text);
    };
    if (ok) {
        auto playback = std::make_shared<desktop::DesktopOptions::Playback>();
        playback->step = [&session, &why, state] {
            if (state->over || state->stopped) return false;
            for (int i = 0; i < (state->paused ? 0 : state->speed); ++i) {
                const auto step = session.StepReplay(&why);
                if (step == game::BotSession::Step::Failed) state->failed = true;
                if (step != game::BotSession::Step::More) {
                    state->over = true;
                    return false;
                }
            }
            return true;
        };
        playback->status = [&session, state, &clock, runFrom, minutes, frames] {
            const std::size_t at = session.replayFrame();
            const bool inRun = at >= runFrom;
            const double from = clock[inRun ? runFrom : 0];
            const std::string place = (inRun ? "RUN " : "BEFORE THE RUN ") + minutes(clock[at] - from) + " / " +
                                      minutes(clock[inRun ? frames : runFrom] - from);
            const std::string mode = state->paused ? "PAUSED" : ("PLAYING " + std::to_string(state->speed) + "x");
            return "REPLAY  " + mode + "  " + place + "   [Space] pause  [1][2][4] speed";
        };
        playback->key = [state](int key) {
            if (key == ' ' || key == 'p') state->paused = !state->paused;
            if (key == '1' || key == '2' || key == '4') state->speed = key - '0';
            if (key == 27) state->stopped = true;
        };
        d.playback = playback;
        d.mute = true;
        d.currentTheme = [&host] {
            const auto* cha = host.engine().TryManager<game::ChaManager>();
            return cha != nullptr ? cha->Current_Theme_ID : 1;
        };
        const int windowStatus = desktop::RunDesktop(host, d);
        if (windowStatus != 0) {
            ok = false;
            if (why.empty()) why = "the window could not play the replay";
        } else if (state->failed) {
            ok = false;
        } else if (!state->over) {
            ok = false;
            why = "stopped before the end of the replay";
        }
    }
    game::BotRunReport report;
    if (ok) {
        report = session.FinishReplay();
        if (!session.Settle(10.0)) {
            why = "the run's report did not reach the server";
            ok = false;
        }
    }
    return FinishReplay(ok, why, report, host, embedded, dumpTarget);
}
#endif


int Run(int argc, char** argv) {
    CLI::App app{"Herd Hopper: jump from animal to animal on an endless strip.\n"
                 "Without --server the game starts its own server on a loopback port."};
    app.set_version_flag("--version", "herdhop 0.1.0");
    app.footer("Exit status: 0 on a normal end; 1 when the game cannot go on (broken packaged content, the\n"
               "embedded server cannot start, a file cannot be written); 2 for a bad flag or script line.");

    bool headless = false;
    long long frames = -1;
    std::string dumpTarget;
    std::string dataDir;
    std::string serverUrl;
    std::uint32_t seed = 0;
    std::string deviceId;
    std::string scriptPath;
    std::string now;
    bool verbose = false;
    std::string screenshot;
    std::vector<std::string> shots;
    std::vector<std::string> dumpsAt;
    bool stats = false;
    bool fixedStep = false;
    bool uncapped = false;
    bool mute = false;
    int windowHeight = 0;
    bool fullscreen = false;
    engine::signin::OidcProvider googleProvider;
    engine::signin::OidcProvider facebookProvider;

    // The sign-in providers (OpenID Connect). A kind without one is unavailable in the lobby.
    app.add_option("--oidc-issuer", googleProvider.issuer,
                   "Sign-in provider of the Google kind: its issuer address (https; the discovery document is read from it)")
        ->envname("HERDHOP_OIDC_ISSUER")->type_name("URL");
    app.add_option("--oidc-client-id", googleProvider.clientId, "The game's client id at that provider")
        ->envname("HERDHOP_OIDC_CLIENT_ID")->type_name("ID");
    app.add_option("--oidc-client-secret", googleProvider.clientSecret,
                   "The client secret some providers give installed programs (not a real secret; sent only if set)")
        ->envname("HERDHOP_OIDC_CLIENT_SECRET")->type_name("TEXT");
    app.add_option("--facebook-issuer", facebookProvider.issuer, "Sign-in provider of the Facebook kind: its issuer address")
        ->envname("HERDHOP_FACEBOOK_ISSUER")->type_name("URL");
    app.add_option("--facebook-client-id", facebookProvider.clientId, "The game's client id at that provider")
        ->envname("HERDHOP_FACEBOOK_CLIENT_ID")->type_name("ID");
    app.add_flag("--headless", headless, "Run without a window or sound device, at a fixed 1/60 s per frame");
    app.add_option("--frames", frames, "Run this many frames, then exit")->check(CLI::NonNegativeNumber);
    app.add_option("--dump", dumpTarget, "At exit, write a JSON snapshot of the game to FILE (- for stdout)")
        ->type_name("FILE|-");
    app.add_option("--data-dir", dataDir, "Folder for the preferences and the embedded server's database")
        ->type_name("DIR");
    app.add_option("--server", serverUrl, "Base address of the game server (default: start one embedded)")
        ->type_name("URL");
    app.add_option("--seed", seed, "Seed of the random generator (headless runs are deterministic)");
    app.add_option("--device-id", deviceId, "Device identifier to sign in with as a guest");
    app.add_option("--script", scriptPath, "Input script: one '<frame> <event> [args]' a line")->type_name("FILE");
    app.add_option("--now", now, "Start of the simulated clock, UTC, \"yyyy-MM-dd HH:mm:ss\"");
    app.add_flag("-v,--verbose", verbose, "Copy the log to stderr");
    bool bot = false;
    int botRuns = 1;
    int botTheme = 0;
    bool botDecline = false;
    app.add_flag("--bot", bot, "Headless: the reference bot plays runs and prints one JSON line per run");
    app.add_option("--runs", botRuns, "With --bot: how many runs to play (default 1)")->check(CLI::Range(1, 100000));
    app.add_option("--theme", botTheme, "With --bot: play theme T (1 Savanna, 2 Jungle, 3 Glacier, 4 Volcano)")
        ->check(CLI::Range(1, 4));
    app.add_flag("--decline-continue", botDecline, "With --bot: refuse the continue after a death");
    bool noVerifyRuns = false;
    app.add_flag("--no-verify-runs", noVerifyRuns,
                 "The embedded server honours a run's result without its replay played again (it does by default;"
                 " not with --bot, whose characters are put on without being bought, nor when playing a replay)");
    std::string replayPath;
    app.add_option("--replay", replayPath,
                   "Play a recorded run (.hhr) again and print its JSON line (headless: ends with the same dump; in the"
                   " window: watch it, Space pauses, 1/2/4 set the speed)")
        ->type_name("FILE");
    std::string recordPath;
    app.add_option("--record", recordPath, "Headless: write the input of the session (the bot's, or the script's) as a script")
        ->type_name("FILE");
    app.add_option("--screenshot", screenshot, "Window: write a PNG of the last frame (with --frames N)")
        ->type_name("FILE");
    std::string galleryDir;
    app.add_option("--gallery", galleryDir,
                   "Window: write contact sheets of every model and pictures of the game's screens into DIR, then exit")
        ->type_name("DIR");
    app.add_option("--shot", shots, "Window: write a PNG of frame N (repeatable)")->type_name("N:FILE");
    app.add_option("--dump-at", dumpsAt, "Window: write the JSON snapshot after frame N (repeatable)")
        ->type_name("N:FILE");
    app.add_flag("--stats", stats, "Window: print frame, simulation and draw timings and draw calls at exit");
    app.add_flag("--fixed-step", fixedStep, "Window: advance every frame by exactly 1/60 s and wait for server replies, as headless");
    app.add_flag("--uncapped", uncapped, "Window: no vsync and no frame limit");
    app.add_flag("--mute", mute, "Window: open no sound device");
    app.add_option("--window-height", windowHeight, "Window: height in pixels (the width is 9/16 of it)")
        ->check(CLI::Range(320, 8192));
    app.add_flag("--fullscreen", fullscreen, "Window: fill the screen (the picture stays 9:16)");
#ifdef HERDHOP_HAVE_DESKTOP
    bool deliverReminders = false;
    app.add_flag("--deliver-reminders", deliverReminders,
                 "Show the reminders of the data folder whose time has passed, then exit (run by a user timer)");
#endif

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? kExitOk : kExitUsage;
    }

    game::HostOptions options;
    options.headless = headless;
    options.dataDir = dataDir.empty() ? game::DefaultDataDir() : std::filesystem::path(dataDir);
#ifdef HERDHOP_HAVE_DESKTOP
    if (deliverReminders) return desktop::DeliverRemindersNow(options.dataDir);
#endif
    options.packageDir = game::DefaultPackageDir(std::filesystem::absolute(argv[0]));
    if (!serverUrl.empty()) {
        options.serverUrl = game::Sinfo::NormalizeAddress(serverUrl);
        if (options.serverUrl.empty()) {
            std::cerr << "herdhop: --server: '" << serverUrl << "' is not an http:// or https:// address\n";
            return kExitUsage;
        }
    }
    for (auto [flag, provider] : {std::pair{"--oidc-issuer", &googleProvider}, std::pair{"--facebook-issuer", &facebookProvider}}) {
        if (provider->issuer.empty() != provider->clientId.empty()) {
            std::cerr << "herdhop: " << flag << " and its client id go together\n";
            return kExitUsage;
        }
        if (!provider->issuer.empty() && !engine::signin::OidcClient::IsAllowedEndpoint(provider->issuer)) {
            std::cerr << "herdhop: " << flag << ": '" << provider->issuer
                      << "' is not an https:// address (http only on loopback)\n";
            return kExitUsage;
        }
    }
    options.oidcServices = true;
    options.googleProvider = googleProvider;
    options.facebookProvider = facebookProvider;
    options.seed = seed;
    options.deviceId = deviceId;
    options.logToStderr = verbose;
    if (!now.empty()) {
        auto parsed = common::ParseDateTime(now);
        if (!parsed) {
            std::cerr << "herdhop: --now: '" << now << "' is not a time of the form \"yyyy-MM-dd HH:mm:ss\"\n";
            return kExitUsage;
        }
        // The device clock counts nanoseconds: a time it cannot hold is refused, not wrapped.
        options.now = common::ToSystemClock(*parsed);
        if (!options.now) {
            std::cerr << "herdhop: --now: '" << now << "' is outside the range the device clock can hold ("
                      << common::FormatDateTime(common::MinSystemClockDateTime()) << " to "
                      << common::FormatDateTime(common::MaxSystemClockDateTime()) << ")\n";
            return kExitUsage;
        }
    }

    std::vector<game::ScriptEvent> script;
    if (!scriptPath.empty()) {
        std::string text;
        if (!ReadFile(scriptPath, text)) {
            std::cerr << "herdhop: --script: cannot read " << scriptPath << "\n";
            return kExitUsage;
        }
        game::ScriptError err;
        auto parsed = game::ParseScript(text, &err);
        if (!parsed) {
            std::cerr << "herdhop: " << scriptPath << ":" << err.line << ": " << err.message << "\n";
            return kExitUsage;
        }
        script = std::move(*parsed);
    }

#ifdef HERDHOP_HAVE_DESKTOP
    desktop::DesktopOptions desktopOptions;
    desktopOptions.frames = frames;
    desktopOptions.script = script;
    desktopOptions.scriptPath = scriptPath;
    desktopOptions.screenshot = screenshot;
    desktopOptions.galleryDir = galleryDir;
    if (!galleryDir.empty() && (headless || !scriptPath.empty() || !serverUrl.empty())) {
        std::cerr << "herdhop: --gallery plays its own sessions in the window (no --headless, --script or --server)\n";
        return kExitUsage;
    }
    desktopOptions.stats = stats;
    desktopOptions.fixedStep = fixedStep;
    desktopOptions.waitForReplies = serverUrl.empty();
    desktopOptions.uncapped = uncapped;
    desktopOptions.mute = mute;
    desktopOptions.windowHeight = windowHeight;
    desktopOptions.fullscreen = fullscreen;
    // "FRAME:FILE" values of --shot and --dump-at.
    auto frameFiles = [](const char* flag, const std::vector<std::string>& values,
                         std::vector<std::pair<std::uint64_t, std::string>>& out) {
        for (const std::string& v : values) {
            const auto colon = v.find(':');
            std::uint64_t at = 0;
            const char* end = v.data() + (colon == std::string::npos ? 0 : colon);
            const auto [p, ec] = std::from_chars(v.data(), end, at);
            if (colon == std::string::npos || colon + 1 >= v.size() || ec != std::errc() || p != end || at == 0) {
                std::cerr << "herdhop: " << flag << ": '" << v << "' is not FRAME:FILE (frame 1 or later)\n";
                return false;
            }
            out.emplace_back(at, v.substr(colon + 1));
        }
        return true;
    };
    if (!frameFiles("--shot", shots, desktopOptions.shots) || !frameFiles("--dump-at", dumpsAt, desktopOptions.dumps)) {
        return kExitUsage;
    }
    if (!screenshot.empty() && frames < 0) {
        std::cerr << "herdhop: --screenshot needs --frames N (the frame to capture)\n";
        return kExitUsage;
    }
#else
    if (!headless) {
        std::cerr << "herdhop: this build has no desktop window (SDL2, FreeType or zlib were missing); run with --headless\n";
        return kExitFailure;
    }
#endif
    if (!bot && (app.count("--runs") > 0 || app.count("--theme") > 0 || botDecline)) {
        std::cerr << "herdhop: --runs, --theme and --decline-continue go with --bot\n";
        return kExitUsage;
    }
    if (!replayPath.empty() && (bot || !scriptPath.empty() || frames >= 0)) {
        std::cerr << "herdhop: --replay plays the recording on its own: use it without --bot, --script or --frames\n";
        return kExitUsage;
    }
    std::optional<game::Replay> replay;
    // A replay plays in a folder of its own unless one is given: playing it must not change the
    // player's preferences or account (its runs' results go to a server like the live ones).
    struct ScratchDir {
        std::filesystem::path path;
        ~ScratchDir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } scratch;
    if (!replayPath.empty()) {
        std::string why;
        replay = game::ReplayStore::Load(replayPath, &why);
        if (!replay) {
            std::cerr << "herdhop: --replay: " << replayPath << ": " << why << "\n";
            return kExitUsage;
        }
        // A replay that holds its session's device clock plays at it (and so does the embedded server).
        if (replay->startTime != 0 && now.empty())
            options.now = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(replay->startTime)));
        if (dataDir.empty()) {
            std::error_code ec;
            scratch.path = std::filesystem::temp_directory_path(ec) /
                           ("herdhop-replay-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
            options.dataDir = scratch.path;
        }
    }
    if (bot && (!headless || !scriptPath.empty() || frames >= 0)) {
        std::cerr << "herdhop: --bot runs headless on its own: use it with --headless and without --script or --frames\n";
        return kExitUsage;
    }
    if (headless && (!screenshot.empty() || !shots.empty() || !dumpsAt.empty())) {
        std::cerr << "herdhop: --screenshot, --shot and --dump-at need the window (no --headless)\n";
        return kExitUsage;
    }

#ifdef HERDHOP_HAVE_DESKTOP
    if (!galleryDir.empty()) return RunGallery(options, desktopOptions, galleryDir);
#endif

    // Without --server the game runs its own server on a free loopback port, with its
    // database in the data folder, and talks to it over HTTP like to any other server.
    // Headless, the server reads the game's simulated clock so runs stay reproducible.
    std::atomic<std::int64_t> simulatedUtcMs{0};
    server::EmbeddedServer embedded;
    if (options.serverUrl.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        if (ec) {
            std::cerr << "herdhop: --data-dir: cannot create " << options.dataDir.string() << ": " << ec.message()
                      << "\n";
            return kExitFailure;
        }
        server::ServerConfig config;
        config.db = (options.dataDir / "server.db").string();
        config.contentDir = options.packageDir.string();
        // The embedded server pays rewarded ads only for views the house ads have run to the end.
        config.settings.verifyAdViews = true;
        // It plays every run's replay again before it honours the run's result (the game records
        // and posts each one). Not for the bot, which puts the theme's character on without buying
        // it, nor while a replay is played (its runs were reported when they were played live).
        if (!noVerifyRuns && !bot && !replay) {
            config.settings.verifyRuns = true;
            verify::VerifierOptions vo;
            vo.packageDir = options.packageDir;
            vo.workers = 1;
            config.replayChecker = std::make_shared<verify::ServerChecker>(vo);
            // A person's replay holds the whole session from start-up and grows with play (every
            // frame's time, every drag): this server takes every replay the format allows, so a
            // long session's runs are still checked rather than refused.
            config.settings.maxReplayBytes = game::Replay::kMaxBytes;
            config.settings.maxBodyBytes =
                std::max(config.settings.maxBodyBytes, game::Replay::kMaxBytes / 3 * 4 + (64u << 10));
        }
        // With a sign-in provider configured, social accounts need its ID tokens: the Google kind's
        // provider, and the Facebook kind's beside it.
        config.settings.oidcIssuer = googleProvider.issuer;
        config.settings.oidcAudience = googleProvider.clientId;
        if (!facebookProvider.issuer.empty())
            config.settings.oidcMoreProviders.push_back({facebookProvider.issuer, facebookProvider.clientId});
        // It serves only this game's own player on loopback: the request-rate limits that guard a
        // public server have no job there (run pace is still checked, by the session's own clock).
        config.settings.addressRequestsPerSecond = 0;
        config.settings.accountRequestsPerMinute = 0;
        config.settings.newAccountsPerAddressPerHour = 0;
        if (headless || replay) {
            config.clock = [&simulatedUtcMs] {
                return std::chrono::system_clock::time_point(std::chrono::milliseconds(simulatedUtcMs.load()));
            };
        }
        if (verbose) {
            config.errorLog = [](std::string_view line) {
                std::cerr << "server: " << line << "\n";
            };
        }
        try {
            auto startClock = options.now.value_or(std::chrono::system_clock::now());
            simulatedUtcMs = std::chrono::duration_cast<std::chrono::milliseconds>(startClock.time_since_epoch()).count();
            options.now = startClock;
            embedded.Start(std::move(config));
        } catch (const std::exception& e) {
            std::cerr << "herdhop: cannot start the embedded server: " << e.what() << "\n";
            return kExitFailure;
        }
        options.serverUrl = embedded.BaseUrl();
    }

    if (replay) {
        if (app.count("--seed") > 0 && seed != replay->bootSeed) {
            std::cerr << "herdhop: --replay: the replay was recorded on a game started with --seed " << replay->bootSeed
                      << "\n";
            return kExitUsage;
        }
        options.seed = replay->bootSeed;
    }
    options.houseAds = true;
    options.serverAnalytics = true;
    // A recording watched in the window is simulated as headless (the device clock and the
    // server's replies in step with the frames), so it plays to the same result.
    const bool watchReplay = replay.has_value() && !headless;
    if (watchReplay) options.headless = true;
#ifdef HERDHOP_HAVE_DESKTOP
    if (!headless && !watchReplay) {
        std::error_code exeError;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", exeError);
        options.installPlatform = [dir = options.dataDir, exe = exeError ? std::string() : self.string()](
                                      engine::Engine& e) { desktop::InstallDesktopServices(e, dir, exe); };
    }
#endif
    game::GameHost host(options);
    game::InstallGame(host);
    // The input as a script, one line an event, for playing the same session again elsewhere.
    std::ofstream record;
    std::size_t unrecorded = 0;
    if (!recordPath.empty()) {
        if (!headless) {
            std::cerr << "herdhop: --record goes with --headless\n";
            return kExitUsage;
        }
        record.open(recordPath, std::ios::binary | std::ios::trunc);
        if (!record) {
            std::cerr << "herdhop: --record: cannot write " << recordPath << "\n";
            return kExitUsage;
        }
        record << "# input recorded by herdhop --record (seed " << seed << ")\n";
        engine::ui::InstallUi(host.engine()).onEnqueue = [&](const engine::ui::UiEvent& e) {
            if (auto line = game::ScriptLineFor(host.engine().time().frameCount + 1, e)) {
                record << *line << '\n';
            } else {
                ++unrecorded;
            }
        };
        // A bot seeds the generator anew at the start of each run; the script does the same.
        host.engine().Service<engine::Random>().onSeed = [&](std::uint32_t s) {
            record << host.engine().time().frameCount + 1 << " seed " << s << '\n';
        };
    }
    // Every run is recorded (the session from the game's first frame, so that later runs replay
    // too) and kept beside the preferences: the last runs and each theme's best. A replay being
    // played is not recorded again.
    game::ReplayStore replayStore(options.dataDir);
    const auto keepReplay = [&replayStore](const game::Replay& r) {
        std::string whyNot;
        if (!replayStore.Keep(r, &whyNot)) std::cerr << "herdhop: replay not kept: " << whyNot << "\n";
    };
    std::optional<game::ReplayRecorder> recorder;
    std::optional<game::PlayerRuns> playerRuns;
    if (!replay) {
        recorder.emplace(host.engine(), game::ContentVersionOf(options.packageDir.string()), options.seed);
        if (bot) {
            host.SetFrameObserver([&recorder](double s) { recorder->BeforeFrame(s); });
        } else {
            playerRuns.emplace(host.engine(), *recorder, keepReplay);
            if (options.serverUrl.empty()) playerRuns->SetMaxPostedBytes(game::Replay::kMaxBytes);
            host.SetFrameObserver([&playerRuns, &recorder, &embedded, past = false](double s) mutable {
                playerRuns->BeforeFrame(s);
                // A session longer than a replay can hold has no replays of its later runs: the
                // game's own server then keeps them unmarked rather than refuse them. A remote
                // server decides for itself.
                if (!past && recorder->full() && embedded.Running()) {
                    past = true;
                    if (embedded.Service().RequiresVerifiedRuns()) {
                        embedded.Service().RequireVerifiedRuns(false);
                        std::cerr << "herdhop: this session is longer than a replay holds; its later runs are "
                                     "kept without a check\n";
                    }
                }
            });
        }
    }
    auto closeRecord = [&] {
        if (!record.is_open()) return true;
        record.close();
        if (unrecorded > 0) std::cerr << "herdhop: --record: " << unrecorded << " events a script cannot express were left out\n";
        if (!record) std::cerr << "herdhop: --record: cannot write " << recordPath << "\n";
        return static_cast<bool>(record);
    };
#ifdef HERDHOP_HAVE_DESKTOP
    if (!headless && !watchReplay) {
        desktopOptions.currentTheme = [&host] {
            const auto* cha = host.engine().TryManager<game::ChaManager>();
            return cha != nullptr ? cha->Current_Theme_ID : 1;
        };
        int desktopStatus = desktop::RunDesktop(host, desktopOptions);
        host.Shutdown();
        embedded.Stop();
        if (ReportFailure(host)) desktopStatus = kExitFailure;
        if (!dumpTarget.empty() && !WriteDump(dumpTarget, host.DumpText())) {
            std::cerr << "herdhop: --dump: cannot write " << dumpTarget << "\n";
            return kExitFailure;
        }
        return desktopStatus;
    }
#endif
    auto& device = host.engine().Service<engine::Device>();
    auto syncServerClock = [&] {
        simulatedUtcMs = std::chrono::duration_cast<std::chrono::milliseconds>(device.UtcNow().time_since_epoch()).count();
    };
#ifdef HERDHOP_HAVE_DESKTOP
    if (watchReplay) return WatchReplay(host, embedded, desktopOptions, *replay, syncServerClock, dumpTarget);
#endif

    if (bot) {
        game::BotRunOptions botOptions;
        botOptions.runs = botRuns;
        botOptions.theme = botTheme;
        botOptions.seed = seed;
        botOptions.takeContinue = !botDecline;
        botOptions.recorder = &*recorder;
        botOptions.onReplay = keepReplay;
        std::string why;
        const int botStatus = game::RunBot(host, botOptions, std::cout, &why, syncServerClock);
        const bool failed = ReportFailure(host);
        if (botStatus != 0 && !failed) std::cerr << "herdhop: --bot: " << why << "\n";
        if (!closeRecord()) return kExitFailure;
        host.Shutdown();
        embedded.Stop();
        if (!dumpTarget.empty() && !WriteDump(dumpTarget, host.DumpText())) {
            std::cerr << "herdhop: --dump: cannot write " << dumpTarget << "\n";
            return kExitFailure;
        }
        return botStatus == 0 && !failed ? kExitOk : kExitFailure;
    }

    if (replay) {
        game::BotRunOptions replayOptions;
        replayOptions.theme = replay->theme;
        game::BotSession session(host, replayOptions, syncServerClock);
        std::string why;
        game::BotRunReport report;
        // The run's result goes out as the live run's did, and lands before the game ends. A
        // session replay starts with the game's own start; an older one with the booted lobby.
        bool ok = (replay->session || session.Boot(&why)) && session.PlayReplay(*replay, report, &why);
        if (ok && !session.Settle(10.0)) {
            why = "the run's report did not reach the server";
            ok = false;
        }
        return FinishReplay(ok, why, report, host, embedded, dumpTarget);
    }

    std::size_t next = 0;
    int status = kExitOk;
    for (long long i = 0; frames < 0 || i < frames; ++i) {
        const std::uint64_t frame = host.engine().time().frameCount + 1;
        while (next < script.size() && script[next].frame <= frame) {
            std::string why;
            if (!host.Deliver(script[next], &why)) {
                std::cerr << "herdhop: " << scriptPath << ":" << script[next].line << ": "
                          << game::ScriptEventName(script[next].kind) << ": " << why << "\n";
                status = kExitUsage;
            }
            ++next;
        }
        if (status != kExitOk || host.quitRequested()) break;
        host.Frame();
        syncServerClock();
        if (host.quitRequested()) break;
        if (frames < 0 && next >= script.size() && script.empty()) {
            // Nothing bounds the run: without --frames or a script, stop after one frame's check.
            std::cerr << "herdhop: headless runs need --frames N or a script that ends with 'quit'\n";
            status = kExitUsage;
            break;
        }
    }
    if (!closeRecord()) status = kExitFailure;
    host.Shutdown();
    embedded.Stop();
    if (ReportFailure(host)) status = kExitFailure;
    if (!dumpTarget.empty() && !WriteDump(dumpTarget, host.DumpText())) {
        std::cerr << "herdhop: --dump: cannot write " << dumpTarget << "\n";
        return kExitFailure;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Content readers report what they find as errors; anything that still escapes (a library's
    // exception on data nobody checked) ends the program with its message, never with an abort.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "herdhop: " << e.what() << "\n";
        return kExitFailure;
    }
}
