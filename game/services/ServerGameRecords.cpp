/*
 * Sends achievement, score and friend requests to the game server and turns its JSON replies into
 * plain results for callbacks. Each public call translates its ids, then goes through Post, which
 * stores the request with a handler in pending_. Poll hands finished requests to their handlers,
 * so answers arrive from a later Poll; only an id or score that cannot be sent is answered before
 * the call returns. Handlers treat a failed request, unreadable JSON and a rejection alike, as no
 * document.
 */
#include "game/services/ServerGameRecords.h"

#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "engine/core/Engine.h"
#include "engine/platform/HttpClient.h"
#include "game/data/Sinfo.h"
#include "game/services/ServiceSettings.h"

namespace game {

namespace {

namespace path = common::servicepath;
namespace sfield = common::servicefield;

// The game's achievement ids and the server's, side by side.
const std::vector<std::pair<std::string, std::string>>& AchievementIds() {
    // Built once, on first use, and searched in both directions. Theme 2, for example, pairs
    // "achievement_theme2_distance_25000" with "theme_distance_2".
    static const auto table = [] {
        std::vector<std::pair<std::string, std::string>> t;
        for (int theme = 1; theme <= 4; ++theme) {
            const std::string n = std::to_string(theme);
            t.emplace_back(service_ids::ThemeDistanceAchievement(theme), "theme_distance_" + n);
            t.emplace_back("achievement_theme" + n + "_landings_10000", "theme_landings_" + n);
        }
        t.emplace_back("achievement_fever_500", "fever_500");
        t.emplace_back("achievement_fever_hit_10000", "fever_hits_10000");
        t.emplace_back(std::string(service_ids::kBox10Achievement), "boxes_10");
        t.emplace_back(std::string(service_ids::kBox30Achievement), "boxes_30");
        t.emplace_back(std::string(service_ids::kEagleAchievement), "eagles_1500");
        t.emplace_back(std::string(service_ids::kDangerousAnimalAchievement), "dangerous_1500");
        return t;
    }();
    return table;
}

// The reply as a JSON object, or nothing. Parsing runs with exceptions off, so broken text yields
// a discarded value that fails the is_object() test, as an array or a bare number does. A missing
// text, which means the request failed, passes through as nothing.
std::optional<nlohmann::json> Object(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (!doc.is_object() || common::ContainsRejectionMarker(*text)) return std::nullopt;
    return doc;
}

// Values of a reply, read without trusting their types.
std::string Str(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// Zero stands for a missing key and for any other type: the text "3" and the fraction 3.5 both
// give 0.
std::int64_t Int(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}
// The result points into `doc`, so the caller must keep the document alive while using it. A
// missing document gives null, which lets callers skip a check of their own.
const nlohmann::json* Array(const std::optional<nlohmann::json>& doc, const char* key) {
    if (!doc) return nullptr;
    const auto it = doc->find(key);
    return it != doc->end() && it->is_array() ? &*it : nullptr;
}

}  // namespace

std::string ServerGameRecords::ServerAchievementId(const std::string& gameId) {
    for (const auto& [game, server] : AchievementIds())
        if (game == gameId) return server;
    return {};
}

// Empty for a server id with no counterpart in the game, and for an empty id, since no row of the
// table has one.
std::string ServerGameRecords::GameAchievementId(const std::string& serverId) {
    for (const auto& [game, server] : AchievementIds())
        if (server == serverId) return game;
    return {};
}

// Compares with each theme's generated id, so "leaderboard_theme3" gives 3. Those four ids are
// never empty, so an empty id gives 0.
int ServerGameRecords::Board(const std::string& leaderboardId) {
    for (int theme = 1; theme <= 4; ++theme)
        if (service_ids::ThemeLeaderboard(theme) == leaderboardId) return theme;
    return 0;
}

ServerGameRecords::ServerGameRecords(engine::Engine& engine, IdentitySource identity)
    : engine_(engine), identity_(std::move(identity)) {}

// Asks for the identity at every post, so a new sign-in or a fresh token applies from the next
// request on. Without an identity source the User_Code is sent empty, and without a token the
// Authorization header is left out.
void ServerGameRecords::Post(std::string_view where, engine::HttpFields fields, Handler handler) {
    const Identity who = identity_ ? identity_() : Identity{};
    fields.insert(fields.begin(), {"User_Code", who.userCode});
    engine::HttpFields headers;
    if (!who.idToken.empty()) headers.emplace_back("Authorization", "Bearer " + who.idToken);
    auto request =
        engine_.Service<engine::HttpClient>().PostForm(Sinfo::Get_Uri() + std::string(where), std::move(fields), std::move(headers));
    pending_.emplace_back(std::move(request), std::move(handler));
}

// Runs the handlers of finished requests, oldest first, and leaves the others waiting.
void ServerGameRecords::Poll() {
    for (std::size_t i = 0; i < pending_.size();) {
        if (!pending_[i].first->isDone()) {
            ++i;
            continue;
        }
        // The entry is moved out and erased before its handler runs, because the callback may
        // start another request and so grow pending_, which would invalidate a reference into it.
        // The index stays put after the erase: with three pending and the second done, the third
        // slides into its place and is looked at next.
        auto [request, handler] = std::move(pending_[i]);
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!request->ok()) {
            engine_.log().Warning("Game records: " + request->url + " failed: " + request->error +
                                  (request->text.empty() ? std::string() : " " + request->text.substr(0, 200)));
            handler(std::nullopt);
        } else {
            // ok() covers the request only; a rejection inside the text is found later by
            // Object().
            handler(request->text);
        }
    }
}

// An achievement the server does not keep answers false at once, with no request. Otherwise
// success needs a reply object with a non-empty "Result", whatever its wording.
void ServerGameRecords::PostAchievement(const std::string& achievementId, Done done) {
    const std::string id = ServerAchievementId(achievementId);
    if (id.empty()) {
        engine_.log().Warning("Game records: no server achievement for " + achievementId);
        if (done) done(false);
        return;
    }
    Post(path::Achieve, {{std::string(sfield::Achievement), id}}, [done](const std::optional<std::string>& text) {
        const auto doc = Object(text);
        if (done) done(doc.has_value() && !Str(*doc, "Result").empty());
    });
}

// A score of 0 is posted; a negative one or an unknown leaderboard answers false without a
// request.
void ServerGameRecords::PostScore(const std::string& leaderboardId, std::int64_t score, Done done) {
    const int board = Board(leaderboardId);
    if (board == 0 || score < 0) {
        if (done) done(false);
        return;
    }
    Post(path::Score, {{std::string(sfield::Board), std::to_string(board)}, {std::string(sfield::Score), std::to_string(score)}},
         [done](const std::optional<std::string>& text) {
             const auto doc = Object(text);
             // No usable reply leaves the result empty, which matches none of the accepted words
             // and so answers false.
             const std::string result = doc ? Str(*doc, "Result") : "";
             // "no_run": the run's own result enters the board when it arrives.
             if (done) done(result == "best" || result == "kept" || result == "no_run");
         });
}

void ServerGameRecords::FetchAchievements(std::function<void(bool ok, std::vector<std::string> ids)> done) {
    Post(path::Achievements, {}, [done](const std::optional<std::string>& text) {
        const auto doc = Object(text);
        const nlohmann::json* list = Array(doc, "Achievements");
        // An empty list is still a success: the account simply has no achievements yet. Only a
        // missing list is a failure.
        const bool ok = list != nullptr;
        std::vector<std::string> ids;
        if (ok) {
            for (const auto& a : *list) {
                if (!a.is_object()) continue;
                // Answers in the game's own ids; a server id the game does not know is left out
                // rather than failing the whole fetch.
                if (std::string game = GameAchievementId(Str(a, "Id")); !game.empty()) ids.push_back(game);
            }
        }
        if (done) done(ok, std::move(ids));
    });
}

// Entries keep the order of the server's reply. An unknown leaderboard answers false at once, with
// no entries.
void ServerGameRecords::FetchLeaderboard(const std::string& leaderboardId,
                                         std::function<void(bool ok, std::vector<LeaderboardEntry> entries)> done) {
    const int board = Board(leaderboardId);
    if (board == 0) {
        if (done) done(false, {});
        return;
    }
    Post(path::Leaderboard, {{std::string(sfield::Board), std::to_string(board)}}, [done](const std::optional<std::string>& text) {
        const auto doc = Object(text);
        std::vector<LeaderboardEntry> entries;
        const nlohmann::json* scores = Array(doc, "Scores");
        const bool ok = scores != nullptr;
        std::int64_t myRank = 0;
        if (ok) {
            // "Mine" may be absent, for a player with no rank. myRank then stays 0, and the test
            // below keeps entries whose own rank is unreadable, and so also 0, from being marked
            // as the player's.
            if (const auto mine = doc->find("Mine"); mine != doc->end() && mine->is_object()) myRank = Int(*mine, "Rank");
            for (const auto& s : *scores) {
                if (!s.is_object()) continue;
                LeaderboardEntry e;
                e.rank = static_cast<int>(Int(s, "Rank"));
                e.score = Int(s, "Score");
                e.nick = Str(s, "User_Nick");
                e.mine = myRank != 0 && e.rank == myRank;
                entries.push_back(std::move(e));
            }
        }
        if (done) done(ok, std::move(entries));
    });
}

void ServerGameRecords::FetchFriendCode(std::function<void(bool ok, std::string code)> done) {
    Post(path::Friend_Code, {}, [done](const std::optional<std::string>& text) {
        const auto doc = Object(text);
        const std::string code = doc ? Str(*doc, "Friend_Code") : "";
        // An empty code counts as failure, so a caller told `ok` has a code to show.
        if (done) done(!code.empty(), code);
    });
}

// Passes on the server's own result word. An empty result means there was no usable reply, and the
// name is empty unless the reply carries a "Friend" object.
void ServerGameRecords::AddFriend(const std::string& typedCode,
                                  std::function<void(std::string result, std::string friendName)> done) {
    Post(path::Friend_Add, {{std::string(sfield::Friend_Code), typedCode}}, [done](const std::optional<std::string>& text) {
        const auto doc = Object(text);
        std::string result = doc ? Str(*doc, "Result") : "";
        std::string name;
        if (doc) {
            if (const auto f = doc->find("Friend"); f != doc->end() && f->is_object()) name = Str(*f, "name");
        }
        if (done) done(std::move(result), std::move(name));
    });
}

void ServerGameRecords::FetchFriends(std::function<void(bool ok, std::string listJson)> done) {
    Post(path::Friends, {}, [done](const std::optional<std::string>& text) {
        const auto doc = Object(text);
        const bool ok = Array(doc, "data") != nullptr;
        // Hands over the reply text unchanged once "data" is known to be an array. Dereferencing
        // `text` is valid here because `ok` needs a document, and Object() makes none without a
        // text.
        if (done) done(ok, ok ? *text : std::string());
    });
}

}  // namespace game
