/*
 * Issues run tickets and turns posted replays into verified runs that can later be claimed. Start
 * hands the client a random ticket and stores only its digest. Submit refuses what it can from the
 * file and the account's record, takes one of a few checking slots, has the checker play the run
 * with no transaction open, and then spends the ticket and records the result in one write.
 * RequireVerifiedRun finds such a record when a result is claimed. The slots are shared by the
 * request threads and guarded by their own mutex.
 */
#include "server/replays/RunReplays.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "common/Base64.h"
#include "common/ServiceProtocol.h"
#include "server/auth/SignIn.h"
#include "server/rules/GameService.h"

namespace server {
namespace {

using nlohmann::json;
namespace sr = common::servicereply;

Reply JsonReply(const json& j) {
    Reply rep;
    rep.body = j.dump();
    return rep;
}

// Returned, not thrown: the request is sound and can be sent again after a second. Submit returns
// it before its write, so the ticket is still unused then.
Reply Busy(const std::string& why) {
    Reply rep;
    rep.status = 503;
    rep.body = json{{"Error", "verifier_busy"}, {"Message", why}}.dump();
    rep.outcome = "error:verifier_busy";
    rep.retryAfterSeconds = 1;
    return rep;
}

constexpr char kHex[] = "0123456789abcdef";

std::string Hex(const unsigned char* p, std::size_t n) {
    std::string out;
    out.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(kHex[p[i] >> 4]);
        out.push_back(kHex[p[i] & 15]);
    }
    return out;
}

// 16 bytes from OpenSSL's generator, as hex.
std::string NewTicket() {
    std::array<unsigned char, kRunTicketDigits / 2> bytes{};
    // Any result but 1 means the buffer was not filled with random bytes, and going on would issue
    // a ticket that can be guessed.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("the system's random generator gave no run ticket");
    return Hex(bytes.data(), bytes.size());
}

}  // namespace

// Hashes the 16 decoded bytes, not the text. A wrong length or a character outside 0-9 and a-f
// gives an empty string, which callers must treat as no ticket. Upper case is refused too, so a
// ticket has just one spelling.
std::string RunTicketDigest(std::string_view ticketHex) {
    if (ticketHex.size() != kRunTicketDigits) return {};
    std::array<unsigned char, kRunTicketDigits / 2> bytes{};
    for (std::size_t i = 0; i < ticketHex.size(); ++i) {
        const char c = ticketHex[i];
        const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) return {};
        // An even position fills the high half of a byte, an odd one the low half: "a7" gives 10
        // << 4 = 160, then 160 | 7 = 167.
        bytes[i / 2] = static_cast<unsigned char>(bytes[i / 2] | (v << (i % 2 ? 0 : 4)));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int n = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &n, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("cannot compute a run ticket's digest");
    return Hex(md.data(), n);
}

// 64-bit FNV-1a: each byte is mixed in by XOR, then multiplied, wrapping modulo 2^64. The same
// code gives the same tag on every run and machine, but two codes can share a tag, so it is no
// proof of identity.
std::uint64_t PlayerTag(std::string_view userCode) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : userCode) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

Reply RunReplays::Start(const Form& form, common::DateTime now, const Caller& caller) {
    const std::string& code = form.Text(common::field::User_Code);
    // A server that does not check runs needs no tickets.
    if (!checker_) {
        // The account is still looked up and authorized, so an unknown user or a missing sign-in
        // is refused the same way whether or not runs are checked.
        auto tx = storage_.Begin(TransactionMode::Read);
        RequireAccount(*tx, code, caller);
        return JsonReply(json{{sr::Run_Ticket, ""}});
    }
    const std::string ticket = NewTicket();
    WriteTransaction(storage_, [&](Transaction& tx) {
        const Account a = RequireAccount(tx, code, caller);
        // The cutoff matches the expiry test in CheckTicket: a ticket issued before now minus the
        // lifetime would be refused there anyway.
        tx.DropRunTickets(a.id, now - settings_.runTicketLifetime);
        RunTicket t;
        t.digest = RunTicketDigest(ticket);
        t.accountId = a.id;
        t.issued = now;
        tx.AddRunTicket(t);
    });
    // The ticket's text leaves the server only here; the stored digest cannot be turned back into
    // it, so a lost ticket has to be replaced by a new one.
    return JsonReply(json{{sr::Run_Ticket, ticket}});
}

// Only looks, and marks nothing as used, so Submit can call it before the run is played and again
// inside the write. The returned digest is the key UseRunTicket needs.
std::string RunReplays::CheckTicket(Transaction& tx, const Account& account, const std::string& ticket,
                                    common::DateTime now, common::DateTime* issued) const {
    if (ticket.empty())
        throw Rejected("run_ticket_missing", "the replay carries no run ticket (ZB_Replay/Run_Start issues one)");
    // A malformed ticket has an empty digest and skips the lookup, ending as unknown like one that
    // was never issued.
    std::string digest = RunTicketDigest(ticket);
    const auto t = digest.empty() ? std::nullopt : tx.FindRunTicket(digest);
    // Another account's ticket reads as unknown: it tells nothing about that account.
    if (!t || t->accountId != account.id)
        throw Rejected("unknown_run_ticket", "the replay's run ticket was not issued to this account");
    if (t->used) throw Rejected("run_ticket_used", "the replay's run ticket has been used by another replay");
    // The last moment still counts: with a lifetime of 3600 s, a ticket issued at 12:00:00 is
    // taken at 13:00:00 and refused at 13:00:01.
    if (now > t->issued + settings_.runTicketLifetime)
        throw Rejected("run_ticket_expired", "the replay's run ticket was issued more than " +
                                                 std::to_string(settings_.runTicketLifetime.count()) + " s ago");
    if (issued != nullptr) *issued = t->issued;
    return digest;
}

Reply RunReplays::Submit(const Form& form, common::DateTime now, const Caller& caller) {
    const std::string& code = form.Text(common::field::User_Code);
    const std::string& text = form.Text(common::servicefield::Replay);
    // A cheap bound before decoding, as base64 spends 4 characters on 3 bytes. It is slightly
    // loose: a limit of 999 bytes allows 333 * 4 + 4 = 1336 characters, which can decode to 1002
    // bytes, so the exact size is tested again after decoding.
    if (text.size() > settings_.maxReplayBytes / 3 * 4 + 4)
        throw Rejected("replay_too_large",
                       "a replay holds at most " + std::to_string(settings_.maxReplayBytes) + " bytes");
    const auto bytes = common::DecodeBase64(text);
    if (!bytes) throw BadRequest(std::string(common::servicefield::Replay), "Replay is not base64");
    if (bytes->size() > settings_.maxReplayBytes)
        throw Rejected("replay_too_large",
                       "a replay holds at most " + std::to_string(settings_.maxReplayBytes) + " bytes");
    // The account must exist (and the caller may act for it) before anything is played for it.
    {
        auto tx = storage_.Begin(TransactionMode::Read);
        const Account a = RequireAccount(*tx, code, caller);
        // A server that does not check runs takes the replay and keeps nothing: clients post every
        // recorded run whatever the server does with it.
        if (!checker_) return JsonReply(json{{sr::Verified, 0}});
        // Nothing is played for a replay without a ticket this account may use: refusing it costs
        // the server a read of the file, not a run.
        const CheckedRun label = checker_->Read(*bytes);
        if (label.verdict != CheckedRun::Verdict::Genuine) throw Rejected("bad_replay", label.reason);
        common::DateTime issued{};
        // The issue time is taken from the stored ticket, not from the replay, and is what the
        // clock check below measures against.
        CheckTicket(*tx, a, label.ticket, now, &issued);
        // Nor for one that says the account held what its record does not, or that was played at
        // a time its run cannot have been.
        CheckClaimedAccount(*tx, a, label);
        CheckClaimedClock(label, issued, settings_);
    }
    // Checks wait on the request threads: only a few at once, and only a few more waiting a short
    // while for a place, so other commands always find a thread.
    {
        std::unique_lock lock(slots_.mutex);
        if (slots_.busy >= settings_.replayChecksInFlight) {
            if (slots_.waiting >= settings_.replayChecksWaiting)
                return Busy("too many replays are being checked; try again");
            ++slots_.waiting;
            // The wait gives up the mutex while it sleeps, so a finishing check can free its slot.
            // The condition is tested again at each wake-up, and the result is false only if no
            // slot is free when the time runs out.
            const bool got = slots_.freed.wait_for(lock, settings_.replaySlotWait,
                                                   [&] { return slots_.busy < settings_.replayChecksInFlight; });
            // Must come before the return below, or each timed-out request would hold a waiting
            // place for good.
            --slots_.waiting;
            if (!got) return Busy("too many replays are being checked; try again");
        }
        ++slots_.busy;
    }
    // Gives the slot back on every way out of Submit, the throws included. It is held through the
    // final write, not just the check. The mutex is let go before the notify, so the woken thread
    // need not block on it.
    struct Release {
        Slots& s;
        ~Release() {
            {
                std::lock_guard lock(s.mutex);
                --s.busy;
            }
            s.freed.notify_one();
        }
    } release{slots_};
    const CheckedRun run = checker_->Check(*bytes);
    // Mismatch and Rejected are the replay's fault and go back as refusals; Failed is the server's
    // own failure and is thrown as a plain runtime error. None of them reaches the write, so the
    // ticket stays unused.
    switch (run.verdict) {
        case CheckedRun::Verdict::Genuine: break;
        case CheckedRun::Verdict::Busy: return Busy(run.reason);
        case CheckedRun::Verdict::Mismatch: throw Rejected("replay_mismatch", run.reason);
        case CheckedRun::Verdict::Rejected: throw Rejected("bad_replay", run.reason);
        case CheckedRun::Verdict::Failed: throw std::runtime_error("the replay could not be checked: " + run.reason);
    }

    return WriteTransaction(storage_, [&](Transaction& tx) {
        const Account a = RequireAccount(tx, code, caller);
        // Checked again inside the write: a copy posted at the same moment may have used it.
        const std::string digest = CheckTicket(tx, a, run.ticket, now);
        // Spending the ticket and adding the replay belong to the same write, so that a ticket
        // stands for one recorded run.
        if (!tx.UseRunTicket(digest, now))
            throw Rejected("run_ticket_used", "the replay's run ticket has been used by another replay");
        VerifiedReplay v;
        v.accountId = a.id;
        v.bootSeed = run.bootSeed;
        v.runSeed = run.runSeed;
        v.theme = run.theme;
        v.score = run.score;
        v.gold = run.gold;
        v.landings = run.landings;
        v.verifiedAt = now;
        if (!tx.AddVerifiedReplay(v)) throw Rejected("replay_reused", "this run's replay has been submitted before");
        return JsonReply(json{{sr::Verified, 1}, {sr::Score, run.score}, {sr::Gold, run.gold}});
    });
}

// Compares one way only: a replay may claim less than the account holds, never more. The first
// claim that fails decides the message.
void CheckClaimedAccount(Transaction& tx, const Account& account, const CheckedRun& run) {
    const auto refuse = [](const std::string& why) { throw Rejected("replay_account_mismatch", why); };
    if (run.noAds && account.noAds != 1) refuse("the replay was played with the ads removed, which this account is not");
    if (run.freeContinue && account.restart != 1)
        refuse("the replay was played with the continue free of ads, which this account is not granted");
    if (run.doubleGold && account.doubleGold != 1)
        refuse("the replay was played with double gold, which this account is not granted");
    // An end earlier than the recorded one passes, as when the buff was extended after the run; a
    // later end, or any end for an account with no buff, is refused.
    if (run.goldBuffEnd && (!account.buffEnd || *run.goldBuffEnd > *account.buffEnd))
        refuse("the replay was played with a timed gold buff ending at " + common::FormatDateTime(*run.goldBuffEnd) +
               ", which this account was not given");
    // A negative number means that no character is claimed, and the owned list is then not read.
    if (run.character >= 0) {
        const std::vector<int> owned = tx.OwnedCharacters(account.id);
        if (std::find(owned.begin(), owned.end(), run.character) == owned.end())
            refuse("the replay was played with character " + std::to_string(run.character) +
                   ", which this account does not own");
    }
    if (run.effect >= 0) {
        const std::vector<int> owned = tx.OwnedEffects(account.id);
        if (std::find(owned.begin(), owned.end(), run.effect) == owned.end())
            refuse("the replay was played with effect " + std::to_string(run.effect) + ", which this account does not own");
    }
}

void CheckClaimedClock(const CheckedRun& run, common::DateTime ticketIssued, const Settings& settings) {
    const auto refuse = [](const std::string& why) { throw Rejected("replay_clock_mismatch", why); };
    // With a slack of 60 s and a ticket issued at 12:00:00, a session start of 12:01:00 passes and
    // 12:01:01 is refused. A replay without a session start skips this test.
    if (run.sessionStart && *run.sessionStart > ticketIssued + settings.replayClockSlack)
        refuse("the replay's session began at " + common::FormatDateTime(*run.sessionStart) +
               ", after its run ticket was issued (" + common::FormatDateTime(ticketIssued) + ")");
    // The opposite bound: with a lifetime of 3600 s and the same ticket, a run begun at 11:00:00
    // passes and one begun at 10:59:59 is refused.
    if (run.runStart && *run.runStart + settings.runTicketLifetime < ticketIssued)
        refuse("the replay's run began at " + common::FormatDateTime(*run.runStart) +
               ", longer than a run ticket lasts before its ticket was issued (" + common::FormatDateTime(ticketIssued) +
               ")");
}

// Finds an unspent replay but does not spend it. The caller has to do that in the same
// transaction, or one run could back two claims.
VerifiedReplay RequireVerifiedRun(Transaction& tx, const Account& account, int theme, std::int64_t score,
                                  std::int64_t gold) {
    auto v = tx.FindUnspentReplay(account.id, theme, score, gold);
    if (!v)
        throw Rejected("run_not_verified",
                       "no verified replay of this account reaches " + std::to_string(score) + " m and " +
                           std::to_string(gold) + " coins in theme " + std::to_string(theme));
    return *v;
}

}  // namespace server
