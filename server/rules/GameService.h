// The server's rules: one operation per protocol command. Each request is checked (fields, then the
// values against what the game can produce), then runs in one storage transaction that is committed
// before the reply is returned; a request that fails changes nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <mutex>
#include <random>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "common/Protocol.h"
#include "server/Catalogue.h"
#include "server/Form.h"
#include "server/RateLimiter.h"
#include "server/ads/AdViews.h"
#include "server/analytics/AnalyticsIntake.h"
#include "server/replays/RunReplays.h"
#include "server/auth/IdTokenVerifier.h"
#include "server/auth/SignIn.h"
#include "server/social/Social.h"
#include "server/Settings.h"
#include "server/storage/Storage.h"

namespace server {

// The real (UTC) time; tests replace it.
using Clock = std::function<std::chrono::system_clock::time_point()>;

struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    // For the access log: "ok", "rejected:<reason>", "bad_request:<field>", "limited:<reason>", "error".
    std::string outcome = "ok";
    int retryAfterSeconds = 0;  // 429: when to try again
    std::vector<std::pair<std::string, std::string>> headers;  // further headers (401: WWW-Authenticate)
};

// Where a request came from, for the limits by address.
struct RequestInfo {
    std::string address;
    std::string authorization;  // the Authorization header as sent (empty: none)
};

class GameService {
public:
    GameService(Storage& storage, const Catalogue& catalogue, Settings settings, Clock clock = {});

    // Answers one command whose form has been parsed (a protocol command, or one of the service paths of
    // common/ServiceProtocol.h). Never throws: malformed requests, rejections and
    // storage failures become replies.
    Reply Handle(const common::Command& command, const Form& form, const RequestInfo& info = {});

    // The server clock (UTC + 9 h) now.
    common::DateTime Now() const;
    // The configured clock (UTC) now: what the rules and the request-rate limits count time by.
    std::chrono::system_clock::time_point UtcNow() const;
    void SetClock(Clock clock);
    const Settings& settings() const { return settings_; }
    // The checker that plays submitted replays again (ZB_Replay/Run_Replay); without one the path
    // refuses every replay, and run verification refuses every run. Set before requests arrive.
    void SetReplayChecker(std::shared_ptr<ReplayChecker> checker) { replays_.SetChecker(std::move(checker)); }
    RunReplays& Replays() { return replays_; }
    // Whether Game_End needs a verified replay of its run (starts as settings.verifyRuns). The
    // game's own server turns it off for the rest of a session longer than a replay can hold, so
    // that session's later runs are kept, unmarked, instead of refused.
    void RequireVerifiedRuns(bool on) { requireVerifiedRuns_.store(on); }
    bool RequiresVerifiedRuns() const { return requireVerifiedRuns_.load(); }
    // Requests run again after a transient storage failure, since the start.
    std::uint64_t StorageRetries() const { return retries_.load(std::memory_order_relaxed); }

private:
    Reply Dispatch(const common::Command& command, const Form& form, const RequestInfo& info, const Caller& caller);
    // What the request proves about its sender (the sign-in check); throws SignInRefused for a token
    // that is present and invalid, or of another subject than the request's User_Code.
    Caller Identify(const Form& form, const RequestInfo& info);
    // Refuses a run that could not have been played since the account's earlier runs, or that brings
    // more gold than play earns in that time.
    void CheckRunPace(Transaction& tx, const Account& a, std::int64_t score, std::int64_t gold, common::DateTime now);

    Reply ConnTest(const Form& form);
    Reply UserData(const Form& form, const Caller& caller, const RequestInfo& info);
    Reply QuestGet(const Form& form, const Caller& caller);
    Reply QuestSet(const Form& form, const Caller& caller);
    Reply QuestClear(const Form& form, const Caller& caller);
    Reply AuthChange(const Form& form, const Caller& caller);
    Reply QuestList(const Form& form, const Caller& caller);
    Reply BoxOpen(const Form& form, const Caller& caller, bool buy);
    Reply GameClear(const Form& form, const Caller& caller);
    Reply GoldCheat(const Form& form, const Caller& caller);
    Reply GetRanking(const Form& form, const Caller& caller);
    Reply SetNick(const Form& form, const Caller& caller);
    Reply FriendsRanking(const Form& form, const Caller& caller);
    Reply GoldBuff(const Form& form, const Caller& caller);
    Reply WQuestList(const Form& form, const Caller& caller);
    Reply LoginBonus(const Form& form, const Caller& caller);

    // A random index below n (n > 0).
    std::size_t Draw(std::size_t n);
    double DrawUnit();

    Storage& storage_;
    const Catalogue& catalogue_;
    Settings settings_;
    std::atomic<bool> requireVerifiedRuns_;
    mutable std::mutex clockMutex_;
    Clock clock_;
    std::mutex randomMutex_;
    std::mt19937_64 random_;
    std::atomic<std::uint64_t> retries_{0};
    RateLimiter accountRequests_;
    RateLimiter newAccounts_;
    // A token of `limiter` for `key`: from the storage when it shares limits between instances (so a
    // limit holds whichever instance answers), else, or when the storage fails, in memory.
    bool TakeToken(RateLimiter& limiter, std::string_view kind, const std::string& key, double perSecond, double burst,
                   int& retryAfterSeconds);
    AdViews adViews_;
    AnalyticsIntake analytics_;
    RunReplays replays_;
    // The ranking entry with its verified mark (looked up while replays are checked).
    nlohmann::json RankEntryJson(Transaction& tx, const RankEntry& e, int theme);
    // One per sign-in provider, while the check is on; a token goes to the one its issuer names.
    std::vector<std::unique_ptr<IdTokenVerifier>> verifiers_;
    Social social_;
};

}  // namespace server
