#pragma once
// The whole game, headless, for scenario tests and benchmarks: the host's options on a given data
// folder and transport (the build's packaged content, the test server's address, the simulated
// clock starting 2024-05-01 09:00 UTC), and the boot that stores preferences on the device first
// (a tutorial already seen, a sign-in kind) and installs the game.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/HttpClient.h"
#include "engine/platform/Prefs.h"
#include "engine/platform/Resources.h"
#include "game/data/Themes.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"

namespace herdhop_test {

inline constexpr const char* kTestServer = "http://game.test/";

// 2024-05-01 09:00 UTC: 18:00 on the server's clock, a plain weekday.
inline std::chrono::system_clock::time_point TestNow() {
    return std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9};
}

// The packaged content of the build: tests know the build folder; a benchmark finds it beside
// the program (or through $HERDHOP_PACKAGE).
inline std::filesystem::path TestPackageDir() {
#ifdef HERDHOP_BINARY_DIR
    return std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
#else
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return game::DefaultPackageDir(ec ? std::filesystem::path("herdhop-bench") : self);
#endif
}

inline game::HostOptions HeadlessOptions(const std::filesystem::path& dataDir,
                                         std::shared_ptr<engine::HttpTransport> transport, std::string deviceId,
                                         std::uint32_t seed = 0) {
    game::HostOptions o;
    o.headless = true;
    o.dataDir = dataDir;
    o.packageDir = TestPackageDir();
    o.serverUrl = kTestServer;
    o.deviceId = std::move(deviceId);
    o.seed = seed;
    o.now = TestNow();
    o.transport = std::move(transport);
    return o;
}

// Preferences stored on the device before the game starts.
using DevicePrefs = std::vector<std::pair<std::string, int>>;

// The four tutorials have been seen: the first tap starts a run.
inline DevicePrefs TutorialsSeen() {
    return {{"onTutoPrefs_Drag", 1}, {"onTutoPrefs_Lion", 1}, {"onTutoPrefs_Eagle", 1}, {"onTutoPrefs_WindEffect", 1}};
}

// The packaged theme records on an engine whose own resources are not the package (a unit test's
// bare engine or host).
inline void UsePackagedThemes(engine::Engine& e) {
    const engine::Resources package(e.log(), TestPackageDir());
    game::Themes::Install(e, package);
}

// A host with `prefs` stored, the whole game installed and the title scene loading.
inline std::unique_ptr<game::GameHost> BootGame(game::HostOptions options, const DevicePrefs& prefs = {}) {
    auto host = std::make_unique<game::GameHost>(std::move(options));
    auto& stored = host->engine().Service<engine::Prefs>();
    for (const auto& [key, value] : prefs) stored.SetInt(key, value);
    game::InstallGame(*host);
    return host;
}

// Runs `n` frames, fewer when the game asks to quit.
inline void Frames(game::GameHost& host, int n) {
    for (int i = 0; i < n && !host.quitRequested(); ++i) host.Frame();
}

// Runs frames until the loading sequence has ended, then `settle` more; false when it has not ended
// within `limit` frames.
inline bool FinishLoading(game::GameHost& host, int settle = 30, int limit = 900) {
    for (int i = 0; i < limit; ++i) {
        host.Frame();
        if (host.Dump()["game"]["loadingStep"] == "END") {
            Frames(host, settle);
            return true;
        }
    }
    return false;
}

}  // namespace herdhop_test
