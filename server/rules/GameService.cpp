/*
 * Answers the game client's commands: accounts, quests, boxes, run results, rankings and bonuses.
 * Handle is the way in: it checks the form and user code, counts the request against a limit, has
 * Identify read the sign-in token, then lets Dispatch pick a handler. Handlers check plain form
 * values first and do their account work inside one storage transaction, changing a copy of the
 * account and a QuestBook that they must write back themselves. Refusals are thrown, and Handle
 * turns them into replies; it also repeats a request after a transient storage failure, so a
 * handler may run more than once. The clock and the random generator are shared by concurrent
 * requests, each behind its own mutex.
 */
#include "server/rules/GameService.h"

#include <algorithm>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "common/ServiceProtocol.h"
#include "common/Sheet.h"
#include "server/rules/QuestRules.h"

namespace server {
namespace {

using nlohmann::json;
using common::DateTime;
namespace f = common::field;
namespace r = common::reply;

// Compact output. With the replace handler, bytes that are not valid UTF-8 come out as U+FFFD; the
// library's default would throw instead and lose the whole reply over one stored text.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

Reply JsonReply(const json& j) {
    Reply rep;
    rep.body = Dump(j);
    return rep;
}

// Texts are valid UTF-8 once the form parsed; here only their length is checked (user codes and
// nicknames refuse control characters and what XML cannot carry as well, in their own checks).
void CheckText(std::string_view field, const std::string& value, std::size_t maxBytes) {
    if (value.size() > maxBytes)
        throw BadRequest(std::string(field), "field " + std::string(field) + " is longer than " +
                                                 std::to_string(maxBytes) + " bytes");
}

void CheckUserCode(std::string_view field, const std::string& code, const Settings& s) {
    if (code.empty()) throw BadRequest(std::string(field), "field " + std::string(field) + " is empty");
    CheckText(field, code, s.maxUserCodeBytes);
    if (!IsStorableText(code))
        throw BadRequest(std::string(field), "field " + std::string(field) +
                                                 " holds control characters or characters XML cannot carry");
}

// Throws Rejected, not BadRequest: Handle answers Rejected with the tampered marker and the
// reason, while BadRequest becomes a 400 that names the field. The value checks in this file
// follow that split: impossible game values are Rejected, unusable form data is a BadRequest.
int CheckAuthType(int v) {
    if (v < common::kAuthTypeMin || v > common::kAuthTypeMax)
        throw Rejected("unknown_auth_type", "Auth_Type " + std::to_string(v) + " is not a sign-in kind");
    return v;
}

int CheckTheme(int theme) {
    if (theme < common::kThemeMin || theme > common::kThemeMax)
        throw Rejected("unknown_theme", "theme " + std::to_string(theme) + " does not exist");
    return theme;
}

// UTF-16 units of a valid UTF-8 text: code points above U+FFFF take two.
std::size_t Utf16Units(std::string_view s) {
    std::size_t units = 0;
    // The loop variable must be unsigned: with a signed char, bytes from 0x80 up would be negative
    // and the comparison with 0xF0 would fail. Only lead bytes count. A three-byte character gives
    // 1 unit, a four-byte emoji 2, so "ab" plus one such emoji is 4 units in 6 bytes.
    for (unsigned char c : s) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

// Midnight of the day on whatever clock t is on. Callers pass Now(), so the day changes at
// midnight of the server clock, not of UTC or of the player's device.
DateTime DayStart(DateTime t) { return std::chrono::floor<std::chrono::days>(t); }

DateTime WeekStart(DateTime t) {
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::weekday wd{day};
    // c_encoding numbers Sunday 0 to Saturday 6, so adding 6 modulo 7 turns it into days since
    // Monday. Wednesday is 3, (3 + 6) % 7 = 2, and the week starts two days back; Sunday is 0,
    // which gives 6, so it closes the week and does not open the next one.
    const auto sinceMonday = (wd.c_encoding() + 6) % 7;  // Monday 0 ... Sunday 6
    return day - std::chrono::days(sinceMonday);
}

std::string Format(DateTime t) { return common::FormatDateTime(t); }

// Gold above the cap is dropped without an error: with a cap of 1000, a balance of 990 plus 50
// becomes 1000. The sum is formed before it is clamped, so balance plus amount must fit in 64
// bits. Only the copy in memory changes; the caller has to call UpdateAccount.
void AddGold(Account& a, std::int64_t amount, const Settings& s) {
    a.gold = std::clamp<std::int64_t>(a.gold + amount, 0, s.maxGold);
}

// The quest slots of one list, always `count` of them; slots missing from storage read as empty and
// due for a quest.
struct QuestBook {
    QuestListKind list = QuestListKind::Daily;
    std::vector<QuestSlot> slots;
    // Runs parallel to slots. Whoever changes a slot must set its flag here, or Save skips the
    // slot and the change is lost when the transaction ends.
    std::vector<bool> dirty;

    static QuestBook Load(Transaction& tx, std::int64_t accountId, QuestListKind list, int count) {
        QuestBook b;
        b.list = list;
        b.slots.resize(static_cast<std::size_t>(count));
        b.dirty.assign(static_cast<std::size_t>(count), false);
        for (int i = 0; i < count; ++i) {
            b.slots[static_cast<std::size_t>(i)].slot = i;
            // The earliest possible time as the clearing time makes any refill delay already over,
            // so a slot with no stored row gets its quest on the first refill.
            b.slots[static_cast<std::size_t>(i)].received = common::MinDateTime();
            b.slots[static_cast<std::size_t>(i)].cleared = common::MinDateTime();
        }
        // Rows whose slot lies outside 0 to count - 1 are passed over. If the configured number of
        // slots shrinks, the surplus rows stay in storage untouched, since Save writes nothing but
        // slots of this book.
        for (const auto& q : tx.LoadQuests(accountId, list))
            if (q.slot >= 0 && q.slot < count) b.slots[static_cast<std::size_t>(q.slot)] = q;
        return b;
    }
    // Writes the flagged slots alone and then clears the flags, so a second Save without further
    // changes writes nothing.
    void Save(Transaction& tx, std::int64_t accountId) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            if (dirty[i]) tx.SaveQuest(accountId, list, slots[i]);
        std::fill(dirty.begin(), dirty.end(), false);
    }
    bool AnyDirty() const { return std::find(dirty.begin(), dirty.end(), true) != dirty.end(); }
};

json QuestEntry(const QuestSlot& q) {
    return json{{r::Id, q.questId},
                {r::I_id, q.slot},
                {r::Value, q.value},
                {r::Date, Format(q.received)},
                {r::Cleared_Date, Format(q.cleared)}};
}

json QuestArray(const QuestBook& b) {
    json a = json::array();
    for (const auto& q : b.slots) a.push_back(QuestEntry(q));
    return a;
}

json RankJson(const RankEntry& e) {
    return json{{r::Rank, e.rank}, {r::Score, e.score}, {r::Char_Id, e.charId}, {r::User_Nick, e.nick},
                {r::Auth_Type, e.authType}};
}

// Wraps each id in an object of its own under the given key: ids 3 and 7 with key "k" become
// [{"k":3},{"k":7}]. No ids give an empty array, not null.
json OwnedArray(const std::vector<int>& ids, std::string_view key) {
    json a = json::array();
    for (int id : ids) a.push_back(json{{key, id}});
    return a;
}

}  // namespace

// -------------------------------------------------------------------------------------------------

GameService::GameService(Storage& storage, const Catalogue& catalogue, Settings settings, Clock clock)
    : storage_(storage),
      catalogue_(catalogue),
      settings_(std::move(settings)),
      requireVerifiedRuns_(settings_.verifyRuns),
      clock_(std::move(clock)),
      accountRequests_(settings_.accountRequestsPerMinute / 60.0, settings_.accountBurst),
      newAccounts_(settings_.newAccountsPerAddressPerHour / 3600.0, settings_.newAccountsPerAddressPerHour),
      adViews_(storage_, settings_),
      analytics_(storage_, settings_),
      replays_(storage_, settings_),
      social_(storage_, settings_) {
    // The single issuer setting and the list of further providers are merged, leaving out entries
    // with an empty issuer. If none remain, verifiers_ stays empty, and Identify takes that to
    // mean that sign-in is not checked at all.
    std::vector<Settings::SignInProvider> providers;
    if (!settings_.oidcIssuer.empty()) providers.push_back({settings_.oidcIssuer, settings_.oidcAudience});
    for (const auto& p : settings_.oidcMoreProviders)
        if (!p.issuer.empty()) providers.push_back(p);
    for (const auto& p : providers) {
        OidcSettings o;
        o.issuer = p.issuer;
        o.audience = p.audience;
        o.leeway = settings_.oidcLeeway;
        o.keyRefetchInterval = settings_.oidcKeyRefetchInterval;
        // Token times are compared with the UTC clock, not with the shifted server clock that
        // Now() gives. The lambda reads clock_ at each call, so a later SetClock also reaches the
        // verifiers. It captures this, so the service must stay at one address for as long as its
        // verifiers live.
        verifiers_.push_back(std::make_unique<IdTokenVerifier>(std::move(o), FetchDocument, [this] {
            std::lock_guard lock(clockMutex_);
            return clock_ ? clock_() : std::chrono::system_clock::now();
        }));
    }
    std::uint64_t seed = settings_.randomSeed;
    // A configured seed other than 0 makes the sequence of draws repeatable. Zero asks for a fresh
    // seed, put together from two 32-bit values of the random device, one in each half.
    if (seed == 0) {
        std::random_device rd;
        seed = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    }
    random_.seed(seed);
}

// The lock is held while clock_ runs, so SetClock cannot replace the function in the middle of a
// call. For the same reason a clock function must not call back into UtcNow, Now or SetClock, as
// the mutex would be locked twice by one thread.
std::chrono::system_clock::time_point GameService::UtcNow() const {
    std::lock_guard lock(clockMutex_);
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// The time the game rules work with: UTC moved onto the server clock. Rate limits and token checks
// take UtcNow or the system clock instead, so the two must not be mixed in one comparison.
DateTime GameService::Now() const { return common::ServerClockFromUtc(common::DateTimeFromSystem(UtcNow())); }

void GameService::SetClock(Clock clock) {
    std::lock_guard lock(clockMutex_);
    clock_ = std::move(clock);
}

// Gives an index from 0 to n - 1, each equally likely. n must be at least 1: for 0 the unsigned n
// - 1 wraps to the largest value, and the result would index far outside the caller's list. The
// engine changes with each draw, hence the lock.
std::size_t GameService::Draw(std::size_t n) {
    std::lock_guard lock(randomMutex_);
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
}

// The result is at least 0 and below 1, so comparing it with a share p by "less than" hits with
// probability p: a share of 0 never hits and a share of 1 always does.
double GameService::DrawUnit() {
    std::lock_guard lock(randomMutex_);
    return std::uniform_real_distribution<double>(0.0, 1.0)(random_);
}

// Handlers throw their refusals, and the handlers of this function map them: a refused sign-in to
// 401, an unreachable provider or storage to 503, a limit to 429, bad form data to 400. Of these
// exceptions, what() of provider, storage and unexpected internal errors goes into outcome alone,
// while the client is told a fixed sentence.
Reply GameService::Handle(const common::Command& command, const Form& form, const RequestInfo& info) {
    try {
        form.CheckFields(command);
        // Every command names the account it is for; Auth_Change names two. The request is counted
        // once, however many times a transient storage failure makes it run.
        CheckUserCode(f::User_Code, form.Text(f::User_Code), settings_);
        if (int retry = 0; !TakeToken(accountRequests_, "account", form.Text(f::User_Code),
                                      settings_.accountRequestsPerMinute / 60.0, settings_.accountBurst, retry))
            throw Limited("account", "too many requests for this account; try again later", retry);
        // The token is checked once, outside the retry loop, so a repeated attempt works with the
        // same Caller and does not verify the signature again.
        const Caller caller = Identify(form, info);
        // A transient failure rolled the whole transaction back, so the request can simply run again.
        auto delay = settings_.storageRetryDelay;
        // Runs at most storageRetries + 1 attempts, with the pause doubling between them. With 3
        // retries and a first delay of 50 ms the pauses are 50, 100 and 200 ms, and the fourth
        // failure leaves the loop. The thread serving the request sleeps meanwhile, so large
        // settings hold it for long.
        for (int attempt = 0;; ++attempt) {
            try {
                return Dispatch(command, form, info, caller);
            } catch (const TransientStorageError&) {
                if (attempt >= settings_.storageRetries) throw;
                retries_.fetch_add(1, std::memory_order_relaxed);
                std::this_thread::sleep_for(delay);
                delay *= 2;
            }
        }
    } catch (const SignInRefused& e) {
        Reply rep;
        rep.status = 401;
        rep.body = Dump(json{{r::Rejected, common::kTamperedMarker}, {r::Reason, e.reason()}, {r::Message, e.what()}});
        rep.outcome = "rejected:" + e.reason();
        rep.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return rep;
    } catch (const ProviderUnavailable& e) {
        Reply rep;
        rep.status = 503;
        rep.body = Dump(json{{"Error", "sign_in_unavailable"},
                             {r::Message, "the server cannot reach the sign-in provider to check the token"}});
        rep.outcome = std::string("error:sign_in: ") + e.what();
        return rep;
    } catch (const Limited& e) {
        Reply rep;
        rep.status = 429;
        rep.body = Dump(json{{r::Rejected, common::kBadRequestMarker},
                             {r::Reason, "rate_limited"},
                             {"Field", e.reason()},
                             {r::Message, e.what()}});
        rep.outcome = "limited:" + e.reason();
        rep.retryAfterSeconds = e.retryAfter();
        return rep;
    } catch (const BadRequest& e) {
        Reply rep;
        rep.status = 400;
        rep.body = Dump(json{{r::Rejected, common::kBadRequestMarker},
                             {r::Reason, "bad_request"},
                             {"Field", e.field()},
                             {r::Message, e.what()}});
        rep.outcome = "bad_request:" + e.field();
        return rep;
    } catch (const Rejected& e) {
        Reply rep;
        // The status is not set here and stays at Reply's default, unlike in the other handlers:
        // the client learns of the refusal from the marker and the reason in the body.
        rep.body = Dump(json{{r::Rejected, common::kTamperedMarker}, {r::Reason, e.reason()}, {r::Message, e.what()}});
        rep.outcome = "rejected:" + e.reason();
        return rep;
    } catch (const StorageError& e) {
        Reply rep;
        rep.status = 503;
        rep.body = Dump(json{{"Error", "storage_unavailable"}, {r::Message, "the server cannot reach its storage"}});
        rep.outcome = std::string("error:storage: ") + e.what();
        return rep;
    } catch (const std::exception& e) {
        Reply rep;
        rep.status = 500;
        rep.body = Dump(json{{"Error", "internal"}, {r::Message, "the server failed to answer"}});
        rep.outcome = std::string("error:internal: ") + e.what();
        return rep;
    }
}

// Takes one token for the key and says whether the request may go on; otherwise retryAfterSeconds
// holds the wait. Storage is asked first, so that several server instances can share one count. If
// it returns no answer, or fails, this instance's own limiter decides.
bool GameService::TakeToken(RateLimiter& limiter, std::string_view kind, const std::string& key, double perSecond,
                            double burst, int& retryAfterSeconds) {
    if (!limiter.enabled()) return true;
    const auto now = UtcNow();
    try {
        // The kind is put before the key because the shared counts lie in one key space: without
        // it, an account code equal to an address would use up the other limit. The local limiters
        // need no prefix, as each kind has its own object.
        if (auto shared = storage_.TakeSharedToken(std::string(kind) + ":" + key, perSecond, burst, now, retryAfterSeconds))
            return *shared;
    } catch (const StorageError&) {
        // The request itself will meet the failure; the limit falls back to this instance's count.
    }
    return limiter.Take(key, now, retryAfterSeconds);
}

Reply GameService::Dispatch(const common::Command& command, const Form& form, const RequestInfo& info,
                            const Caller& caller) {
    using P = common::Protocol;
    // Each known protocol id returns from its case. Null is what remains for commands told apart
    // by path alone; it leaves the switch and goes on to the path comparisons below.
    switch (command.id) {
        case P::Conn_Test: return ConnTest(form);
        case P::User_Data: return UserData(form, caller, info);
        case P::Quest_Get: return QuestGet(form, caller);
        case P::Quest_Set: return QuestSet(form, caller);
        case P::Quest_Clear: return QuestClear(form, caller);
        case P::Auth_Change: return AuthChange(form, caller);
        case P::Quest_List: return QuestList(form, caller);
        // Box_Open and Buy_Box share one handler; the flag only decides whether the box is paid
        // with a held box or with gold.
        case P::Box_Open: return BoxOpen(form, caller, false);
        case P::Buy_Box: return BoxOpen(form, caller, true);
        case P::Game_Clear: return GameClear(form, caller);
        case P::Gold_Cheat: return GoldCheat(form, caller);
        case P::Get_Ranking: return GetRanking(form, caller);
        case P::Set_Nick: return SetNick(form, caller);
        case P::Friends_Ranking: return FriendsRanking(form, caller);
        case P::Gold_Buff: return GoldBuff(form, caller);
        case P::WQuest_List: return WQuestList(form, caller);
        case P::L_Bonus: return LoginBonus(form, caller);
        case P::Null: break;
    }
    namespace sp = common::servicepath;
    if (command.path == sp::Ad_Start)
        return adViews_.Start(form, Now(), caller, [&](std::size_t n) { return Draw(n); });
    if (command.path == sp::Ad_Finish) return adViews_.Finish(form, Now(), caller);
    if (command.path == sp::Events) return analytics_.Store(form, Now(), caller);
    if (command.path == sp::Run_Start) return replays_.Start(form, Now(), caller);
    if (command.path == sp::Run_Replay) return replays_.Submit(form, Now(), caller);
    // The social service is asked last and says by its return value whether the command was one of
    // its own. Only then does rep hold an answer; otherwise the path is unknown here and the
    // request ends as a bad request.
    if (Reply rep; social_.Handle(command, form, Now(), caller, rep)) return rep;
    throw BadRequest("path", "no such command");
}

// Sets two things that later checks tell apart. checked is false when no provider is configured,
// and then no token is looked at. checked true without a subject means that the request brought no
// token; this is not refused here but left to Authorize and to the handlers that create or move
// accounts. A token that is present but does not verify is refused at once.
Caller GameService::Identify(const Form& form, const RequestInfo& info) {
    Caller caller;
    if (verifiers_.empty()) return caller;
    caller.checked = true;
    const auto token = BearerToken(info.authorization);
    if (!token) return caller;
    try {
        // The issuer it claims picks the provider whose keys must have signed it.
        IdTokenVerifier* verifier = verifiers_.front().get();
        if (verifiers_.size() > 1) {
            // The claimed issuer is read before the signature is checked and serves only to choose
            // the verifier; Verify below still has to accept the token. With a single provider
            // there is nothing to choose, and the step is left out.
            const std::string issuer = IdTokenVerifier::ClaimedIssuer(*token);
            verifier = nullptr;
            for (const auto& v : verifiers_)
                if (v->settings().issuer == issuer) verifier = v.get();
            if (!verifier) throw TokenError("token_invalid", "the token names no provider this server takes");
        }
        auto claims = verifier->Verify(*token);
        // Ties the token to the account the form names, so later code may treat caller.subject and
        // User_Code as the same text. SquatsOnSubject and CheckNewAccount build on this.
        if (claims.subject != form.Text(f::User_Code))
            throw SignInRefused("token_subject", "the ID token is of another account than User_Code");
        caller.subject = std::move(claims.subject);
    } catch (const TokenError& e) {
        throw SignInRefused(e.reason(), e.what());
    }
    return caller;
}

// By the time this runs, Handle has already checked the form's fields, the user code, the request
// limit and any token, so an OK says more than that the server can be reached.
Reply GameService::ConnTest(const Form&) { return JsonReply(json{{"Result", "OK"}}); }

// --- Quests helpers ------------------------------------------------------------------------------

namespace {

// A quest id for a slot: uniformly among the master quests not held by the other slots (any quest when
// the list is shorter than the slots).
template <typename DrawFn>
int PickQuest(const Catalogue& cat, const QuestBook& book, std::size_t forSlot, DrawFn&& draw) {
    std::vector<int> candidates;
    for (const auto& q : cat.Quests()) {
        bool held = false;
        // The slot being filled is compared too. For an empty slot its id 0 excludes nothing, and
        // on a refresh this keeps the old quest from being drawn again while a free one exists.
        for (std::size_t i = 0; i < book.slots.size(); ++i) held = held || book.slots[i].questId == q.id;
        if (!held) candidates.push_back(q.id);
    }
    if (candidates.empty()) {
        for (const auto& q : cat.Quests())
            if (q.id != book.slots[forSlot].questId) candidates.push_back(q.id);
    }
    if (candidates.empty()) candidates.push_back(cat.Quests().front().id);
    return candidates[draw(candidates.size())];
}

}  // namespace

// --- User data -----------------------------------------------------------------------------------

namespace {

// A guest account under the very code a valid token's subject signs in with: made before the check
// was on, or for a subject that looks like a device identity. The signed-in owner wins.
bool SquatsOnSubject(const Account& a, const Caller& caller) {
    // False whenever the caller has no verified subject, so with sign-in checking off, or without
    // a token, no account is set aside.
    return caller.subject && a.authType == static_cast<int>(common::Auth_Type::Guest) && a.userCode == *caller.subject;
}

// Moves such an account off the code; it stays stored, under a code no client sends.
void SetAside(Transaction& tx, const Account& a) {
    // The account's own id is part of the new code, so two accounts set aside never share one:
    // account 42 becomes "unclaimed:42". Afterwards a lookup by the old code no longer finds it,
    // and the signed-in owner can take the code.
    tx.MoveAccount(a.id, "unclaimed:" + std::to_string(a.id), static_cast<int>(common::Auth_Type::Guest));
}

// With the check on: a social account is made only with its token, a guest account only for a
// device identity (so no social id can be claimed as a guest first).
void CheckNewAccount(const Caller& caller, const std::string& code, int auth) {
    // With checking on, two combinations pass: a verified subject with a social Auth_Type, and no
    // subject with a guest type and a device identity as code. With checking off, any code and
    // sign-in kind may create an account.
    if (!caller.checked) return;
    const bool guest = auth == static_cast<int>(common::Auth_Type::Guest);
    if (caller.subject && guest)
        throw Rejected("unknown_auth_type", "a signed-in account is a social account (Auth_Type 1 to 3)");
    if (!guest && !caller.subject)
        throw SignInRefused("sign_in_required", "a social account is made only with its ID token");
    if (guest && !IsDeviceIdentity(code))
        throw SignInRefused("not_a_device_identity", "a guest account is made only for a device identity");
}

// Holds what the user data reply needs, gathered inside the transaction so that the XML can be
// built from plain values. ranks must be sized to kThemeMax + 1 before UserDataXml runs, because
// that function indexes it by theme without a check.
struct UserView {
    Account account;
    QuestBook daily;
    std::vector<int> characters;
    std::vector<int> effects;
    std::vector<BestRun> best;
    std::vector<std::optional<RankEntry>> ranks;  // per theme 1..4 (index 0 unused)
};

// Builds the login document. Lists and quest entries travel as JSON text inside XML attributes;
// pugixml escapes their quotes when saving, and the client's XML parser gives the JSON back
// unchanged. Optional times are written as an empty attribute, not left out.
std::string UserDataXml(const UserView& v, DateTime now, bool allowCheats) {
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    auto root = doc.append_child(std::string(common::userdata::Root).c_str());
    namespace u = common::userdata;
    auto ui = root.append_child(std::string(u::User_Info).c_str());
    const auto& a = v.account;
    // pugixml wants zero-terminated text, which a string_view does not promise, so the name is
    // copied into a string first. The library keeps its own copy of name and value, so these
    // temporaries may end with the call.
    auto attr = [&](std::string_view name, const std::string& value) {
        ui.append_attribute(std::string(name).c_str()) = value.c_str();
    };
    attr(u::Id, std::to_string(a.id));
    // Rows stored before the character rule still make valid XML.
    attr(u::Nick, StorableText(a.nick));
    attr(u::Gold, std::to_string(a.gold));
    attr(u::Cash, std::to_string(a.cash));
    attr(u::Box_Count, std::to_string(a.boxCount));
    attr(u::pack_1, std::to_string(a.doubleGold));
    attr(u::pack_2, std::to_string(a.restart));
    attr(u::pack_3, std::to_string(a.questReset));
    attr(u::No_Ads, std::to_string(a.noAds));
    // The same test as in LoginBonus: a bonus is due if none was ever taken or the last one
    // belongs to an earlier server day. If one changes, the other must too, or the client offers a
    // bonus that then pays nothing.
    const bool bonusDue = !a.lastBonusDay || *a.lastBonusDay < DayStart(now);
    attr(u::Daily_Reward, bonusDue ? "1" : "0");
    attr(u::Gold_buff, a.buffEnd ? Format(*a.buffEnd) : std::string());
    attr(u::Ref_Time, a.nextRefresh ? Format(*a.nextRefresh) : std::string());
    // The client offers its debug gold grant only where it would be granted.
    attr(u::Cheats, allowCheats ? "1" : "0");
    for (int theme = common::kThemeMin; theme <= common::kThemeMax; ++theme) {
        // Each theme gets its attribute. It stays empty when the account has no best run there,
        // and the rank is left out when storage gave none, so a client has to cope with a score
        // that has no rank.
        std::string value;
        for (const auto& b : v.best)
            if (b.theme == theme) {
                json j{{r::Score, b.score}};
                if (v.ranks[static_cast<std::size_t>(theme)]) j[r::Rank] = v.ranks[static_cast<std::size_t>(theme)]->rank;
                value = Dump(j);
            }
        attr(common::ThemeRankAttribute(theme), value);
    }
    root.append_child(std::string(u::Char_Info).c_str())
        .append_attribute(std::string(u::Info).c_str()) =
        Dump(json{{r::Characters, OwnedArray(v.characters, r::char_id)}}).c_str();
    root.append_child(std::string(u::Effect_Info).c_str())
        .append_attribute(std::string(u::Info).c_str()) =
        Dump(json{{r::Effects, OwnedArray(v.effects, r::eff_id)}}).c_str();
    auto quest = root.append_child(std::string(u::Quest).c_str());
    for (const auto& q : v.daily.slots)
        quest.append_attribute(common::QuestSlotAttribute(q.slot).c_str()) = Dump(QuestEntry(q)).c_str();
    std::ostringstream os;
    doc.save(os, "", pugi::format_raw, pugi::encoding_utf8);
    return os.str();
}

}  // namespace

// Answers the login and creates the account on first contact. It tries with a read transaction
// first, which is enough if the account exists and no quest slot is due. Otherwise it starts over
// with a write transaction, which looks the account up again, since another request may have
// created or changed it in between.
Reply GameService::UserData(const Form& form, const Caller& caller, const RequestInfo& info) {
    const std::string& code = form.Text(f::User_Code);
    const int auth = CheckAuthType(form.Int(f::Auth_Type));
    const DateTime now = Now();
    const int slots = settings_.dailySlots;

    auto collect = [&](Transaction& tx, UserView& v) {
        v.characters = tx.OwnedCharacters(v.account.id);
        v.effects = tx.OwnedEffects(v.account.id);
        v.best = tx.BestRuns(v.account.id);
        // One element more than the highest theme, so that a theme number is its own index. assign
        // also empties the list, which keeps ranks of an earlier run of this code out of the
        // result.
        v.ranks.assign(common::kThemeMax + 1, std::nullopt);
        for (const auto& b : v.best)
            if (b.theme >= common::kThemeMin && b.theme <= common::kThemeMax)
                v.ranks[static_cast<std::size_t>(b.theme)] = tx.RankOf(v.account.id, b.theme);
    };
    auto refillDue = [&](const QuestBook& b) {
        for (const auto& q : b.slots)
            if (q.questId == 0 && q.cleared + settings_.questRefillDelay <= now) return true;
        return false;
    };

    // Most starts find the account and nothing to refill: a read transaction answers them.
    {
        // The read transaction lives in this inner block, so it is gone before the write below
        // begins. When a refill is due, it ends without a commit, and the view loaded so far is
        // thrown away.
        auto tx = storage_.Begin(TransactionMode::Read);
        if (auto a = tx->FindAccount(code); a && !SquatsOnSubject(*a, caller)) {
            // The account exists, so the caller must be allowed to use it. On the way that creates
            // an account, CheckNewAccount takes the place of this call.
            Authorize(caller, *a);
            UserView v;
            v.account = *a;
            v.daily = QuestBook::Load(*tx, a->id, QuestListKind::Daily, slots);
            if (!refillDue(v.daily)) {
                collect(*tx, v);
                tx->Commit();
                Reply rep;
                rep.contentType = "text/xml; charset=utf-8";
                rep.body = UserDataXml(v, now, settings_.allowCheats);
                return rep;
            }
        }
    }

    UserView v;
    storage_.Write([&](Transaction& tx) {
        auto found = tx.FindAccount(code);
        if (found && SquatsOnSubject(*found, caller)) {
            SetAside(tx, *found);
            found.reset();
        }
        if (found) {
            Authorize(caller, *found);
            v.account = *found;
        } else {
            CheckNewAccount(caller, code, auth);
            // Counted by address and only when an account is about to be created, so logins to
            // existing accounts do not use up this limit. It comes after CheckNewAccount, so a
            // refused creation takes no token. The rate is hourly: at 6 an hour, six can be made
            // at once and then one every 600 seconds.
            if (int retry = 0; !TakeToken(newAccounts_, "new_accounts", info.address,
                                          settings_.newAccountsPerAddressPerHour / 3600.0,
                                          settings_.newAccountsPerAddressPerHour, retry))
                throw Limited("new_accounts", "too many new accounts from this address; try again later", retry);
            Account n;
            n.userCode = code;
            n.authType = auth;
            n.nick = settings_.newUserNick;
            // The configured start values are brought into the range the rest of the rules keep:
            // gold between 0 and the cap, boxes not negative.
            n.gold = std::clamp<std::int64_t>(settings_.startingGold, 0, settings_.maxGold);
            n.boxCount = std::max<std::int64_t>(0, settings_.startingBoxes);
            n.createdAt = now;
            v.account = tx.CreateAccount(n);
            // The configured character is given only if the catalogue knows it and boxes can bring
            // it; otherwise the first box character takes its place. The effect below follows a
            // looser rule: it must exist and not be negative. Both box lists must have entries for
            // the fallback to work.
            const int cha = catalogue_.FindCharacter(settings_.startingCharacterId) &&
                                    std::find(catalogue_.BoxCharacters().begin(), catalogue_.BoxCharacters().end(),
                                              settings_.startingCharacterId) != catalogue_.BoxCharacters().end()
                                ? settings_.startingCharacterId
                                : catalogue_.BoxCharacters().front();
            const int eff = catalogue_.FindEffect(settings_.startingEffectId) && settings_.startingEffectId >= 0
                                ? settings_.startingEffectId
                                : catalogue_.BoxEffects().front();
            tx.AddCharacter(v.account.id, cha);
            tx.AddEffect(v.account.id, eff);
        }
        v.daily = QuestBook::Load(tx, v.account.id, QuestListKind::Daily, slots);
        // The slots are filled one after another in the same book, and PickQuest looks at the
        // slots already filled, so two empty slots get different quests as long as the catalogue
        // has enough.
        for (std::size_t i = 0; i < v.daily.slots.size(); ++i) {
            auto& q = v.daily.slots[i];
            if (q.questId == 0 && q.cleared + settings_.questRefillDelay <= now) {
                q.questId = PickQuest(catalogue_, v.daily, i, [&](std::size_t n) { return Draw(n); });
                q.value = 0;
                q.received = now;
                v.daily.dirty[i] = true;
            }
        }
        v.daily.Save(tx, v.account.id);
        collect(tx, v);
    });
    Reply rep;
    rep.contentType = "text/xml; charset=utf-8";
    rep.body = UserDataXml(v, now, settings_.allowCheats);
    return rep;
}

// --- Quest commands ------------------------------------------------------------------------------

namespace {

// Puts a new quest into every empty slot whose wait after clearing is over.
template <typename DrawFn>
void Refill(QuestBook& b, const Catalogue& cat, DateTime now, std::chrono::seconds delay, DrawFn&& draw) {
    // A slot cleared at 12:00 with a delay of 600 seconds stays empty up to 12:09:59 and is filled
    // by the first request from 12:10:00 on. No timer runs: the refill happens when a command that
    // calls this comes in.
    for (std::size_t i = 0; i < b.slots.size(); ++i) {
        auto& q = b.slots[i];
        if (q.questId == 0 && q.cleared + delay <= now) {
            q.questId = PickQuest(cat, b, i, draw);
            q.value = 0;
            q.received = now;
            b.dirty[i] = true;
        }
    }
}

std::string NextTime(const Account& a) { return a.nextRefresh ? Format(*a.nextRefresh) : std::string(); }

int CheckSlot(int slot, int slots) {
    if (slot < 0 || slot >= slots)
        throw Rejected("unknown_quest_slot", "quest slot " + std::to_string(slot) + " does not exist");
    return slot;
}

// Applies a client's progress report to the daily book; throws Rejected when a value is impossible.
void ApplyProgress(QuestBook& book, const std::vector<ReportedQuest>& report, const Catalogue& cat,
                   const RunFacts& run, const Settings& s) {
    // A refused entry throws in the middle of the loop, after earlier entries may have changed the
    // book. That does no harm because callers save the book only after this returns. rq.slot
    // indexes the book directly, so it must already lie within the book's size; the parser is
    // given the slot count for that.
    for (const auto& rq : report) {
        if (rq.questId == 0) continue;  // the client holds no quest there
        const auto* def = cat.FindQuest(rq.questId);
        if (!def) throw Rejected("unknown_quest", "quest " + std::to_string(rq.questId) + " does not exist");
        auto& slot = book.slots[static_cast<std::size_t>(rq.slot)];
        // A slot that now holds another quest (refilled or refreshed since the client last heard) keeps
        // its own progress; the report for the old quest is dropped.
        if (slot.questId != rq.questId) continue;
        // Judged against the stored value, not against what the client believes it had. run gives
        // the facts the step may rest on: GameClear passes score and gold of its run, while
        // QuestSet passes an empty RunFacts.
        if (!ProgressAllowed(*def, slot.value, rq.value, run, s))
            throw Rejected("quest_progress", "quest " + std::to_string(rq.questId) + " cannot go from " +
                                                 std::to_string(slot.value) + " to " + std::to_string(rq.value));
        if (slot.value != rq.value) {
            slot.value = rq.value;
            book.dirty[static_cast<std::size_t>(rq.slot)] = true;
        }
    }
}

}  // namespace

// A reading command that still needs a write transaction, because slots whose wait is over receive
// their new quest here. Time is taken once before the transaction, so that the slots filled by one
// request carry the same time.
Reply GameService::QuestList(const Form& form, const Caller& caller) {
    const DateTime now = Now();
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        auto book = QuestBook::Load(tx, a.id, QuestListKind::Daily, settings_.dailySlots);
        Refill(book, catalogue_, now, settings_.questRefillDelay, [&](std::size_t n) { return Draw(n); });
        book.Save(tx, a.id);
        return JsonReply(json{{r::Quests, QuestArray(book)}, {r::Next_Time, NextTime(a)}});
    });
}

Reply GameService::QuestGet(const Form& form, const Caller& caller) {
    const int slot = CheckSlot(form.Int(f::In_id), settings_.dailySlots);
    if (form.Int(f::isAd) != 1) throw Rejected("refresh_not_paid", "a quest refresh is paid by an ad (isAd 1)");
    const DateTime now = Now();
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        // The account's free-refresh flag pays without an ad.
        if (a.questReset != 1) SpendAdView(tx, a, kAdTypeQuestRefresh, now, settings_);
        auto book = QuestBook::Load(tx, a.id, QuestListKind::Daily, settings_.dailySlots);
        // The refill runs before the refresh so that PickQuest below sees the final quests of the
        // other slots. The other way round, the new quest would be chosen while a neighbour was
        // still empty.
        Refill(book, catalogue_, now, settings_.questRefillDelay, [&](std::size_t n) { return Draw(n); });
        // Before the refresh time the slot stays as it is (the client's clock may run ahead of ours).
        if (!a.nextRefresh || *a.nextRefresh <= now) {
            auto& q = book.slots[static_cast<std::size_t>(slot)];
            q.questId = PickQuest(catalogue_, book, static_cast<std::size_t>(slot), [&](std::size_t n) { return Draw(n); });
            q.value = 0;
            q.received = now;
            book.dirty[static_cast<std::size_t>(slot)] = true;
            // The cooldown belongs to the account, not to the slot: refreshing one slot blocks the
            // others until the same time. Next_Time in the reply tells the client when that is.
            a.nextRefresh = now + settings_.questRefreshCooldown;
            tx.UpdateAccount(a);
        }
        book.Save(tx, a.id);
        return JsonReply(json{{r::Quests, QuestArray(book)}, {r::Next_Time, NextTime(a)}});
    });
}

// Takes progress made outside a reported run. The form text is parsed before the transaction
// starts, so a malformed report never reaches storage.
Reply GameService::QuestSet(const Form& form, const Caller& caller) {
    const auto report = ParseQuestProgress(form.Text(f::Quest_Info), settings_.dailySlots, "Quest_Info");
    const DateTime now = Now();
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        auto book = QuestBook::Load(tx, a.id, QuestListKind::Daily, settings_.dailySlots);
        ApplyProgress(book, report, catalogue_, RunFacts{}, settings_);
        // After ApplyProgress on purpose: filling first could draw the very quest an old report
        // names, and its progress would then be credited to the fresh quest.
        Refill(book, catalogue_, now, settings_.questRefillDelay, [&](std::size_t n) { return Draw(n); });
        book.Save(tx, a.id);
        return JsonReply(json{{r::Quests, QuestArray(book)}});
    });
}

Reply GameService::QuestClear(const Form& form, const Caller& caller) {
    const int slot = CheckSlot(form.Int(f::In_ids), settings_.dailySlots);
    const DateTime now = Now();
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        auto book = QuestBook::Load(tx, a.id, QuestListKind::Daily, settings_.dailySlots);
        auto& q = book.slots[static_cast<std::size_t>(slot)];
        // A slot that is empty, or whose stored progress has not reached the target, pays nothing (the
        // client may hold progress of a run it never reported); the reply shows the stored state.
        if (q.questId != 0) {
            const auto* def = catalogue_.FindQuest(q.questId);
            // Both conditions must hold: a quest that has left the catalogue has no definition and
            // pays nothing, even if its progress is high. The quest then stays in the slot.
            if (def && q.value >= def->targetCount) {
                AddGold(a, def->rewardGold, settings_);
                tx.UpdateAccount(a);
                // Emptying the slot in the same transaction as the payment is what makes the
                // reward a single one: a repeated request finds quest id 0 and changes nothing.
                // The clearing time starts the wait for the refill, which this command does not do
                // itself.
                q.questId = 0;
                q.value = 0;
                q.cleared = now;
                book.dirty[static_cast<std::size_t>(slot)] = true;
            }
        }
        book.Save(tx, a.id);
        return JsonReply(json{{r::Quests, QuestArray(book)}, {r::User_Info, json{{r::UserGold, a.gold}}}});
    });
}

Reply GameService::WQuestList(const Form& form, const Caller& caller) {
    const DateTime now = Now();
    const DateTime week = WeekStart(now);
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        auto book = QuestBook::Load(tx, a.id, QuestListKind::Weekly, settings_.weeklySlots);
        // Compared for inequality, not for "earlier", so a missing period and any change of week
        // both bring a new set. Within one week the stored quests are returned unchanged and
        // nothing is written.
        if (!a.weeklyPeriod || *a.weeklyPeriod != week) {
            // All slots are emptied before the first draw. PickQuest leaves out whatever any slot
            // holds, so without this step last week's quests would be shut out of the new week.
            // With 5 quests and 3 slots, the first slot would have 2 candidates, not 5.
            for (auto& q : book.slots) q.questId = 0;
            for (std::size_t i = 0; i < book.slots.size(); ++i) {
                auto& q = book.slots[i];
                q.questId = PickQuest(catalogue_, book, i, [&](std::size_t n) { return Draw(n); });
                q.value = 0;
                q.received = now;
                q.cleared = common::MinDateTime();
                book.dirty[i] = true;
            }
            a.weeklyPeriod = week;
            tx.UpdateAccount(a);
            book.Save(tx, a.id);
        }
        return JsonReply(json{{r::Quests, QuestArray(book)}});
    });
}

// --- Account -------------------------------------------------------------------------------------

Reply GameService::AuthChange(const Form& form, const Caller& caller) {
    const std::string& newCode = form.Text(f::User_Code);
    const std::string& deviceCode = form.Text(f::Unique_Code);
    CheckUserCode(f::Unique_Code, deviceCode, settings_);
    CheckText(f::User_Mail, form.Text(f::User_Mail), settings_.maxTextFieldBytes);
    const int auth = CheckAuthType(form.Int(f::Auth_Type));
    if (auth == static_cast<int>(common::Auth_Type::Guest))
        throw Rejected("unknown_auth_type", "an account moves only to a social sign-in");

    // The new identity is proven by its own token; the device's guest account by the device identity.
    if (caller.checked && !caller.subject)
        throw SignInRefused("sign_in_required", "a move to a social sign-in needs that sign-in's ID token");

    return WriteTransaction(storage_, [&](Transaction& tx) {
        std::string result = "kept";
        auto target = tx.FindAccount(newCode);
        // Frees the target code if a mere guest account occupies it. The comparison of the two
        // codes keeps the device's own account from being set aside when both codes are the same.
        if (target && newCode != deviceCode && SquatsOnSubject(*target, caller)) {
            SetAside(tx, *target);
            target.reset();
        }
        if (newCode != deviceCode && !target) {
            // Only a guest account (known by the device) moves; an account that already belongs to a
            // social sign-in stays where it is.
            if (auto guest = tx.FindAccount(deviceCode);
                guest && guest->authType == static_cast<int>(common::Auth_Type::Guest)) {
                tx.MoveAccount(guest->id, newCode, auth);
                result = "moved";
            }
        }
        return JsonReply(json{{"Result", result}});
    });
}

Reply GameService::SetNick(const Form& form, const Caller& caller) {
    const std::string& nick = form.Text(f::Request_Nick);
    // Length is measured in UTF-16 units, so a character above U+FFFF uses two of the allowed
    // ones. A name of 5 such emoji counts as 10.
    const auto units = Utf16Units(nick);
    if (units < static_cast<std::size_t>(settings_.nickMinUnits) || units > static_cast<std::size_t>(settings_.nickMaxUnits))
        throw Rejected("bad_nickname", "a nickname has " + std::to_string(settings_.nickMinUnits) + " to " +
                                           std::to_string(settings_.nickMaxUnits) + " characters");
    if (!IsStorableText(nick))
        throw Rejected("bad_nickname", "a nickname holds no control characters and no characters XML cannot carry");
    // Refusals carry a marker text in their body, and nicknames are written into ordinary replies
    // such as rankings. A name containing the marker would put that text into a reply that is no
    // refusal.
    if (common::ContainsRejectionMarker(nick)) throw Rejected("bad_nickname", "this nickname is reserved");
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        a.nick = nick;
        tx.UpdateAccount(a);
        return JsonReply(json{{r::Nick, a.nick}});
    });
}

// --- Boxes ---------------------------------------------------------------------------------------

Reply GameService::BoxOpen(const Form& form, const Caller& caller, bool buy) {
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        if (buy) {
            if (a.gold < settings_.boxPrice)
                throw Rejected("not_enough_gold", "a box costs " + std::to_string(settings_.boxPrice) + " gold");
            a.gold -= settings_.boxPrice;
        } else {
            if (a.boxCount <= 0) throw Rejected("no_box", "the account holds no box");
            a.boxCount -= 1;
        }
        json reply{{r::Gold, 0}, {r::Box_Count, 0}};
        // boxCharacterShare is the chance of a character; the rest are effects. With 0.25, a draw
        // of 0.2 brings a character and 0.25 an effect. Inside the chosen list each entry is
        // equally likely, and what the account already owns is not considered, so a box can bring
        // an id it has.
        if (DrawUnit() < settings_.boxCharacterShare) {
            const int id = catalogue_.BoxCharacters()[Draw(catalogue_.BoxCharacters().size())];
            tx.AddCharacter(a.id, id);
            reply[r::New_Char] = id;
        } else {
            const int id = catalogue_.BoxEffects()[Draw(catalogue_.BoxEffects().size())];
            tx.AddEffect(a.id, id);
            reply[r::New_Effect] = id;
        }
        tx.UpdateAccount(a);
        reply[r::Characters] = OwnedArray(tx.OwnedCharacters(a.id), r::char_id);
        reply[r::Gold] = a.gold;
        reply[r::Box_Count] = a.boxCount;
        return JsonReply(reply);
    });
}

Reply GameService::GoldCheat(const Form& form, const Caller& caller) {
    // Refused before a transaction is opened. The same setting fills the Cheats attribute of the
    // user data, so the client's offer and this check agree.
    if (!settings_.allowCheats) throw Rejected("cheats_disabled", "this server grants no gold on request");
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        AddGold(a, settings_.cheatGold, settings_);
        tx.UpdateAccount(a);
        return JsonReply(json{{r::UserGold, a.gold}});
    });
}

// --- Runs ----------------------------------------------------------------------------------------

Reply GameService::GameClear(const Form& form, const Caller& caller) {
    const int gold = form.Int(f::Gold);
    const int score = form.Int(f::Score);
    const int theme = CheckTheme(form.Int(f::Theme));
    const int charId = form.Int(f::Char_Id);
    CheckAuthType(form.Int(f::Auth_Type));
    CheckText(f::Nick, form.Text(f::Nick), settings_.maxTextFieldBytes);
    CheckText(f::Id, form.Text(f::Id), settings_.maxTextFieldBytes);
    if (!catalogue_.FindCharacter(charId))
        throw Rejected("unknown_character", "character " + std::to_string(charId) + " does not exist");
    // Bounding the distance here also bounds what follows: the gold allowed, the playing time
    // assumed by the pace check and the progress quests may claim are worked out from this score.
    if (score < 0 || score > settings_.maxRunDistance)
        throw Rejected("score_beyond_run", "a run covers 0 to " + std::to_string(settings_.maxRunDistance) + " m");
    const auto report = ParseQuestProgress(form.Text(f::Quest_Info), settings_.dailySlots, "Quest_Info");
    const DateTime now = Now();

    // The reply is built once the run is stored, outside the serial part.
    Account a;
    QuestBook book;
    std::vector<BestRun> best;
    storage_.Write([&](Transaction& tx) {
        a = RequireAccount(tx, form.Text(f::User_Code), caller);
        const bool buffed =
            a.doubleGold == 1 || (a.buffEnd && now <= *a.buffEnd + settings_.goldBuffGrace);
        if (gold < 0 || gold > MaxRunGold(score, buffed, settings_))
            throw Rejected("gold_beyond_run", "a run of " + std::to_string(score) + " m cannot bring " +
                                                  std::to_string(gold) + " gold");
        if (settings_.checkRunPace) CheckRunPace(tx, a, score, gold, now);
        std::optional<VerifiedReplay> proof;
        // The proof is looked up before the run is stored, so a missing one refuses the run, and
        // it is spent only after AddRun, because SpendReplay needs the new run's id. Both lie in
        // one transaction, so a run and its used-up replay are stored together.
        if (requireVerifiedRuns_.load()) proof = RequireVerifiedRun(tx, a, theme, score, gold);
        book = QuestBook::Load(tx, a.id, QuestListKind::Daily, settings_.dailySlots);
        ApplyProgress(book, report, catalogue_, RunFacts{score, gold}, settings_);
        Refill(book, catalogue_, now, settings_.questRefillDelay, [&](std::size_t n) { return Draw(n); });

        AddGold(a, gold, settings_);
        tx.UpdateAccount(a);
        const std::int64_t runId = tx.AddRun(RunRecord{a.id, theme, score, gold, charId, now});
        if (proof) tx.SpendReplay(proof->id, runId);
        best = tx.BestRuns(a.id);
        // A run of 0 metres is recorded but never becomes a best. Beyond that the score must be
        // strictly higher: repeating 500 m leaves the old entry with its run id and character.
        if (score > 0) {
            auto it = std::find_if(best.begin(), best.end(), [&](const BestRun& b) { return b.theme == theme; });
            if (it == best.end() || score > it->score) {
                BestRun b{theme, score, runId, charId};
                tx.SetBestRun(a.id, b);
                // A signed-in player's best enters the theme's leaderboard here: the client's own post of
                // the score travels beside this report and may arrive first.
                social_.EnterBoard(tx, a, theme, score, now);
                // Keeps the local list in step with what was just stored, so the reply shows the
                // new best without asking storage again.
                if (it == best.end())
                    best.push_back(b);
                else
                    *it = b;
            }
        }
        book.Save(tx, a.id);
    });

    json reply{{r::Quests, QuestArray(book)}, {r::UserGold, a.gold}};
    // Themes without a best have no key in the reply; the client has to read a missing key as no
    // score.
    for (const auto& b : best)
        if (b.theme >= common::kThemeMin && b.theme <= common::kThemeMax) reply[common::ThemeScoreKey(b.theme)] = b.score;
    return JsonReply(reply);
}

// Refuses a run that leaves too little time for the runs reported before it, then checks gold
// against an hourly rate. It must run before AddRun, since the new run enters through the
// parameters and would otherwise be counted twice.
void GameService::CheckRunPace(Transaction& tx, const Account& a, std::int64_t score, std::int64_t gold,
                               DateTime now) {
    const auto& st = settings_;
    auto length = [&](std::int64_t metres) {
        // The least time a run can take: its distance at top speed, but not below a fixed minimum.
        // With 20 m/s and a minimum of 10 s, 1000 m need 50 s and 100 m count as 10 s, not 5.
        // maxRunSpeed must not be 0.
        return std::max(static_cast<double>(st.minRunLength.count()), static_cast<double>(metres) / st.maxRunSpeed);
    };
    const auto runs = tx.RecentRuns(a.id, now - st.paceWindow, 10000);
    // Newest first: every run after an earlier one (this one included) was played after that one ended.
    double played = length(score);
    double longest = played;
    std::int64_t goldSum = gold;
    for (const auto& run : runs) {
        // played holds the time of the runs newer than this one. They were played after it was
        // reported, so they must fit into the time since then, plus slack. With this run needing
        // 50 s, the last report 30 s ago and 5 s slack, 35 is less than 50 and the run is refused;
        // after 45 s it passes.
        const double since = static_cast<double>((now - run.at).count());
        if (since + static_cast<double>(st.paceSlack.count()) < played)
            throw Rejected("run_pace", "these runs take " + std::to_string(static_cast<long long>(played)) +
                                           " s to play; the account reported them within " +
                                           std::to_string(static_cast<long long>(since)) + " s");
        // Added only after the comparison: an earlier run's own playing time lies before its
        // report and must not be charged to the time after it.
        played += length(run.score);
        longest = std::max(longest, length(run.score));
        goldSum += run.gold;
    }
    if (st.maxRunGoldPerHour > 0) {
        // The span is the window plus the longest run, because a run reported just inside the
        // window may have been played before it. With a window of 3600 s and a longest run of 360
        // s this is 1.1 hours; at 10000 gold an hour the limit is 11000. A rate setting of 0 or
        // less turns the check off.
        const double hours = (static_cast<double>(st.paceWindow.count()) + longest) / 3600.0;
        if (static_cast<double>(goldSum) > static_cast<double>(st.maxRunGoldPerHour) * hours)
            throw Rejected("gold_rate", "runs reported within the last hour bring " + std::to_string(goldSum) +
                                            " gold, more than play earns");
    }
}

// --- Rankings ------------------------------------------------------------------------------------

json GameService::RankEntryJson(Transaction& tx, const RankEntry& e, int theme) {
    json j = RankJson(e);
    // The mark costs one index lookup an entry: only asked for while replays are checked.
    if (replays_.HasChecker()) j[common::servicereply::Verified] = tx.BestRunVerified(e.accountId, theme) ? 1 : 0;
    return j;
}

Reply GameService::GetRanking(const Form& form, const Caller& caller) {
    const int theme = CheckTheme(form.Int(f::Theme));
    CheckAuthType(form.Int(f::Auth_Type));
    CheckText(f::nickname, form.Text(f::nickname), settings_.maxTextFieldBytes);
    CheckText(f::Id, form.Text(f::Id), settings_.maxTextFieldBytes);
    // The top list and the caller's own rank are read in one transaction. The caller may appear in
    // both, and MyRanking is left out when the account has no rank in this theme.
    auto tx = storage_.Begin(TransactionMode::Read);
    Account a = RequireAccount(*tx, form.Text(f::User_Code), caller);
    json list = json::array();
    for (const auto& e : tx->TopRanking(theme, settings_.rankingSize)) list.push_back(RankEntryJson(*tx, e, theme));
    json reply{{r::Ranking, list}};
    if (auto mine = tx->RankOf(a.id, theme)) reply[r::MyRanking] = RankEntryJson(*tx, *mine, theme);
    tx->Commit();
    return JsonReply(reply);
}

Reply GameService::FriendsRanking(const Form& form, const Caller& caller) {
    const int theme = CheckTheme(form.Int(f::Theme));
    CheckAuthType(form.Int(f::Auth_Type));
    CheckText(f::nickname, form.Text(f::nickname), settings_.maxTextFieldBytes);
    CheckText(f::Id, form.Text(f::Id), settings_.maxTextFieldBytes);
    // The friend list as the social service answers it: {"data":[{"id":"...","name":"..."}, ...], ...}.
    const auto doc = json::parse(form.Text(f::data), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw BadRequest("data", "data is not a JSON object");
    const auto list = doc.find("data");
    if (list == doc.end() || !list->is_array()) throw BadRequest("data", "data has no friend array");
    std::vector<std::string> codes;
    for (const auto& e : *list) {
        // Friends beyond the limit are dropped without an error, and entries after the cut are not
        // checked. The caller's own code is added after the loop, so a long list cannot push the
        // caller out.
        if (static_cast<int>(codes.size()) >= settings_.maxFriends) break;
        if (!e.is_object()) throw BadRequest("data", "a friend entry is not an object");
        const auto id = e.find("id");
        if (id == e.end()) throw BadRequest("data", "a friend entry has no id");
        if (id->is_string())
            codes.push_back(id->get<std::string>());
        else if (id->is_number_integer())
            codes.push_back(std::to_string(id->get<std::int64_t>()));
        else
            throw BadRequest("data", "a friend id is neither a text nor a number");
    }
    const std::string& code = form.Text(f::User_Code);
    codes.push_back(code);

    auto tx = storage_.Begin(TransactionMode::Read);
    Account a = RequireAccount(*tx, code, caller);
    // Friends linked by code are listed by their friend code; their User_Code never leaves the server.
    for (auto& c : codes) {
        // Tests whether the text starts with the prefix: rfind from position 0 can match only
        // there. Other ids are left as they are and looked up as user codes.
        if (c.rfind(common::kFriendIdPrefix, 0) != 0) continue;
        const auto friendCode = NormaliseFriendCode(std::string_view(c).substr(common::kFriendIdPrefix.size()));
        const auto linked = friendCode ? tx->FindAccountByFriendCode(*friendCode) : std::nullopt;
        // A friend code that is malformed or belongs to nobody becomes an empty text, which is
        // erased after the loop. Erasing inside the loop would invalidate its iteration. Empty ids
        // sent by the client disappear in the same step.
        c = linked ? linked->userCode : std::string();
    }
    std::erase(codes, std::string());
    json friends = json::array();
    json reply;
    for (const auto& e : tx->RankingAmong(theme, codes)) {
        json j = RankEntryJson(*tx, e, theme);
        // The caller's entry is copied into MyRanking before it is moved into the list, so it
        // stands in both places. The other order would copy an emptied value.
        if (e.accountId == a.id) reply[r::MyRanking] = j;
        friends.push_back(std::move(j));
    }
    tx->Commit();
    reply[r::Friends] = friends;
    return JsonReply(reply);
}

// --- Bonuses -------------------------------------------------------------------------------------

Reply GameService::GoldBuff(const Form& form, const Caller& caller) {
    const DateTime now = Now();
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        SpendAdView(tx, a, kAdTypeDoubleGold, now, settings_);
        // A buff that still runs is neither extended nor restarted.
        if (!a.buffEnd || *a.buffEnd <= now) {
            a.buffEnd = now + settings_.goldBuffLength;
            tx.UpdateAccount(a);
        }
        // buffEnd holds a value on both ways here: either it was just set, or the condition above
        // found an existing end in the future.
        return JsonReply(json{{r::Gold_Time, Format(*a.buffEnd)}});
    });
}

// Pays once per server day. A second call on the same day changes nothing and answers the current
// balance, so a client may safely repeat a request whose reply it lost.
Reply GameService::LoginBonus(const Form& form, const Caller& caller) {
    const DateTime today = DayStart(Now());
    return WriteTransaction(storage_, [&](Transaction& tx) {
        Account a = RequireAccount(tx, form.Text(f::User_Code), caller);
        // Only an earlier day counts as due. If the clock is set back, a last bonus day that now
        // lies in the future does not pay again until that day has passed.
        if (!a.lastBonusDay || *a.lastBonusDay < today) {
            AddGold(a, settings_.loginBonusGold, settings_);
            a.lastBonusDay = today;
            tx.UpdateAccount(a);
        }
        return JsonReply(json{{r::UserGold, a.gold}, {r::L_Bonus, 0}});
    });
}

}  // namespace server
