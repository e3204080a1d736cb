// The server's storage, behind one interface: every request runs in one transaction that it commits
// before its reply is sent. A backend (SQLite, PostgreSQL) implements Storage and Transaction; the
// rules only ever see these types.
//
// Times are server clock times (UTC + 9 h), held as common::DateTime.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/DateTime.h"

namespace server {

// A storage failure (the database is unreachable, full, corrupt...). The request fails as a whole
// and nothing of it is stored.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A failure that nothing of the request caused and that a second try may not meet: a dropped
// connection, a serialization failure or deadlock, the database restarting, two requests creating the
// same account at once. The transaction has been rolled back; the whole request may run again.
class TransientStorageError : public StorageError {
public:
    using StorageError::StorageError;
};

// The highest distance a rank structure must hold (the run bound is 100,000 m by default).
inline constexpr std::int64_t kMaxRankedScore = (1 << 21) - 1;

struct Account {
    std::int64_t id = 0;             // the server's identifier of the user (User_id)
    std::string userCode;            // the sign-in identity
    int authType = 0;                // Auth_Type of the sign-in
    std::string nick;
    std::int64_t gold = 0;
    std::int64_t cash = 0;
    std::int64_t boxCount = 0;
    int doubleGold = 0;              // account flags granted by an operator
    int restart = 0;
    int questReset = 0;
    int noAds = 0;
    std::optional<common::DateTime> buffEnd;      // end of the last gold buff
    std::optional<common::DateTime> nextRefresh;  // from when a paid quest refresh is allowed again
    std::optional<common::DateTime> lastBonusDay; // midnight of the server day of the last login bonus
    std::optional<common::DateTime> weeklyPeriod; // start of the week the weekly quests belong to
    common::DateTime createdAt{};
};

enum class QuestListKind : int { Daily = 0, Weekly = 1 };

struct QuestSlot {
    int slot = 0;
    int questId = 0;                 // 0: empty slot
    std::int64_t value = 0;          // progress
    common::DateTime received{};     // when the quest was handed out
    common::DateTime cleared{};      // when the slot was last cleared (MinDateTime: never)
};

struct BestRun {
    int theme = 0;
    std::int64_t score = 0;
    std::int64_t runId = 0;          // earlier runs have smaller ids: ties rank the earlier run first
    int charId = 0;
};

struct RunRecord {
    std::int64_t accountId = 0;
    int theme = 0;
    std::int64_t score = 0;
    std::int64_t gold = 0;
    int charId = 0;
    common::DateTime at{};
};

// A rewarded ad's view: issued when the ad starts, redeemed when it has been watched to its end, spent by
// the one command it pays for. The token is the client's proof of the view; it is bound to its account.
struct AdView {
    std::string token;
    std::int64_t accountId = 0;
    int adType = 0;                            // Ad_Type of the ad's purpose
    common::DateTime issued{};
    common::DateTime watchableAt{};            // the earliest time the view can be redeemed (issued + length)
    std::optional<common::DateTime> redeemed;
    std::optional<common::DateTime> spent;
};

// One analytics event a client sent: its name and its parameters as a JSON object's text.
struct AnalyticsEvent {
    std::int64_t accountId = 0;
    std::string name;
    std::string params;         // {"Ad_Type":"ReStart", ...}
    common::DateTime at{};      // when the server received it
};

// A replay the server played again and found genuine, waiting for the run result it proves
// (Game_End), then tied to that run. A replay is known by its two seeds and its theme: the same run
// cannot prove two results, for one account or two, however its bytes are dressed up.
struct VerifiedReplay {
    std::int64_t id = 0;
    std::int64_t accountId = 0;
    std::uint32_t bootSeed = 0;
    std::uint32_t runSeed = 0;
    int theme = 0;
    std::int64_t score = 0;     // metres, as Game_End reports them
    std::int64_t gold = 0;      // coins
    std::int64_t landings = 0;
    common::DateTime verifiedAt{};
    std::optional<std::int64_t> runId;  // the run it proved; none while it waits
};

// A run ticket: issued to an account as one of its runs starts (ZB_Replay/Run_Start), written into
// that run's replay by the client, and used once, by the replay that proves the run. The ticket is a
// bearer secret, so only its digest is stored.
struct RunTicket {
    std::string digest;         // SHA-256 of the ticket's 16 bytes, 64 hexadecimal digits
    std::int64_t accountId = 0;
    common::DateTime issued{};
    std::optional<common::DateTime> used;
};

// A friend of an account, as its friend list shows it.
struct FriendEntry {
    std::int64_t accountId = 0;
    std::string nick;
    std::string friendCode;  // empty when the friend has none yet
    common::DateTime since{};
};

struct AchievementRecord {
    std::string id;
    common::DateTime unlocked{};
};

// One account's score on a leaderboard.
struct BoardEntry {
    std::int64_t rank = 0;   // 1 for the best; ties rank the earlier score first
    std::int64_t score = 0;
    std::string nick;
    int authType = 0;
    std::int64_t accountId = 0;
    common::DateTime at{};   // when the score was set
};

struct RankEntry {
    std::int64_t rank = 0;
    std::int64_t score = 0;
    int charId = 0;
    std::string nick;
    int authType = 0;
    std::int64_t accountId = 0;
};

// One unit of work. Nothing is stored until Commit(); destroying an uncommitted transaction rolls it
// back. Every method throws StorageError on a storage failure.
class Transaction {
public:
    virtual ~Transaction() = default;

    virtual std::optional<Account> FindAccount(std::string_view userCode) = 0;
    // Stores a new account (its id is ignored) and returns it with its id.
    virtual Account CreateAccount(const Account& account) = 0;
    // Writes every field of the account with this id but its identity (user code) and creation time.
    virtual void UpdateAccount(const Account& account) = 0;
    // Gives the account another sign-in identity.
    virtual void MoveAccount(std::int64_t accountId, std::string_view newUserCode, int authType) = 0;

    virtual std::vector<QuestSlot> LoadQuests(std::int64_t accountId, QuestListKind list) = 0;
    virtual void SaveQuest(std::int64_t accountId, QuestListKind list, const QuestSlot& slot) = 0;

    virtual std::vector<int> OwnedCharacters(std::int64_t accountId) = 0;
    virtual std::vector<int> OwnedEffects(std::int64_t accountId) = 0;
    // True when the item was not owned before.
    virtual bool AddCharacter(std::int64_t accountId, int charId) = 0;
    virtual bool AddEffect(std::int64_t accountId, int effectId) = 0;

    // Appends a run to the run log; returns its id (ids grow with every run).
    virtual std::int64_t AddRun(const RunRecord& run) = 0;
    virtual std::vector<BestRun> BestRuns(std::int64_t accountId) = 0;
    // Sets the account's best run of a theme; the backend keeps its rank counts in step. Scores are 0
    // to kMaxRankedScore.
    virtual void SetBestRun(std::int64_t accountId, const BestRun& best) = 0;

    // The account's runs that ended at or after `since`, newest first, at most `limit` of them (the
    // pace and gold-rate checks read them). Backed by an index on (account, time).
    virtual std::vector<RunRecord> RecentRuns(std::int64_t accountId, common::DateTime since, int limit) = 0;

    // Rankings must not grow with the number of players: each of these costs O(log n) index steps
    // (plus the entries returned, plus the players tied at the same distance who ran earlier).
    //
    // The best `limit` entries of a theme: best distance first, ties by the earlier run (a walk of
    // the (theme, score DESC, run_id) index).
    virtual std::vector<RankEntry> TopRanking(int theme, int limit) = 0;
    // The account's entry in the theme's ranking, or nullopt when it has no run there. The rank comes
    // from a maintained count of best distances per theme (SQLite: a Fenwick tree over distances,
    // indexed from the top, in the table rank_tree, updated by SetBestRun), not from counting the players ahead.
    virtual std::optional<RankEntry> RankOf(std::int64_t accountId, int theme) = 0;
    // The entries of the accounts whose user codes are listed, ranked among themselves: one lookup per
    // listed code (duplicates and unknown codes are dropped), never a scan of the theme.
    virtual std::vector<RankEntry> RankingAmong(int theme, std::span<const std::string> userCodes) = 0;

    // Rewarded-ad views.
    virtual void AddAdView(const AdView& view) = 0;
    virtual std::optional<AdView> FindAdView(std::string_view token) = 0;
    // Writes the redeemed and spent times of the view with this token.
    virtual void UpdateAdView(const AdView& view) = 0;
    // The account's earliest-redeemed view of this purpose that is redeemed at or after `since` and not
    // spent yet.
    virtual std::optional<AdView> FindRedeemedAdView(std::int64_t accountId, int adType, common::DateTime since) = 0;

    // Analytics: stores a batch of events; reads the events and the runs of a time range (at or after
    // `from`, before `to`), oldest first, for the operator's report.
    virtual void AddAnalyticsEvents(std::span<const AnalyticsEvent> events) = 0;
    virtual std::vector<AnalyticsEvent> AnalyticsEvents(common::DateTime from, common::DateTime to) = 0;
    virtual std::vector<RunRecord> RunsBetween(common::DateTime from, common::DateTime to) = 0;

    // Verified replays.
    // Stores a verified replay (its id and run are ignored); false, storing nothing, when a replay of
    // these seeds and theme is stored already (of any account).
    virtual bool AddVerifiedReplay(const VerifiedReplay& replay) = 0;
    // The account's oldest verified replay of this theme, distance and gold that proves no run yet.
    virtual std::optional<VerifiedReplay> FindUnspentReplay(std::int64_t accountId, int theme, std::int64_t score,
                                                            std::int64_t gold) = 0;
    // Ties the replay to the run it proved; throws StorageError when it proves a run already.
    virtual void SpendReplay(std::int64_t replayId, std::int64_t runId) = 0;
    // True when the account's best run of the theme was proved by a verified replay.
    virtual bool BestRunVerified(std::int64_t accountId, int theme) = 0;

    // Run tickets.
    virtual void AddRunTicket(const RunTicket& ticket) = 0;
    virtual std::optional<RunTicket> FindRunTicket(std::string_view digest) = 0;
    // Marks the ticket used at `at`; false, changing nothing, when it is used already (or unknown).
    virtual bool UseRunTicket(std::string_view digest, common::DateTime at) = 0;
    // Forgets the account's tickets issued before `before` (they can no longer be used).
    virtual void DropRunTickets(std::int64_t accountId, common::DateTime before) = 0;

    // Friend codes: one per account, unique among all accounts.
    virtual std::optional<std::string> FriendCodeOf(std::int64_t accountId) = 0;
    // Gives the account (which has none yet) this code; false when another account holds it.
    virtual bool SetFriendCode(std::int64_t accountId, std::string_view code) = 0;
    virtual std::optional<Account> FindAccountByFriendCode(std::string_view code) = 0;
    // Friend links are mutual: one call links both ways. False when the two were linked already.
    virtual bool AddFriendLink(std::int64_t accountId, std::int64_t friendId, common::DateTime at) = 0;
    virtual std::int64_t CountFriends(std::int64_t accountId) = 0;
    // The account's friends, the oldest link first, at most `limit`.
    virtual std::vector<FriendEntry> Friends(std::int64_t accountId, int limit) = 0;

    // Achievements: true when this one was not unlocked before (it is then stored with `at`).
    virtual bool AddAchievement(std::int64_t accountId, std::string_view achievement, common::DateTime at) = 0;
    // In the order they were unlocked.
    virtual std::vector<AchievementRecord> Achievements(std::int64_t accountId) = 0;

    // Leaderboards: one score per account and board (the rules keep the best). Ranks order by score,
    // then by the earlier time, then by account id.
    virtual std::optional<BoardEntry> BoardScoreOf(int board, std::int64_t accountId) = 0;
    virtual void SetBoardScore(int board, std::int64_t accountId, std::int64_t score, common::DateTime at) = 0;
    virtual std::vector<BoardEntry> TopBoard(int board, int limit) = 0;

    virtual void Commit() = 0;
};

enum class TransactionMode { Read, Write };

class Storage {
public:
    virtual ~Storage() = default;
    // Read transactions may run side by side. A write transaction holds what its rules read from the
    // first read on: an account found in it stays locked until the end (SQLite: write transactions
    // run one at a time; PostgreSQL: the account's row is locked), so a rule that reads then writes
    // cannot interleave with another request of the same account.
    virtual std::unique_ptr<Transaction> Begin(TransactionMode mode) = 0;
    // Runs `work` in a write transaction (held as Begin(Write) holds it) and returns once it is
    // committed; what `work` throws is thrown here, and nothing of that work is stored. `work` does
    // not commit, and opens no other write transaction on this storage. A backend may run it on a
    // thread of its own and commit the work of several requests at once (SQLite: each in a
    // savepoint of one transaction); a failed commit then fails each of them. This one runs it in a
    // transaction of its own on the calling thread.
    virtual void Write(const std::function<void(Transaction&)>& work);
    // "sqlite:<path>" and the like, for logs (never with a password).
    virtual std::string Describe() const = 0;

    // For the metrics: how often a transaction had to wait for a pooled connection, and the pool.
    struct Stats {
        std::uint64_t poolWaits = 0;
        double poolWaitSeconds = 0;
        int poolSize = 0;
        int poolInUse = 0;
    };
    virtual Stats GetStats() const { return {}; }

    // Takes a token of a limit that every server instance on this storage shares (a token bucket:
    // `perSecond` come back each second up to `burst`). True when one was taken; false, with the
    // seconds until one is back, when none is left. nullopt when the backend keeps no shared limits
    // (SQLite: one server; it counts in memory). `now` is the server's clock. Runs outside any request
    // transaction.
    virtual std::optional<bool> TakeSharedToken(std::string_view key, double perSecond, double burst,
                                                std::chrono::system_clock::time_point now, int& retryAfterSeconds) {
        (void)key, (void)perSecond, (void)burst, (void)now, (void)retryAfterSeconds;
        return std::nullopt;
    }
};

// Runs `work` through storage.Write and returns what it returned.
template <typename Work>
auto WriteTransaction(Storage& storage, Work&& work) -> std::invoke_result_t<Work&, Transaction&> {
    using Result = std::invoke_result_t<Work&, Transaction&>;
    if constexpr (std::is_void_v<Result>) {
        storage.Write([&](Transaction& tx) { work(tx); });
    } else {
        std::optional<Result> out;
        storage.Write([&](Transaction& tx) { out.emplace(work(tx)); });
        return std::move(*out);
    }
}

struct StorageOptions {
    bool syncFull = true;
    int busyTimeoutMs = 5000;
    int poolSize = 16;  // PostgreSQL: connections per server
};

// Opens the storage named by `location`: a PostgreSQL address ("postgresql://...") or a SQLite file
// path (created with its schema when missing; migrations are applied). Throws StorageError with a
// clear message when it cannot be opened.
std::unique_ptr<Storage> OpenStorage(const std::string& location, const StorageOptions& options);

}  // namespace server
