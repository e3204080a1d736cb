// Run verification on the server: the game asks for a run ticket as a run starts and posts the
// run's replay, with the ticket written in, before its result; a server with run verification on
// plays it again and honours the Game_End only with it. Every kind of tampering (no replay, another
// account's ticket, no ticket, a ticket used or expired, one replay used twice, edited input, an
// edited result in the replay or in the Game_End) is refused with the tampered marker and changes
// nothing; a genuine run is ranked and marked verified.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/DateTime.h"
#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/replay/Replay.h"
#include "server/EmbeddedServer.h"
#include "server/Form.h"
#include "verify/ServerChecker.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path Package() { return fs::path(HERDHOP_BINARY_DIR) / "package"; }

fs::path Scratch(const std::string& name) {
    return fs::temp_directory_path() / ("herdhop-verified-" + name + "-" + std::to_string(::getpid()));
}

// One figure of the database.
std::int64_t Query(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::int64_t v = -1;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return v;
}

void Exec(const fs::path& db, const std::string& sql);

// The bot puts on the first character of the theme it plays without buying it, and the server
// takes a replay only with a character the account owns: the accounts here are given it.
constexpr int kThemeTwoCharacter = 4;
void GiveCharacter(const fs::path& db, const std::string& code) {
    Exec(db, "INSERT OR IGNORE INTO owned_characters (account_id, char_id) SELECT id, " +
                 std::to_string(kThemeTwoCharacter) + " FROM accounts WHERE user_code = '" + code + "'");
}

std::string Text(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    std::string v;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return v;
}

void Exec(const fs::path& db, const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(h, 5000);
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(h);
    sqlite3_close(h);
}

class VerifiedRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fs::remove_all(Scratch("suite"));
        fs::create_directories(Scratch("suite"));
        db_ = new fs::path(Scratch("suite") / "server.db");
        server::ServerConfig config;
        config.db = db_->string();
        config.contentDir = Package().string();
        config.settings.verifyRuns = true;
        config.settings.checkRunPace = false;  // runs are posted here faster than they are played
        config.settings.accountRequestsPerMinute = 0;
        config.settings.addressRequestsPerSecond = 0;
        config.settings.newAccountsPerAddressPerHour = 0;
        config.replayChecker = std::make_shared<verify::ServerChecker>(
            verify::VerifierOptions{Package(), Scratch("suite") / "work", 2, 16});
        srv_ = new server::EmbeddedServer;
        srv_->Start(std::move(config));
        PlayGenuineRun();
    }
    static void TearDownTestSuite() {
        srv_->Stop();
        delete srv_;
        delete replay_;
        delete player_;
        delete db_;
        fs::remove_all(Scratch("suite"));
    }

    // The game against the server over HTTP: the bot plays a run, and the game posts its replay and
    // then its result, as it does for every recorded run.
    static void PlayGenuineRun() {
        replay_ = new std::string;
        player_ = new std::string;
        game::HostOptions o;
        o.headless = true;
        o.dataDir = Scratch("suite") / "client";
        o.packageDir = Package();
        o.serverUrl = srv_->BaseUrl();
        o.deviceId = "verified-device";
        o.seed = 21;
        game::GameHost host(o);
        game::InstallGame(host);
        game::BotRunOptions options;
        options.theme = 2;
        options.onReplay = [](const game::Replay& r) { *replay_ = game::EncodeReplay(r); };
        game::BotSession session(host, options);
        game::BotRunReport report;
        std::string why;
        ASSERT_TRUE(session.Boot(&why)) << why;
        GiveCharacter(*db_, Text(*db_, "SELECT user_code FROM accounts ORDER BY id LIMIT 1"));
        ASSERT_TRUE(session.PlayRun(21, report, &why)) << why;
        // The replay is checked while the game goes on; its result follows once it is.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Query(*db_, "SELECT COUNT(*) FROM runs") < 1 && std::chrono::steady_clock::now() < until &&
               !host.quitRequested()) {
            host.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 120 && !host.quitRequested(); ++i) host.Frame();
        quit_ = host.quitRequested();
        distance_ = static_cast<int>(report.distance);
        coins_ = report.coins;
        *player_ = Text(*db_, "SELECT user_code FROM accounts ORDER BY id LIMIT 1");
        host.Shutdown();
    }

    static server::Reply Post(std::string_view path, const std::vector<std::pair<std::string, std::string>>& fields) {
        const common::Command* c = common::FindCommandByPath(path);
        if (c == nullptr) c = common::FindServiceCommandByPath(path);
        server::Form form;
        for (const auto& [k, v] : fields) form.Add(k, v);
        return srv_->Service().Handle(*c, form);
    }
    static std::string NewAccount(const std::string& code, bool withCharacter = true) {
        EXPECT_EQ(Post("datas/zb_userdata.aspx", {{"User_Code", code}, {"Auth_Type", "0"}}).status, 200);
        if (withCharacter) GiveCharacter(*db_, code);
        return code;
    }
    // A new run ticket of the account, as the game asks for one when a run starts.
    static std::string Ticket(const std::string& code) {
        const server::Reply r = Post(common::servicepath::Run_Start, {{"User_Code", code}});
        EXPECT_EQ(r.status, 200) << r.body;
        const std::string t = json::parse(r.body, nullptr, false).value("Run_Ticket", "");
        EXPECT_EQ(t.size(), 32u) << r.body;
        return t;
    }
    static std::string WithTicket(const std::string& bytes, const std::string& ticket) {
        game::Replay r = *game::DecodeReplay(bytes);
        EXPECT_TRUE(game::SetTicketText(r, ticket));
        return game::EncodeReplay(r);
    }
    static server::Reply PostReplay(const std::string& code, const std::string& bytes) {
        return Post(common::servicepath::Run_Replay, {{"User_Code", code}, {"Replay", common::EncodeBase64(bytes)}});
    }
    static server::Reply GameEnd(const std::string& code, int theme, int score, int gold) {
        return Post("ZB_User/Game_End", {{"User_Code", code},
                                         {"Quest_Info", R"({"Quests":[]})"},
                                         {"Gold", std::to_string(gold)},
                                         {"Score", std::to_string(score)},
                                         {"Theme", std::to_string(theme)},
                                         {"Auth_Type", "0"},
                                         {"Nick", "x"},
                                         {"Id", "1"},
                                         {"Char_Id", CharOfTheme()}});
    }
    static std::string CharOfTheme() {
        return Text(*db_, "SELECT CAST(char_id AS TEXT) FROM runs ORDER BY id LIMIT 1");
    }
    // The genuine replay, as recorded for another account: its tag and a fresh ticket of that account.
    static std::string ReplayFor(const std::string& code, void (*edit)(game::Replay&) = nullptr) {
        game::Replay r = *game::DecodeReplay(*replay_);
        r.player = game::PlayerTagOf(code);
        EXPECT_TRUE(game::SetTicketText(r, Ticket(code)));
        if (edit != nullptr) edit(r);
        return game::EncodeReplay(r);
    }
    // A genuine replay of the account's own: the game's run with its run seed changed (a new run),
    // its result what that run reaches when played again.
    static std::string OwnRun(const std::string& code, std::uint32_t seedFlip, std::int64_t goldBuffEnd = 0) {
        game::Replay r = *game::DecodeReplay(*replay_);
        r.player = game::PlayerTagOf(code);
        r.goldBuffEnd = goldBuffEnd;
        // The run's generator seeded otherwise (the seed the session gives it, and its label).
        r.seed ^= seedFlip;
        for (game::ReplayEvent& e : r.events)
            if (e.kind == game::ReplayEvent::Kind::Seed) e.value ^= seedFlip;
        verify::RunVerifier probe({Package(), Scratch("probe"), 1, 1});
        const verify::Outcome o = probe.Check(game::EncodeReplay(r), {r.theme, r.result.distance, r.result.coins});
        r.result.distance = o.distance;
        r.result.coins = o.coins;
        r.result.landings = o.landings;
        return game::EncodeReplay(r);
    }
    // Everything a refused request must leave as it was.
    static std::string State() {
        std::string s;
        for (const char* q : {"SELECT COUNT(*) FROM runs", "SELECT COUNT(*) FROM best_runs", "SELECT SUM(gold) FROM accounts",
                              "SELECT COUNT(*) FROM verified_replays", "SELECT COUNT(run_id) FROM verified_replays",
                              "SELECT COALESCE(SUM(value), 0) FROM quest_slots", "SELECT COUNT(used) FROM run_tickets"})
            s += std::to_string(Query(*db_, q)) + " ";
        return s;
    }
    static void ExpectTampered(const server::Reply& r, const std::string& reason, const std::string& what) {
        EXPECT_EQ(r.status, 200) << what;
        const json j = json::parse(r.body, nullptr, false);
        EXPECT_EQ(j.value("Rejected", ""), common::kTamperedMarker) << what << ": " << r.body;
        EXPECT_EQ(j.value("Reason", ""), reason) << what << ": " << r.body;
    }

    static server::EmbeddedServer* srv_;
    static fs::path* db_;
    static std::string* replay_;
    static std::string* player_;
    static bool quit_;
    static int distance_;
    static int coins_;
};
server::EmbeddedServer* VerifiedRuns::srv_ = nullptr;
fs::path* VerifiedRuns::db_ = nullptr;
std::string* VerifiedRuns::replay_ = nullptr;
std::string* VerifiedRuns::player_ = nullptr;
bool VerifiedRuns::quit_ = false;
int VerifiedRuns::distance_ = 0;
int VerifiedRuns::coins_ = 0;

TEST_F(VerifiedRuns, TheGamesOwnRunIsVerifiedStoredAndMarkedInTheRanking) {
    ASSERT_FALSE(replay_->empty());
    EXPECT_FALSE(quit_) << "the game was refused";
    EXPECT_GT(distance_, 0);
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM runs"), 1);
    EXPECT_EQ(Query(*db_, "SELECT score FROM runs"), distance_);
    EXPECT_EQ(Query(*db_, "SELECT gold FROM runs"), coins_);
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM verified_replays WHERE run_id = (SELECT id FROM runs)"), 1);

    const server::Reply r = Post("ZB_User/GetRanking", {{"User_Code", *player_}, {"Theme", "2"}, {"Auth_Type", "0"},
                                                         {"nickname", "x"}, {"Id", "1"}});
    const json j = json::parse(r.body);
    ASSERT_EQ(j["Ranking"].size(), 1u) << r.body;
    EXPECT_EQ(j["Ranking"][0]["Score"], distance_);
    EXPECT_EQ(j["Ranking"][0]["Verified"], 1);
    EXPECT_EQ(j["MyRanking"]["Verified"], 1);
}

TEST_F(VerifiedRuns, TamperedRunsAreRefusedAndChangeNothing) {
    const std::string other = NewAccount("tamper-other");
    const std::string without = NewAccount("tamper-without-character", false);
    const int theme = 2;
    struct Case {
        const char* name;
        std::function<server::Reply()> send;
        const char* reason;
    } cases[] = {
        {"a Game_End without a replay", [&] { return GameEnd(other, theme, 120, 10); }, "run_not_verified"},
        {"a replay with another account's ticket",
         [&] { return PostReplay(other, WithTicket(ReplayFor(other), Ticket(*player_))); }, "unknown_run_ticket"},
        {"a replay without a ticket", [&] { return PostReplay(other, *replay_); }, "run_ticket_missing"},
        {"a replay with a ticket no one was issued",
         [&] { return PostReplay(other, WithTicket(*replay_, "0123456789abcdef0123456789abcdef")); },
         "unknown_run_ticket"},
        {"the replay posted twice", [&] { return PostReplay(*player_, ReplayFor(*player_)); }, "replay_reused"},
        {"the replay relabelled as another run",
         [&] {
             return PostReplay(*player_, ReplayFor(*player_, [](game::Replay& r) { r.seed ^= 1u; }));
         },
         "replay_reused"},
        {"the replay retagged for another account", [&] { return PostReplay(other, ReplayFor(other)); },
         "replay_reused"},
        {"its run reported twice", [&] { return GameEnd(*player_, theme, distance_, coins_); }, "run_not_verified"},
        {"edited input",
         [&] {
             return PostReplay(other, ReplayFor(other, [](game::Replay& r) {
                                   for (game::ReplayEvent& e : r.events)  // steered otherwise
                                       if (e.event.type == engine::ui::UiEvent::Type::Drag) e.event.point.x *= 0.5f;
                               }));
         },
         "replay_mismatch"},
        {"a replay claiming more distance",
         [&] {
             return PostReplay(other, ReplayFor(other, [](game::Replay& r) {
                                   r.result.distance += 100.0f;
                               }));
         },
         "replay_mismatch"},
        {"a run with a character the account does not own",
         [&] {
             return PostReplay(without, ReplayFor(without, [](game::Replay& r) { r.seed ^= 0x00010000u; }));
         },
         "replay_account_mismatch"},
        {"a run with the ads removed, which the account is not",
         [&] {
             return PostReplay(other, ReplayFor(other, [](game::Replay& r) { r.account |= game::Replay::kAccountNoAds; }));
         },
         "replay_account_mismatch"},
        {"a run with a timed gold buff the account was never given",
         [&] {
             return PostReplay(other, ReplayFor(other, [](game::Replay& r) { r.goldBuffEnd = 1'900'000'000; }));
         },
         "replay_account_mismatch"},
        {"a session that began a day after its run's ticket was issued",
         [&] {
             return PostReplay(other, ReplayFor(other, [](game::Replay& r) { r.startTime += 86'400'000'000'000LL; }));
         },
         "replay_clock_mismatch"},
        {"a run that began two hours before its ticket was issued",
         [&] {
             return PostReplay(other, ReplayFor(other, [](game::Replay& r) { r.startTime -= 7'200'000'000'000LL; }));
         },
         "replay_clock_mismatch"},
        {"a replay of other content",
         [&] { return PostReplay(other, ReplayFor(other, [](game::Replay& r) { r.contentVersion ^= 1u; })); },
         "bad_replay"},
        {"a damaged replay", [&] { return PostReplay(other, ReplayFor(other).substr(0, replay_->size() - 7)); },
         "bad_replay"},
        {"a replay too large", [&] { return PostReplay(other, std::string(400 * 1024, '\x5a')); }, "replay_too_large"},
    };
    for (const Case& c : cases) {
        const std::string before = State();
        ExpectTampered(c.send(), c.reason, c.name);
        EXPECT_EQ(State(), before) << c.name;
    }
    // Not base64 at all: a malformed form.
    const std::string before = State();
    const server::Reply bad = Post(common::servicepath::Run_Replay, {{"User_Code", other}, {"Replay", "!!not base64"}});
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(State(), before);
}

TEST_F(VerifiedRuns, AGameEndMustMatchTheVerifiedReplayExactly) {
    const std::string code = NewAccount("edits-result");
    // A genuine replay of its own (another run than the game's, so its seeds are new).
    const std::string bytes = WithTicket(OwnRun(code, 0x00FF0000u), Ticket(code));
    const game::Replay r = *game::DecodeReplay(bytes);
    const server::Reply posted = PostReplay(code, bytes);
    ASSERT_EQ(json::parse(posted.body).value("Verified", 0), 1) << posted.body;
    const int score = static_cast<int>(r.result.distance);
    const int coins = r.result.coins;
    ASSERT_GT(score, 1);

    struct Edit {
        const char* name;
        int theme, score, gold;
    } edits[] = {
        {"more distance", 2, score + 1, coins},
        {"less distance", 2, score - 1, coins},
        {"more coins", 2, score, coins + 1},
        {"another theme", 3, score, coins},
    };
    for (const Edit& e : edits) {
        const std::string before = State();
        ExpectTampered(GameEnd(code, e.theme, e.score, e.gold), "run_not_verified", e.name);
        EXPECT_EQ(State(), before) << e.name;
    }
    const server::Reply ok = GameEnd(code, 2, score, coins);
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(json::parse(ok.body).count("Rejected"), 0u) << ok.body;
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM verified_replays v JOIN accounts a ON a.id = v.account_id WHERE "
                          "a.user_code = 'edits-result' AND v.run_id IS NOT NULL"),
              1);
}

TEST_F(VerifiedRuns, ARunTicketProvesOneReplayOfItsAccountForALimitedTime) {
    const std::string code = NewAccount("ticket-holder");
    const std::string first = OwnRun(code, 0x0000FF00u), second = OwnRun(code, 0x000000FFu);
    const std::string ticket = Ticket(code);
    ASSERT_EQ(json::parse(PostReplay(code, WithTicket(first, ticket)).body).value("Verified", 0), 1);

    // The used ticket on another genuine run of the account.
    std::string before = State();
    ExpectTampered(PostReplay(code, WithTicket(second, ticket)), "run_ticket_used", "a ticket used before");
    EXPECT_EQ(State(), before);

    // A ticket issued longer ago than its lifetime (one hour).
    const std::string old = Ticket(code);
    Exec(*db_, "UPDATE run_tickets SET issued = issued - 3601 WHERE used IS NULL AND account_id = "
               "(SELECT id FROM accounts WHERE user_code = '" + code + "')");
    before = State();
    ExpectTampered(PostReplay(code, WithTicket(second, old)), "run_ticket_expired", "an expired ticket");
    EXPECT_EQ(State(), before);

    // The same run with a fresh ticket: it was only ever the ticket.
    const server::Reply ok = PostReplay(code, WithTicket(second, Ticket(code)));
    EXPECT_EQ(json::parse(ok.body).value("Verified", 0), 1) << ok.body;
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM run_tickets t JOIN accounts a ON a.id = t.account_id WHERE "
                          "a.user_code = 'ticket-holder' AND t.used IS NOT NULL"),
              2);
    // A new ticket drops the account's expired ones; the server keeps digests, never the tickets.
    Ticket(code);
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM run_tickets WHERE digest = '" + old + "' OR digest = '" + ticket + "'"), 0);
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM run_tickets WHERE issued < (SELECT MAX(issued) FROM run_tickets) - 3600"), 0)
        << "the expired ticket is gone";
}

TEST_F(VerifiedRuns, ATimedGoldBuffIsTakenOnlyAsTheAccountsRecordHasIt) {
    const std::string code = NewAccount("buffed");
    // The account's last buff ends an hour from now (on the server's clock).
    const std::int64_t buffEnd =
        common::ServerClockFromUtc(common::DateTimeFromSystem(std::chrono::system_clock::now())).time_since_epoch().count() +
        3600;
    Exec(*db_, "UPDATE accounts SET buff_end = " + std::to_string(buffEnd) + " WHERE user_code = 'buffed'");

    // A run claiming a buff beyond it: refused before it is played, nothing kept.
    const std::string beyond = WithTicket(OwnRun(code, 0x0F000000u, buffEnd + 60), Ticket(code));
    const std::string before = State();
    ExpectTampered(PostReplay(code, beyond), "replay_account_mismatch", "a buff ending after the account's");
    EXPECT_EQ(State(), before);

    // The buff it has: played with it (the coins count double) and stored.
    const std::string own = WithTicket(OwnRun(code, 0x0F000000u, buffEnd), Ticket(code));
    const server::Reply ok = PostReplay(code, own);
    EXPECT_EQ(json::parse(ok.body).value("Verified", 0), 1) << ok.body;
    const game::Replay played = *game::DecodeReplay(own);
    const game::Replay plain = *game::DecodeReplay(OwnRun(code, 0x0F000000u));
    EXPECT_EQ(played.result.coins, 2 * plain.result.coins) << "the buff the verifier answered with counted";
}

}  // namespace

// The game's own server stops asking for replays for the rest of a session longer than a replay
// holds: a run without one is then kept, and stays unmarked; asked for again, it is refused again.
TEST_F(VerifiedRuns, RunsWithoutAReplayAreKeptUnmarkedOnlyWhileTheCheckIsOff) {
    const std::string code = NewAccount("past-the-replay");
    const std::string before = State();
    ExpectTampered(GameEnd(code, 1, 150, 12), "run_not_verified", "while checked");
    EXPECT_EQ(State(), before);

    srv_->Service().RequireVerifiedRuns(false);
    const server::Reply kept = GameEnd(code, 1, 150, 12);
    srv_->Service().RequireVerifiedRuns(true);
    EXPECT_EQ(kept.status, 200) << kept.body;
    EXPECT_EQ(json::parse(kept.body, nullptr, false).value("Rejected", ""), "") << kept.body;
    const std::string owner = "(SELECT id FROM accounts WHERE user_code = 'past-the-replay')";
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM runs WHERE account_id = " + owner), 1);
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM verified_replays WHERE account_id = " + owner), 0);

    ExpectTampered(GameEnd(code, 1, 150, 12), "run_not_verified", "checked again");
    EXPECT_EQ(Query(*db_, "SELECT COUNT(*) FROM runs WHERE account_id = " + owner), 1);
}
