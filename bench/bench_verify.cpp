// The verification pool's throughput: recorded runs (one per theme, played by the reference bot)
// are submitted in batches to a verifier with 1, 2 or 4 workers; each is played again from a fresh
// game. Counters: runs_per_s (all workers), runs_per_s_per_worker, and the batch's game seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/replay/Replay.h"
#include "verify/RunVerifier.h"

namespace {

std::filesystem::path PackageDir() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return game::DefaultPackageDir(ec ? std::filesystem::path("bench_verify") : self);
}

const char* kUserData =
    "<user_data><User_Info Id=\"b\" Nick=\"b\" Gold=\"0\" Cash=\"0\" Box_Count=\"0\" pack_1=\"0\" pack_2=\"0\""
    " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"\" Ref_Time=\"\" Theme_1Rank=\"\" Theme_2Rank=\"\""
    " Theme_3Rank=\"\" Theme_4Rank=\"\"/><Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
    "<Effect_Info Info='{\"Effects\":[]}'/><Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/></user_data>";

std::vector<std::string>& Replays() {
    static std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (int theme = 1; theme <= 4; ++theme) {
            const auto dir = std::filesystem::temp_directory_path() / "herdhop-bench-verify-record";
            std::filesystem::remove_all(dir);
            game::HostOptions o;
            o.headless = true;
            o.dataDir = dir;
            o.packageDir = PackageDir();
            o.serverUrl = "http://bench.test/";
            o.deviceId = "bench";
            o.seed = 500u + static_cast<std::uint32_t>(theme);
            o.transport = std::make_shared<engine::FakeHttpTransport>([](const std::string& url, const engine::HttpFields&) {
                if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, kUserData, ""};
                return engine::FakeHttpReply{200, "{}", ""};
            });
            game::GameHost host(o);
            game::InstallGame(host);
            game::BotRunOptions options;
            options.theme = theme;
            options.onReplay = [&](const game::Replay& r) { out.push_back(game::EncodeReplay(r)); };
            game::BotSession session(host, options);
            game::BotRunReport report;
            std::string why;
            if (session.Boot(&why)) session.PlayRun(o.seed, report, &why);
            host.Shutdown();
            std::filesystem::remove_all(dir);
        }
        return out;
    }();
    return all;
}

void BM_VerifyPool(benchmark::State& state) {
    const unsigned workers = static_cast<unsigned>(state.range(0));
    const auto& replays = Replays();
    if (replays.size() != 4) {
        state.SkipWithError("the bot's runs were not recorded");
        return;
    }
    // As the server runs it: no work folder, each game's preferences in memory.
    verify::RunVerifier verifier({PackageDir(), {}, workers, 64});
    double gameSeconds = 0.0;
    for (const auto& r : replays) gameSeconds += game::DecodeReplay(r)->seconds();
    std::size_t runs = 0;
    double wall = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::future<verify::Outcome>> pending;
        for (int copy = 0; copy < 2; ++copy) {
            for (const auto& r : replays) {
                const auto d = game::DecodeReplay(r);
                pending.push_back(verifier.Submit(r, {d->theme, d->result.distance, d->result.coins}));
            }
        }
        for (auto& f : pending) {
            if (f.get().verdict != verify::Verdict::Genuine) {
                state.SkipWithError("a genuine run was not verified");
                return;
            }
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        runs += pending.size();
    }
    state.counters["runs_per_s"] = static_cast<double>(runs) / wall;
    state.counters["runs_per_s_per_worker"] = static_cast<double>(runs) / wall / workers;
    state.counters["game_s_per_run"] = gameSeconds / 4.0;
}
BENCHMARK(BM_VerifyPool)->Arg(1)->Arg(2)->Arg(4)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
