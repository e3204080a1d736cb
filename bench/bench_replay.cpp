// Re-simulating recorded runs without the bot: per theme, the reference bot plays one run and it
// is recorded; each iteration then starts a fresh game (same boot seed), brings the lobby up and
// plays the replay's frames and input. The server is a fake transport that answers at once.
//
// Counters:
//   sim_x_realtime  game seconds of the replay per wall-clock second of playing it (boot excluded);
//   boot_ms         the start-up to the lobby, per iteration (a game without a data folder, as the
//                   verifier starts them);
//   lead_ms         of the playing, the frames before the run's first one (a session replay's title,
//                   loading and lobby), per iteration;
//   sim_s           the replay's game seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"

namespace {

const char* kUserData =
    "<user_data>"
    "<User_Info Id=\"u-bench\" Nick=\"bench\" Gold=\"300\" Cash=\"0\" Box_Count=\"0\" pack_1=\"0\" pack_2=\"0\""
    " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"\" Ref_Time=\"\""
    " Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
    "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
    "<Effect_Info Info='{\"Effects\":[]}'/>"
    "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
    "</user_data>";

engine::FakeHttpReply Answer(const std::string& url, const engine::HttpFields&) {
    if (url.ends_with("datas/zb_userdata.aspx")) return {200, kUserData, ""};
    if (url.ends_with("ZB_User/Game_End")) return {200, "{\"Quests\":[],\"UserGold\":300}", ""};
    return {200, "{}", ""};
}

std::filesystem::path PackageDir() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return game::DefaultPackageDir(ec ? std::filesystem::path("bench_replay") : self);
}

// `dir` empty: no data folder, the preferences kept in memory (as the server's verifier plays).
std::unique_ptr<game::GameHost> MakeHost(const std::filesystem::path& dir, std::uint32_t bootSeed) {
    if (!dir.empty()) std::filesystem::remove_all(dir);
    game::HostOptions options;
    options.headless = true;
    options.dataDir = dir;
    options.packageDir = PackageDir();
    options.serverUrl = "http://bench.test/";
    options.deviceId = "bench-device";
    options.seed = bootSeed;
    options.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9};
    options.transport = std::make_shared<engine::FakeHttpTransport>(Answer);
    auto host = std::make_unique<game::GameHost>(options);
    game::InstallGame(*host);
    return host;
}

void BM_ReplayRun(benchmark::State& state) {
    const int theme = static_cast<int>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / ("herdhop-bench-replay-" + std::to_string(theme));
    const std::uint32_t seed = 1000u + static_cast<std::uint32_t>(theme);
    std::optional<game::Replay> replay;
    std::string error;
    {
        auto host = MakeHost(dir, seed);
        game::BotRunOptions options;
        options.theme = theme;
        options.onReplay = [&](const game::Replay& r) { replay = r; };
        game::BotSession session(*host, options);
        game::BotRunReport report;
        if (!session.Boot(&error) || !session.PlayRun(seed, report, &error) || !replay) {
            state.SkipWithError(error.empty() ? "no replay was recorded" : error.c_str());
            return;
        }
        host->Shutdown();
    }
    double playSeconds = 0.0;
    double bootSeconds = 0.0;
    double leadSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto host = MakeHost({}, replay->bootSeed);
        game::BotRunOptions options;
        options.theme = replay->theme;
        game::BotSession session(*host, options);
        // A session replay holds the game's start (its frames are in sim_s); an older one starts
        // at the booted lobby.
        if (!replay->session && !session.Boot(&error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        session.contentVersion();  // worked out once per package and process; not part of the simulation
        const auto t1 = std::chrono::steady_clock::now();
        // PlayReplay's steps, with the time at the run's first frame taken on the way.
        auto tRun = t1;
        if (!session.StartReplay(*replay, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (game::BotSession::Step step = game::BotSession::Step::More; step == game::BotSession::Step::More;) {
            if (session.replayFrame() == replay->startFrame) tRun = std::chrono::steady_clock::now();
            step = session.StepReplay(&error);
            if (step == game::BotSession::Step::Failed) {
                state.SkipWithError(error.c_str());
                return;
            }
        }
        const game::BotRunReport report = session.FinishReplay();
        const auto t2 = std::chrono::steady_clock::now();
        bootSeconds += std::chrono::duration<double>(t1 - t0).count();
        playSeconds += std::chrono::duration<double>(t2 - t1).count();
        leadSeconds += std::chrono::duration<double>(tRun - t1).count();
        if (report.distance != replay->result.distance) {
            state.SkipWithError("the replay did not reach the recorded distance");
            return;
        }
        host->Shutdown();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["sim_s"] = replay->seconds();
    state.counters["sim_x_realtime"] = playSeconds > 0.0 ? replay->seconds() * n / playSeconds : 0.0;
    state.counters["boot_ms"] = bootSeconds * 1000.0 / n;
    state.counters["lead_ms"] = leadSeconds * 1000.0 / n;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ReplayRun)->DenseRange(1, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
