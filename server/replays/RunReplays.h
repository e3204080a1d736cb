// Runs the server has seen played. As a run starts the client asks for a run ticket
// (ZB_Replay/Run_Start): 128 random bits, issued to the account and usable once, for a limited time.
// The client writes it into the run's replay and posts the replay (ZB_Replay/Run_Replay) before the
// run's result; a checker outside the server's own code (it plays the replay again with the game
// library) says whether the replay reaches the result it claims. A genuine replay with an unused
// ticket of the posting account is stored for that account, once per run (a replay is known by its
// seeds and theme), and with run verification on a Game_End is honoured only when it spends one:
// the same theme, distance and coins, not yet used.
//
// The server's rules and storage know nothing of the game: the checker is handed in from outside
// (the server program and the client build one from verify/), behind the interface below.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "server/Form.h"
#include "server/Settings.h"
#include "server/storage/Storage.h"

namespace server {

struct Reply;
struct Caller;

// What a checker found when it played a replay again.
struct CheckedRun {
    enum class Verdict {
        Genuine,   // it reaches the result it claims
        Mismatch,  // it plays to another result than it claims
        Rejected,  // malformed, too long or large, of other content: not played
        Busy,      // the checker has no room for it now
        Failed,    // the checker could not run it
    };
    Verdict verdict = Verdict::Failed;
    std::string reason;          // why it is not genuine
    std::uint64_t player = 0;    // the replay's player: PlayerTag of the recording account's User_Code
    std::string ticket;          // the run ticket written into the replay, as hex; empty: none
    std::uint32_t bootSeed = 0;
    std::uint32_t runSeed = 0;
    int theme = 0;
    std::int64_t score = 0;      // metres reached, whole (as Game_End reports them)
    std::int64_t gold = 0;       // coins picked up
    std::int64_t landings = 0;
    // What the replay says the account held when the run began (checked against its record).
    int character = -1;          // the character put on (-1: not said)
    int effect = -1;             // the effect put on (-1: not said)
    bool noAds = false;          // ads removed
    bool freeContinue = false;   // the continue needed no ad
    bool doubleGold = false;     // coins counted double
    std::optional<common::DateTime> goldBuffEnd;  // the timed gold buff's end (server clock); none
    // The device clock (on the server's clock) as the session began and as the run began; none for
    // a replay that does not hold it.
    std::optional<common::DateTime> sessionStart;
    std::optional<common::DateTime> runStart;
};

class ReplayChecker {
public:
    virtual ~ReplayChecker() = default;
    // Plays the replay again (blocking the caller until it is done). Never throws.
    virtual CheckedRun Check(std::string_view replayBytes) = 0;
    // Reads what the replay says of itself without playing it (a few milliseconds at most): the
    // verdict is Rejected, with the reason, when it cannot be read; otherwise Genuine, with its player,
    // ticket, seeds and theme filled in (and nothing played). Never throws.
    virtual CheckedRun Read(std::string_view replayBytes) = 0;
};

// A run ticket's text: 32 lowercase hexadecimal digits (16 bytes).
inline constexpr std::size_t kRunTicketDigits = 32;
// What the server stores of a ticket: SHA-256 of its 16 bytes, as hex. Empty for a text that is not
// a ticket.
std::string RunTicketDigest(std::string_view ticketHex);

// The tag a replay carries of the account it was recorded for: FNV-1a (64 bits) of its User_Code.
// Anyone who knows the User_Code can compute it, so it is a label; the run ticket is what binds a
// replay to its account.
std::uint64_t PlayerTag(std::string_view userCode);

class RunReplays {
public:
    RunReplays(Storage& storage, const Settings& settings) : storage_(storage), settings_(settings) {}

    void SetChecker(std::shared_ptr<ReplayChecker> checker) { checker_ = std::move(checker); }
    bool HasChecker() const { return checker_ != nullptr; }

    // ZB_Replay/Run_Start: {"Run_Ticket":"<32 hex digits>"}, a new ticket of the account (its expired
    // tickets are dropped). Without a checker: {"Run_Ticket":""}, nothing kept.
    Reply Start(const Form& form, common::DateTime now, const Caller& caller);
    // ZB_Replay/Run_Replay: {"Verified":1, "Score":..., "Gold":...} for a genuine replay of this
    // account with an unused ticket of it, stored to prove one run (the ticket is used up); tampered
    // ("replay_*", "*run_ticket*") otherwise, storing nothing. 503 while the checker is full. Without
    // a checker: {"Verified":0}, nothing kept.
    Reply Submit(const Form& form, common::DateTime now, const Caller& caller);
    // Replays being played, and waiting for a place, now.
    int ChecksPlaying() {
        std::lock_guard lock(slots_.mutex);
        return slots_.busy;
    }
    int ChecksWaiting() {
        std::lock_guard lock(slots_.mutex);
        return slots_.waiting;
    }

private:
    // Refuses (Rejected) a ticket that this account may not use now; answers its digest otherwise.
    std::string CheckTicket(Transaction& tx, const Account& account, const std::string& ticket,
                            common::DateTime now, common::DateTime* issued = nullptr) const;

    Storage& storage_;
    const Settings& settings_;
    std::shared_ptr<ReplayChecker> checker_;
    // Places for checks: `busy` are being played; `waiting` requests wait for a place.
    struct Slots {
        std::mutex mutex;
        std::condition_variable freed;
        int busy = 0;
        int waiting = 0;
    };
    Slots slots_;
};

// Throws Rejected ("replay_account_mismatch") when the replay says the account held what its
// record does not: a character or effect it does not own, a flag it was not granted, a timed gold
// buff ending later than its last.
void CheckClaimedAccount(Transaction& tx, const Account& account, const CheckedRun& run);

// Throws Rejected ("replay_clock_mismatch") when the device clock the replay was played at cannot
// be the run's: the session began after the run's ticket was issued (by more than `slack`, the
// clocks' disagreement), or the run began earlier than the ticket's lifetime before its issue.
void CheckClaimedClock(const CheckedRun& run, common::DateTime ticketIssued, const Settings& settings);

// Inside Game_End's transaction, with run verification on: the account's unspent verified replay
// of exactly this theme, distance and gold, whose id the caller ties to the new run with
// Transaction::SpendReplay. Throws Rejected ("run_not_verified") when there is none.
VerifiedReplay RequireVerifiedRun(Transaction& tx, const Account& account, int theme, std::int64_t score,
                                  std::int64_t gold);

}  // namespace server
