// herdhop-rankbench: rank queries on a generated database of many ranked players. Builds (once) a
// SQLite database with --players accounts, each with one best run in theme 1 (distances 1 to 20,000 m,
// so ties are common), then runs the server in this process on it and measures User_Data, Get_Ranking
// and a 1,000-friend Friends_Ranking for the last-ranked player beside the top player's, p50 and p99.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/Tables.h"
#include "server/EmbeddedServer.h"
#include "server/Form.h"
#include "server/storage/Storage.h"

namespace {

using Clock = std::chrono::steady_clock;

// Small fixed tables for the in-process server. Themes 1 to 4 get one animal each, with ids 101,
// 201, 301 and 401; the ranking requests ask for theme 1 only.
common::GameTables Tables() {
    using A = common::Quest_Action;
    common::GameTables t;
    t.quests = {{1, "Far", "Run", A::Distance_Check, 5000, 0, 100, 0}, {2, "Hop", "Land", A::NPC_Hit, 100, 0, 50, 0},
                {3, "Coin", "Coins", A::Get_Coin, 200, common::kTargetCoin, 60, 0},
                {4, "Fever", "Fever", A::Get_Fever, 3, common::kTargetFever, 90, 0}};
    for (int i = 0; i < 4; ++i) t.characters.push_back({i, "Rider", "A rider", "portrait", i + 1, "model"});
    t.effects = {{0, "Dust", "tail_dust", "none"}, {1, "Stars", "tail_stars", "atlas"}};
    for (int theme = 1; theme <= 4; ++theme) t.animals.push_back({theme * 100 + 1, "Runner", theme, false});
    return t;
}

// Runs SQL that returns no rows of interest. Any error ends the process, so Generate can list its
// steps without checks; the message shows the first 60 characters of the statement.
void Exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "herdhop-rankbench: %s: %s\n", sql.substr(0, 60).c_str(), err ? err : "?");
        sqlite3_free(err);
        std::exit(1);
    }
}

// Returns the first column of the first row as text. An error, no row and NULL all give an empty
// string, so callers cannot tell them apart.
std::string Scalar(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied
        // into the string first.
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out = t ? t : "";
    }
    sqlite3_finalize(s);
    return out;
}

// The schema comes from the storage itself; the rows from SQL (fast); the rank counts are then
// rebuilt the way an older database gets them.
void Generate(const std::string& path, long players) {
    const auto t0 = Clock::now();
    // Opening creates the file with its schema, and the reset closes it again before the raw
    // connection below starts writing.
    server::OpenStorage(path, {false, 5000}).reset();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Skips waiting for the disk, which is acceptable for data that can be generated again. SQLite
    // does not allow this setting to change inside a transaction, so it comes before BEGIN.
    Exec(db, "PRAGMA synchronous = OFF");
    Exec(db, "BEGIN");
    // The recursive query counts from 1 to the number of players. Account 1234 becomes player-1234
    // with nick rider234, since nicks repeat after 1,000.
    Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(players) +
                 ") INSERT INTO accounts (id, user_code, auth_type, nick, gold, created_at) SELECT i, 'player-' || i, 0, "
                 "'rider' || (i % 1000), 0, 0 FROM n");
    // The remainder binds before the addition, so scores lie between 1 and 20,000; with a million
    // players about 50 share each score. Every run takes the id of its account.
    Exec(db, "INSERT INTO runs (id, account_id, theme, score, gold, char_id, at) SELECT id, id, 1, 1 + abs(random()) % "
             "20000, 0, 0, 0 FROM accounts");
    // With one run per account, that run is also the best one and can be copied as it stands.
    Exec(db, "INSERT INTO best_runs (account_id, theme, score, run_id, char_id) SELECT account_id, 1, score, id, 0 FROM runs");
    Exec(db, "DROP TABLE rank_tree");
    Exec(db, "DROP INDEX runs_account_at");
    // The dropped table and index and this missing record belong together: the next open has to
    // find a database on which migration 2 has not run. They commit in one transaction with the
    // rows.
    Exec(db, "DELETE FROM schema_migrations WHERE version = 2");
    Exec(db, "COMMIT");
    sqlite3_close(db);
    server::OpenStorage(path, {false, 5000}).reset();  // migration 2 builds the rank counts
    std::printf("generated %ld ranked players in %.1f s\n", players,
                std::chrono::duration<double>(Clock::now() - t0).count());
}

struct Stats {
    double p50 = 0, p99 = 0;
};

// Times n calls one after another on the calling thread. A failed call ends the process, so
// failures never mix into the figures. n must be at least 1, because the percentiles index the
// sorted samples.
Stats Measure(int n, const std::function<bool()>& once) {
    std::vector<double> ms;
    for (int i = 0; i < n; ++i) {
        const auto t0 = Clock::now();
        if (!once()) {
            std::fprintf(stderr, "herdhop-rankbench: a request failed\n");
            std::exit(1);
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    // For 300 samples these are indexes 150 and 297, which leaves two slower samples above the
    // p99.
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"herdhop-rankbench: rank queries on a database of many ranked players"};
    long players = 1000000;
    std::string db;
    int requests = 300;
    app.add_option("--players", players, "Ranked players to generate")->capture_default_str();
    app.add_option("--db", db, "Database file (generated when missing)")->required();
    app.add_option("--requests", requests, "Requests per measurement")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // A file that exists is used as it is and --players has no effect on it; the number of ranked
    // players is therefore counted from the database below.
    if (!std::filesystem::exists(db)) Generate(db, players);
    std::string top, last;
    long ranked = 0;
    {
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        ranked = std::stol(Scalar(h, "SELECT COUNT(*) FROM best_runs WHERE theme = 1"));
        // Equal scores are ordered by the lower run id. The query for the last player reverses
        // both keys, so it finds the very end of the same order even when several players share
        // the lowest score.
        top = Scalar(h, "SELECT a.user_code FROM best_runs b JOIN accounts a ON a.id = b.account_id WHERE b.theme = 1 "
                        "ORDER BY b.score DESC, b.run_id ASC LIMIT 1");
        last = Scalar(h, "SELECT a.user_code FROM best_runs b JOIN accounts a ON a.id = b.account_id WHERE b.theme = 1 "
                         "ORDER BY b.score ASC, b.run_id DESC LIMIT 1");
        sqlite3_close(h);
    }

    server::ServerConfig c;
    c.db = db;
    c.tables = Tables();
    c.settings.syncFull = false;
    c.settings.addressRequestsPerSecond = 0;
    c.settings.accountRequestsPerMinute = 0;
    c.settings.newAccountsPerAddressPerHour = 0;
    c.settings.checkRunPace = false;
    server::EmbeddedServer srv;
    const int port = srv.Start(std::move(c));
    httplib::Client cl("127.0.0.1", port);
    cl.set_keep_alive(true);
    cl.set_tcp_nodelay(true);
    cl.set_read_timeout(30, 0);
    // Status 200 alone is not success: the body must also be free of the rejection marker.
    // Encoding the form and checking the body are part of the measured time.
    auto post = [&](const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
        server::Form f;
        for (const auto& [k, v] : fields) f.Add(k, v);
        auto r = cl.Post(path, f.Encode(), "application/x-www-form-urlencoded");
        return r && r->status == 200 && !common::ContainsRejectionMarker(r->body);
    };
    auto userData = [&](const std::string& code) {
        // The code is copied because the parameter is a reference that may not outlive the call,
        // while the returned function runs later. The post helper is held by reference and lives
        // until main ends.
        return [&, code] { return post("/datas/zb_userdata.aspx", {{"User_Code", code}, {"Auth_Type", "0"}}); };
    };
    auto ranking = [&](const std::string& code) {
        return [&, code] {
            return post("/ZB_User/GetRanking",
                        {{"User_Code", code}, {"Theme", "1"}, {"Auth_Type", "0"}, {"nickname", "dummy"}, {"Id", "1"}});
        };
    };
    // The fixed seed gives the same friend list on every run over a database of the same size.
    std::mt19937 rng(11);
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i)
        list.push_back({{"name", "Friend " + std::to_string(i)},
                        {"id", "player-" + std::to_string(1 + static_cast<long>(rng() % static_cast<unsigned>(ranked)))}});
    // Built once and shared by both Friends_Ranking cases, so making the JSON is not measured.
    const std::string data = nlohmann::json{{"data", list}}.dump();
    auto friends = [&](const std::string& code) {
        return [&, code] {
            return post("/ZB_User/Friends_Ranking", {{"User_Code", code}, {"Theme", "1"}, {"data", data}, {"Auth_Type", "2"},
                                                     {"nickname", "dummy"}, {"Id", "1"}});
        };
    };
    std::printf("%ld ranked players in theme 1; %d requests each on one kept-alive connection\n", ranked, requests);
    std::printf("%-36s %9s %9s\n", "request", "p50 ms", "p99 ms");
    const std::vector<std::pair<std::string, std::function<bool()>>> cases = {
        {"User_Data, top player", userData(top)},
        {"User_Data, last-ranked player", userData(last)},
        {"Get_Ranking, top player", ranking(top)},
        {"Get_Ranking, last-ranked player", ranking(last)},
        {"Friends_Ranking 1000, top player", friends(top)},
        {"Friends_Ranking 1000, last-ranked", friends(last)},
    };
    for (const auto& [what, fn] : cases) {
        const auto s = Measure(requests, fn);
        std::printf("%-36s %9.3f %9.3f\n", what.c_str(), s.p50, s.p99);
    }
    srv.Stop();
    return 0;
}
