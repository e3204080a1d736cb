#pragma once
// The composition root of the client: one engine with the platform services the game uses,
// run headless (fixed 1/60 s frames, simulated clocks, replies waited for before each frame)
// or driven by a desktop front end. Subsystems add their parts through the hooks here.
//
// The device clock moves with the frames in every mode, by exactly the time each frame is given, so
// that a recording played again reads the same clock. Headless it starts at `now`; in a window it
// starts at the real time and, when the real clock runs away from it (a stall, the machine asleep,
// the system's time set), jumps to it before a frame, after the frame observer has seen the frame
// (the device tells a recorder of the jump).
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Engine.h"
#include "engine/signin/OidcClient.h"

namespace engine {
class HttpTransport;
}

namespace game {

struct ScriptEvent;

struct HostOptions {
    bool headless = true;
    std::filesystem::path dataDir;     // the prefs file and the embedded server's database
    std::filesystem::path packageDir;  // the packaged resources
    std::string serverUrl;             // empty: the embedded server
    std::uint32_t seed = 0;
    std::string deviceId;              // empty: the stored one, else a new one
    std::optional<std::chrono::system_clock::time_point> now;  // headless: the device clock's start (UTC)
    // Not headless: the real clock the device clock follows; null: the system's.
    std::function<std::chrono::system_clock::time_point()> realClock;
    bool logToStderr = false;
    // The second ads service plays the game server's house ads (verified views) instead of the
    // stand-in test ads.
    bool houseAds = false;
    // Analytics go to the game server in batches (queued in the data folder while offline) instead of
    // being kept in memory.
    bool serverAnalytics = false;
    // Puts the platform's own services in (desktop notifications, the share target...) before the
    // game's managers start; empty: the stand-ins.
    std::function<void(engine::Engine&)> installPlatform;
    // Sign-in with OpenID Connect providers for the Google and the Facebook kinds (the program sets
    // this; tests that want the stand-ins that record calls leave it off). A kind whose provider is
    // not configured is unavailable: its lobby button says so.
    bool oidcServices = false;
    engine::signin::OidcProvider googleProvider;
    engine::signin::OidcProvider facebookProvider;
    // Shows the sign-in page; null: the system's browser (xdg-open).
    engine::signin::BrowserOpener openBrowser;
    // Tests hand in a fake; null means the platform's own (libcurl, or fetch in the browser).
    std::shared_ptr<engine::HttpTransport> transport;
};

class GameHost {
public:
    explicit GameHost(HostOptions options);
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    engine::Engine& engine() { return *engine_; }
    const HostOptions& options() const { return options_; }

    // One frame: headless it is exactly 1/60 s of real and device time.
    void Frame();
    void Frame(double realSeconds);
    // Sees every frame's real duration just before the frame runs (a recorder of the session).
    void SetFrameObserver(std::function<void(double)> observer) { frameObserver_ = std::move(observer); }
    // How far the device clock may be from the real one before it jumps (not headless).
    static constexpr std::chrono::seconds kClockSlack{1};
    // Delivers one scripted input event (press, drag, click, back...). Returns false with a
    // reason when the event cannot be delivered (e.g. no such button).
    bool Deliver(const ScriptEvent& event, std::string* why = nullptr);
    // Set by the game's input layer; null until one is installed.
    using InputSink = std::function<bool(const ScriptEvent&, std::string*)>;
    void SetInputSink(InputSink sink) { inputSink_ = std::move(sink); }

    // The headless dump: frame, time, scenes, prefs, log, plus every registered section.
    using DumpSection = std::function<nlohmann::json()>;
    void AddDumpSection(std::string key, DumpSection section);
    nlohmann::json Dump() const;
    std::string DumpText() const;

    // Stops the loop at the end of the frame (quit from the game or a script).
    bool quitRequested() const;

    // Saves the prefs (on a normal end).
    void Shutdown();

private:
    HostOptions options_;
    std::unique_ptr<engine::Engine> engine_;
    InputSink inputSink_;
    std::function<void(double)> frameObserver_;
    double frameSeconds_ = 1.0 / 60.0;  // the time the frame being run was given
    std::vector<std::pair<std::string, DumpSection>> sections_;
    bool shutDown_ = false;
};

// The folder the packaged resources are in: $HERDHOP_PACKAGE, else "package" beside the
// program, else the build's package folder.
std::filesystem::path DefaultPackageDir(const std::filesystem::path& programPath);
// The user's data folder: $XDG_DATA_HOME/herdhop, else ~/.local/share/herdhop.
std::filesystem::path DefaultDataDir();

}  // namespace game
