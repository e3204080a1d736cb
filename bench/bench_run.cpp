// Whole runs of the reference bot on the whole game, headless: the title, the loading sequence, the
// lobby, then runs from the first tap to the result panel and the restart, each frame exactly 1/60 s.
// The server is a fake transport that answers at once (the user data, a run's result, and an
// empty object for every other command), so the figures are the game's own work: the world, the rider, the run
// screens, the physics and the bot's planning.
//
// Per theme, each iteration is one run. Counters:
//   sim_x_realtime  simulated seconds per wall-clock second over the runs measured;
//   sim_s           simulated seconds per run;
//   peak_rss_MiB    the process's peak resident memory so far (VmHWM);
//   distance_m      the runs' mean distance.
// Reads the packaged content ($HERDHOP_PACKAGE, "package" beside the program, or the build's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/TempDir.h"
#include "tests/support/UserData.h"

namespace {

double PeakRssMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0.0;
            status >> kb;
            return kb / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}

void BM_BotRun(benchmark::State& state) {
    const int theme = static_cast<int>(state.range(0));
    const herdhop_test::TempDir dir("bench-run-" + std::to_string(theme));
    // The user data with 300 gold; a run's result with no quest progress; "{}" for the rest.
    const herdhop_test::UserRecord user{.id = "u-bench", .nick = "bench", .gold = 300};
    auto transport = std::make_shared<engine::FakeHttpTransport>(herdhop_test::GameAnswers(user));
    auto hostPtr = herdhop_test::BootGame(herdhop_test::HeadlessOptions(dir / "data", transport, "bench-device"));
    game::GameHost& host = *hostPtr;

    game::BotRunOptions botOptions;
    botOptions.theme = theme;
    game::BotSession session(host, botOptions);
    std::string error;
    if (!session.Boot(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    double simSeconds = 0.0;
    double wallSeconds = 0.0;
    double distance = 0.0;
    std::uint32_t seed = 1000;
    int runs = 0;
    for (auto _ : state) {
        const double simStart = host.engine().time().unscaledTime;
        const auto wallStart = std::chrono::steady_clock::now();
        game::BotRunReport report;
        if (!session.PlayRun(seed++, report, &error) || !session.WaitForStartLine(30.0)) {
            state.SkipWithError(error.empty() ? "the next run did not come up" : error.c_str());
            return;
        }
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        simSeconds += host.engine().time().unscaledTime - simStart;
        distance += report.distance;
        ++runs;
    }
    state.counters["sim_x_realtime"] = wallSeconds > 0.0 ? simSeconds / wallSeconds : 0.0;
    state.counters["sim_s"] = runs > 0 ? simSeconds / runs : 0.0;
    state.counters["distance_m"] = runs > 0 ? distance / runs : 0.0;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
    host.Shutdown();
}

BENCHMARK(BM_BotRun)->DenseRange(1, 4)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
