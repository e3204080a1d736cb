#include "verify/ServerChecker.h"

#include <cmath>

#include "game/replay/Replay.h"

namespace verify {

server::CheckedRun ServerChecker::Check(std::string_view replayBytes) {
    using V = server::CheckedRun::Verdict;
    server::CheckedRun out;
    std::string why;
    const std::optional<game::Replay> replay = game::DecodeReplay(replayBytes, &why);
    if (!replay) {
        out.verdict = V::Rejected;
        out.reason = why;
        return out;
    }
    out.player = replay->player;
    out.bootSeed = replay->bootSeed;
    out.runSeed = replay->seed;
    out.theme = replay->theme;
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
