/*
 * Answers requests about friend links, achievements and leaderboards: Handle picks a method by the
 * command's path, and the method finds the caller's account with RequireAccount inside one
 * transaction and builds a JSON reply. FriendCode and Achieve write through WriteTransaction,
 * which commits when their work returns. FriendAdd and Score open the write transaction
 * themselves, so that a refusal can be an ordinary reply returned before Commit, which leaves
 * nothing stored. EnterBoard differs from the rest: it writes in the transaction its caller passes
 * and leaves the commit to that caller.
 */
#include "server/social/Social.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

#include <nlohmann/json.hpp>

#include "common/ServiceProtocol.h"
#include "server/auth/SignIn.h"
#include "server/rules/GameService.h"

namespace server {
namespace {

using nlohmann::json;
using common::DateTime;
namespace sp = common::servicepath;
namespace sf = common::servicefield;
namespace sr = common::servicereply;
namespace r = common::reply;

// Crockford's base 32: no I, L, O or U, so a code read aloud or off a screen is typed right.
constexpr std::string_view kCodeAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t kCodeLength = 8;  // 40 bits
// Counts the raw bytes, spaces and dashes included, so it is well above kCodeLength to leave room
// for separators.
constexpr std::size_t kMaxTypedCode = 64;

// AchievementIds returns a span over this array, so it needs static storage. Keep the size equal
// to the number of ids: a larger one would add empty entries that Achieve accepts as ids.
constexpr std::array<std::string_view, 14> kAchievements = {
    "theme_distance_1", "theme_distance_2", "theme_distance_3", "theme_distance_4", "theme_landings_1",
    "theme_landings_2", "theme_landings_3", "theme_landings_4", "fever_500",        "fever_hits_10000",
    "boxes_10",         "boxes_30",         "eagles_1500",      "dangerous_1500"};

Reply JsonReply(const json& j) {
    Reply rep;
    // With the replace handler, invalid UTF-8 in a string becomes the replacement character; the
    // default handler would throw and lose the whole reply.
    rep.body = j.dump(-1, ' ', false, json::error_handler_t::replace);
    return rep;
}

// Result and Message are set last, so they overwrite the same keys in `extra`.
Reply Answer(std::string_view result, std::string_view message, json extra = json::object()) {
    extra[sr::Result] = result;
    extra[r::Message] = message;
    return JsonReply(extra);
}

std::string NewFriendCode() {
    std::random_device rd;
    std::string code;
    // The 32 symbols divide the generator's range evenly, so the remainder favours none of them.
    for (std::size_t i = 0; i < kCodeLength; ++i) code += kCodeAlphabet[rd() % kCodeAlphabet.size()];
    return code;
}

// Returns the board unchanged so that it can wrap the form read; a board outside the theme range
// throws before a transaction is opened.
int CheckBoard(int board) {
    if (board < common::kThemeMin || board > common::kThemeMax)
        throw Rejected("unknown_board", "leaderboard " + std::to_string(board) + " does not exist");
    return board;
}

bool IsGuest(const Account& a) { return a.authType == static_cast<int>(common::Auth_Type::Guest); }

json BoardJson(const BoardEntry& e) {
    return json{{r::Rank, e.rank}, {r::Score, e.score}, {r::User_Nick, StorableText(e.nick)}, {r::Auth_Type, e.authType}};
}

// The id is the prefix plus the code, so a friend without a code would show the bare prefix;
// FriendAdd makes sure both sides have one.
json FriendJson(const FriendEntry& f) {
    return json{{sr::id, std::string(common::kFriendIdPrefix) + f.friendCode}, {sr::name, StorableText(f.nick)}};
}

}  // namespace

std::span<const std::string_view> AchievementIds() { return kAchievements; }

std::optional<std::string> NormaliseFriendCode(std::string_view typed) {
    if (typed.size() > kMaxTypedCode) return std::nullopt;
    std::string code;
    for (char c : typed) {
        if (c == ' ' || c == '-') continue;
        // toupper is undefined for negative values, which a plain char can hold for bytes above
        // 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == 'O') c = '0';
        if (c == 'I' || c == 'L') c = '1';
        if (kCodeAlphabet.find(c) == std::string_view::npos) return std::nullopt;
        code += c;
    }
    // The length is tested after cleaning, so separators don't count towards the eight symbols.
    if (code.size() != kCodeLength) return std::nullopt;
    return code;
}

// When no path matches, `out` is left untouched. Exceptions from the chosen method pass through to
// the caller.
bool Social::Handle(const common::Command& command, const Form& form, DateTime now, const Caller& caller, Reply& out) {
    const auto path = command.path;
    if (path == sp::Friend_Code) out = FriendCode(form, caller);
    else if (path == sp::Friend_Add) out = FriendAdd(form, now, caller);
    else if (path == sp::Friends) out = Friends(form, caller);
    else if (path == sp::Achieve) out = Achieve(form, now, caller);
    else if (path == sp::Achievements) out = Achievements(form, caller);
    else if (path == sp::Score) out = Score(form, now, caller);
    else if (path == sp::Leaderboard) out = Leaderboard(form, caller);
    else return false;
    return true;
}

// --- Friends -----------------------------------------------------------------------------------------

namespace {

// The account's friend code, made on first need.
std::string EnsureFriendCode(Transaction& tx, std::int64_t accountId) {
    // An existing code is kept, so a code already given to friends stays valid.
    auto code = tx.FriendCodeOf(accountId);
    // A drawn code that another account holds already is drawn again (2^40 codes: this is rare).
    for (int attempt = 0; !code && attempt < 16; ++attempt) {
        std::string drawn = NewFriendCode();
        if (tx.SetFriendCode(accountId, drawn)) code = std::move(drawn);
    }
    // Reached after 16 refused draws; the exception leaves the caller's transaction uncommitted.
    if (!code) throw StorageError("no free friend code found");
    return *code;
}

}  // namespace

Reply Social::FriendCode(const Form& form, const Caller& caller) {
    return WriteTransaction(storage_, [&](Transaction& tx) {
        const Account a = RequireAccount(tx, form.Text(common::field::User_Code), caller);
        const std::string code = EnsureFriendCode(tx, a.id);
        return JsonReply(json{{sr::Friend_Code, code}});
    });
}

Reply Social::FriendAdd(const Form& form, DateTime now, const Caller& caller) {
    const std::string& typed = form.Text(sf::Friend_Code);
    // An overlong text is a malformed request, while a shorter one that can't be a code gets the
    // same unknown_code answer as a code nobody holds.
    if (typed.size() > kMaxTypedCode)
        throw BadRequest(std::string(sf::Friend_Code), "field Friend_Code is longer than 64 bytes");
    auto tx = storage_.Begin(TransactionMode::Write);
    const Account me = RequireAccount(*tx, form.Text(common::field::User_Code), caller);
    const auto code = NormaliseFriendCode(typed);
    const auto other = code ? tx->FindAccountByFriendCode(*code) : std::nullopt;
    if (!other) return Answer("unknown_code", "no player has this friend code");
    if (other->id == me.id) return Answer("own_code", "this is your own friend code");
    const json friendJson{{sr::Friend, FriendJson({other->id, other->nick, *code, now})}};
    // Linking comes before the limit check, so a pair already linked hears that even when one of
    // them is at the limit.
    if (!tx->AddFriendLink(me.id, other->id, now))
        return Answer("already_linked", "you are friends already", friendJson);
    const auto limit = static_cast<std::int64_t>(settings_.maxFriendLinks);
    // Both counts include the link just added, hence `>`: with a limit of 50, the 50th link passes
    // and the 51st is refused. Both sides are checked because the link is mutual.
    if (tx->CountFriends(me.id) > limit || tx->CountFriends(other->id) > limit)
        return Answer("friend_limit", "a player has " + std::to_string(limit) + " friends at most");  // rolled back
    // The friend lists the new friend by code, so one who never showed theirs gets one now.
    EnsureFriendCode(*tx, me.id);
    tx->Commit();
    return Answer("linked", "you are friends now", friendJson);
}

Reply Social::Friends(const Form& form, const Caller& caller) {
    auto tx = storage_.Begin(TransactionMode::Read);
    const Account a = RequireAccount(*tx, form.Text(common::field::User_Code), caller);
    // An explicit array makes an empty list print as [] and not null.
    json list = json::array();
    for (const auto& f : tx->Friends(a.id, settings_.maxFriendLinks)) list.push_back(FriendJson(f));
    tx->Commit();
    return JsonReply(json{{sr::data, list}});
}

// --- Achievements ------------------------------------------------------------------------------------

Reply Social::Achieve(const Form& form, DateTime now, const Caller& caller) {
    const std::string& id = form.Text(sf::Achievement);
    const auto ids = AchievementIds();
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        throw Rejected("unknown_achievement", "there is no such achievement");
    return WriteTransaction(storage_, [&](Transaction& tx) {
        const Account a = RequireAccount(tx, form.Text(common::field::User_Code), caller);
        const bool added = tx.AddAchievement(a.id, id, now);
        // A repeated unlock reports the stored time of the first one, looked up below, and not the
        // time of this request.
        DateTime unlocked = now;
        if (!added)
            for (const auto& rec : tx.Achievements(a.id))
                if (rec.id == id) unlocked = rec.unlocked;
        return JsonReply(json{{sr::Result, added ? "unlocked" : "already"},
                              {sr::Achievement, id},
                              {sr::Unlocked, common::FormatDateTime(unlocked)}});
    });
}

Reply Social::Achievements(const Form& form, const Caller& caller) {
    auto tx = storage_.Begin(TransactionMode::Read);
    const Account a = RequireAccount(*tx, form.Text(common::field::User_Code), caller);
    json list = json::array();
    for (const auto& rec : tx->Achievements(a.id))
        list.push_back(json{{r::Id, rec.id}, {sr::Unlocked, common::FormatDateTime(rec.unlocked)}});
    tx->Commit();
    return JsonReply(json{{sr::Achievements, list}});
}

// --- Leaderboards ------------------------------------------------------------------------------------

void Social::EnterBoard(Transaction& tx, const Account& account, int theme, std::int64_t score, DateTime now) {
    // A board score never passes the best run of its theme, so a new best run is a new best score.
    if (!IsGuest(account) && score > 0) tx.SetBoardScore(theme, account.id, score, now);
}

Reply Social::Score(const Form& form, DateTime now, const Caller& caller) {
    const int board = CheckBoard(form.Int(sf::Board));
    const std::int64_t score = form.Int(sf::Score);
    // Both ends are allowed. The check needs no stored data, so it runs before the write
    // transaction takes its locks.
    if (score < 0 || score > settings_.maxRunDistance)
        throw Rejected("score_beyond_run", "a run covers 0 to " + std::to_string(settings_.maxRunDistance) + " m");
    auto tx = storage_.Begin(TransactionMode::Write);
    const Account a = RequireAccount(*tx, form.Text(common::field::User_Code), caller);
    if (IsGuest(a)) return Answer("not_signed_in", "leaderboards hold signed-in players");
    const auto current = tx->BoardScoreOf(board, a.id);
    const std::int64_t held = current ? current->score : 0;
    // Starting at -1 refuses even a score of 0 when the theme has no logged run; with a best run
    // of 0, that score passes.
    std::int64_t bestRun = -1;
    for (const auto& b : tx->BestRuns(a.id))
        if (b.theme == board) bestRun = b.score;
    if (score > bestRun)
        return Answer("no_run", "no run of this distance is logged in this theme", json{{sr::Best, held}});
    // An equal score is kept too, so the entry retains its earlier time, which decides ties. With
    // 500 held, 500 is kept and 501 is stored if the best run reaches it. Without an entry, a
    // score of 0 is still stored.
    if (current && score <= held) return Answer("kept", "the board holds a better score", json{{sr::Best, held}});
    tx->SetBoardScore(board, a.id, score, now);
    tx->Commit();
    return Answer("best", "a new best on this board", json{{sr::Best, score}});
}

Reply Social::Leaderboard(const Form& form, const Caller& caller) {
    const int board = CheckBoard(form.Int(sf::Board));
    auto tx = storage_.Begin(TransactionMode::Read);
    const Account a = RequireAccount(*tx, form.Text(common::field::User_Code), caller);
    json scores = json::array();
    for (const auto& e : tx->TopBoard(board, settings_.rankingSize)) scores.push_back(BoardJson(e));
    json reply{{sr::Board, board}, {sr::Scores, scores}};
    // The caller's own entry is read apart from the top list, so it appears even when ranked below
    // it; the key is absent when the account has no score here.
    if (auto mine = tx->BoardScoreOf(board, a.id)) reply[sr::Mine] = BoardJson(*mine);
    tx->Commit();
    return JsonReply(reply);
}

}  // namespace server
