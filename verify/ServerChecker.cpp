#include "verify/ServerChecker.h"

#include <chrono>
#include <cmath>

#include "common/DateTime.h"

#include "game/replay/Replay.h"

namespace verify {

namespace {

// The replay's own account of itself; nullopt (the verdict and reason in `out`) when it is malformed.
std::optional<game::Replay> Label(std::string_view replayBytes, server::CheckedRun& out) {
    std::string why;
    std::optional<game::Replay> replay = game::DecodeReplay(replayBytes, &why);
    if (!replay) {
        out.verdict = server::CheckedRun::Verdict::Rejected;
        out.reason = why;
        return std::nullopt;
    }
    out.player = replay->player;
    out.ticket = game::TicketText(*replay);
    out.bootSeed = replay->bootSeed;
    out.runSeed = replay->seed;
    if (replay->session) {
        // A session replay's header seed is a label (the seeds it plays are among its events), and
        // a person's runs have none: the run is known by what it played instead, so that the same
        // run posted again (or with another label, tag or ticket) is the same run to the server.
        game::Replay key = *replay;
        key.player = 0;
        key.seed = 0;
        key.ticket = {};
        key.result = {};
        const std::string bytes = game::EncodeReplay(key, replay->format);
        std::uint32_t h = 2166136261u;
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 16777619u;
        }
        out.runSeed = h;
    }
    out.theme = replay->theme;
    out.character = replay->character;
    out.effect = replay->effect;
    out.noAds = (replay->account & game::Replay::kAccountNoAds) != 0;
    out.freeContinue = (replay->account & game::Replay::kAccountFreeContinue) != 0;
    out.doubleGold = (replay->account & game::Replay::kAccountDoubleGold) != 0;
    if (replay->goldBuffEnd != 0) out.goldBuffEnd = common::DateTime(std::chrono::seconds(replay->goldBuffEnd));
    // The device clock (UTC) as the server's clock reads it.
    const auto serverClock = [](std::int64_t ns) {
        return common::ServerClockFromUtc(common::DateTimeFromSystem(std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns)))));
    };
    if (replay->startTime != 0) out.sessionStart = serverClock(replay->startTime);
    if (const std::optional<std::int64_t> t = replay->runStartTime()) out.runStart = serverClock(*t);
    return replay;
}

}  // namespace

server::CheckedRun ServerChecker::Read(std::string_view replayBytes) {
    server::CheckedRun out;
    if (Label(replayBytes, out)) out.verdict = server::CheckedRun::Verdict::Genuine;
    return out;
}

server::CheckedRun ServerChecker::Check(std::string_view replayBytes) {
    using V = server::CheckedRun::Verdict;
    server::CheckedRun out;
    const std::optional<game::Replay> replay = Label(replayBytes, out);
    if (!replay) return out;
    // The game reports whole metres; a claim of a fraction is no run's.
    const float metres = replay->result.distance;
    if (!std::isfinite(metres) || metres < 0.0f || metres != std::trunc(metres) || metres > 1e7f) {
        out.verdict = V::Rejected;
        out.reason = "the replay claims a distance that is not a whole number of metres";
        return out;
    }
    // The claim is the replay's own result: played again, the run must reach it.
    const Claim claim{replay->theme, replay->result.distance, replay->result.coins};
    const Outcome o = verifier_.Submit(std::string(replayBytes), claim).get();
    switch (o.verdict) {
        case Verdict::Genuine: out.verdict = V::Genuine; break;
        case Verdict::Mismatch: out.verdict = V::Mismatch; break;
        case Verdict::Rejected: out.verdict = V::Rejected; break;
        case Verdict::Busy: out.verdict = V::Busy; break;
        case Verdict::Failed: out.verdict = V::Failed; break;
    }
    out.reason = o.reason;
    out.score = static_cast<std::int64_t>(o.distance);
    out.gold = o.coins;
    out.landings = o.landings;
    return out;
}

}  // namespace verify
