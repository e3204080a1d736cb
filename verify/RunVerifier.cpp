#include "verify/RunVerifier.h"

#include <chrono>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/DateTime.h"
#include "engine/platform/FakeHttpTransport.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/replay/Replay.h"

namespace verify {

namespace {

// The stand-in server: a guest with no quests, and an empty reply to everything else. The run
// depends on none of it beyond the lobby coming up, on whether the account had a name yet and a
// login bonus was due (either opens a panel first, which shapes the lobby), and on what the replay
// says the account held: the character and effect put on, the account's flags and its timed gold
// buff (the server checks those against its record before it has the replay played).
const char* kUserDataHead = "<user_data><User_Info Id=\"verify\" Nick=\"";
struct StandIn {
    std::uint8_t lobby = 0;
    std::uint8_t account = 0;
    int character = -1;
    int effect = -1;
    std::string goldBuff;  // the buff's end as the server writes it; empty: none
};

std::string UserData(const StandIn& s) {
    const auto flag = [&](std::uint8_t bit) { return (s.account & bit) != 0 ? "1" : "0"; };
    const bool newAccount = (s.lobby & game::Replay::kLobbyNamedAtStart) != 0;
    const bool bonus = (s.lobby & game::Replay::kLobbyBonusAtStart) != 0;
    std::string characters = "{\"char_id\":0}";
    if (s.character > 0) characters += ",{\"char_id\":" + std::to_string(s.character) + "}";
    const std::string effects = s.effect >= 0 ? "{\"eff_id\":" + std::to_string(s.effect) + "}" : "";
    return std::string(kUserDataHead) + (newAccount ? "dummy" : "verify") +
           "\" Gold=\"0\" Cash=\"0\" Box_Count=\"0\" pack_1=\"" + flag(game::Replay::kAccountDoubleGold) +
           "\" pack_2=\"" + flag(game::Replay::kAccountFreeContinue) + "\" pack_3=\"0\" No_Ads=\"" +
           flag(game::Replay::kAccountNoAds) + "\" Daily_Reward=\"" + (bonus ? "1" : "0") +
           "\" Gold_buff=\"" + s.goldBuff + "\" Ref_Time=\"\""
           " Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
           "<Char_Info Info='{\"Characters\":[" + characters + "]}'/>"
           "<Effect_Info Info='{\"Effects\":[" + effects + "]}'/>"
           "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
           "</user_data>";
}

engine::FakeHttpReply Answer(const StandIn& s, const std::string& url, const engine::HttpFields& fields) {
    if (url.ends_with("datas/zb_userdata.aspx")) return {200, UserData(s), ""};
    if (url.ends_with("ZB_User/L_Bonus")) return {200, "{\"UserGold\":0,\"L_Bonus\":0}", ""};
    if (url.ends_with("ZB_User/Game_End")) return {200, "{\"Quests\":[],\"UserGold\":0}", ""};
    // The quest panel's commands, answered as for a guest without quests: no quest in any slot.
    // (An empty object would be read as a broken reply, and the error it puts up takes the lobby
    // from the replay's later taps.) A tap that asked for them live is played again alike, and
    // the panel's refresh ad is shown again (its rows' controls do not depend on their quests), so
    // each is asked here too; a quest's reward is the account's, not the run's.
    if (url.ends_with("ZB_User/User_QList") || url.ends_with("ZB_User/User_WQList") ||
        url.ends_with("ZB_User/Test_Get") || url.ends_with("ZB_User/Refresh_Quest"))
        return {200, "{\"Quests\":[]}", ""};
    if (url.ends_with("ZB_User/Quest_Clear")) return {200, "{\"Quests\":[],\"User_Info\":{\"UserGold\":0}}", ""};
    if (url.ends_with("ZB_User/Gold_Buff") && !s.goldBuff.empty())
        return {200, nlohmann::json{{"Gold_Time", s.goldBuff}}.dump(), ""};
    if (url.ends_with("ZB_User/Set_Nick")) {
        for (const auto& [name, value] : fields)
            if (name == "Request_Nick") return {200, nlohmann::json{{"Nick", value}}.dump(), ""};
    }
    return {200, "{}", ""};
}

Outcome Result(Verdict v, std::string reason) {
    Outcome o;
    o.verdict = v;
    o.reason = std::move(reason);
    return o;
}

}  // namespace

const char* VerdictName(Verdict v) {
    switch (v) {
        case Verdict::Genuine: return "genuine";
        case Verdict::Mismatch: return "mismatch";
        case Verdict::Rejected: return "rejected";
        case Verdict::Busy: return "busy";
        case Verdict::Failed: return "failed";
    }
    return "failed";
}

RunVerifier::RunVerifier(VerifierOptions options) : options_(std::move(options)) {
    contentVersion_ = game::ContentVersionOf(options_.packageDir.string());
    const unsigned n = std::max(1u, options_.workers);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Work(); });
}

RunVerifier::~RunVerifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
    for (Job& j : queue_) j.done.set_value(Result(Verdict::Busy, "the verifier stopped"));
}

std::future<Outcome> RunVerifier::Submit(std::string replayBytes, Claim claim) {
    Job job{std::move(replayBytes), claim, {}};
    std::future<Outcome> f = job.done.get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= options_.queueLimit) {
            job.done.set_value(Result(Verdict::Busy, "too many runs are waiting to be checked"));
            return f;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return f;
}

void RunVerifier::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job.done.set_value(Check(job.bytes, job.claim));
    }
}

Outcome RunVerifier::Check(const std::string& bytes, const Claim& claim) {
    std::string why;
    const std::optional<game::Replay> replay = game::DecodeReplay(bytes, &why);
    if (!replay) return Result(Verdict::Rejected, why);
    if (replay->contentVersion != contentVersion_) {
        return Result(Verdict::Rejected, "the replay was recorded with other content");
    }
    if (claim.theme != replay->theme) return Result(Verdict::Mismatch, "the claimed theme is not the replay's");
    if (claim.distance != replay->result.distance || claim.coins != replay->result.coins) {
        return Result(Verdict::Mismatch, "the claimed distance or coins are not the replay's");
    }

    // Without a work folder a game keeps its preferences in memory: it starts from none either way,
    // and nothing is written, synced and removed again per check.
    std::filesystem::path dir;
    if (!options_.workDir.empty()) {
        std::lock_guard lock(mutex_);
        dir = options_.workDir / ("game-" + std::to_string(nextGame_++));
    }
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    Outcome out;
    {
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.packageDir = options_.packageDir;
        o.serverUrl = "http://verify.invalid/";
        o.deviceId = "verify";
        o.seed = replay->bootSeed;
        // A replay of format 5 holds the device clock it was played at; an older one plays at a
        // fixed time.
        o.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9};
        if (replay->startTime != 0)
            o.now = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(replay->startTime)));
        const std::string buff = replay->goldBuffEnd != 0
                                     ? common::FormatDateTime(common::DateTime(std::chrono::seconds(replay->goldBuffEnd)))
                                     : std::string();
        const StandIn standIn{replay->lobby, replay->account, replay->character, replay->effect, buff};
        o.transport = std::make_shared<engine::FakeHttpTransport>(
            [standIn](const std::string& url, const engine::HttpFields& fields) { return Answer(standIn, url, fields); });
        game::GameHost host(o);
        game::InstallGame(host);
        game::BotRunOptions botOptions;
        botOptions.theme = replay->theme;
        game::BotSession session(host, botOptions);
        session.SetContentVersion(contentVersion_);
        game::BotRunReport report;
        // A session replay holds the game's start itself; an older one starts at the booted lobby.
        if (!replay->session && !session.Boot(&why)) {
            out = Result(Verdict::Failed, why);
        } else if (!session.PlayReplay(*replay, report, &why)) {
            out = Result(Verdict::Rejected, why);
        } else {
            out.distance = report.distance;
            out.coins = report.coins;
            out.landings = report.landings;
            out.gameSeconds = replay->seconds();
            out.runSeconds = replay->runSeconds();
            const bool same = report.distance == replay->result.distance && report.coins == replay->result.coins &&
                              report.landings == replay->result.landings;
            out.verdict = same ? Verdict::Genuine : Verdict::Mismatch;
            if (!same) out.reason = "played again, the run does not reach the claimed result";
        }
        host.Shutdown();
    }
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    return out;
}

}  // namespace verify
