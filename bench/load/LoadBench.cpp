// herdhop-loadbench: requests per second and p99 latency of User_Data, Game_End and the social paths
// (a friend list, a repeated achievement report, a leaderboard) at 1, 4, 16 and 64 connections, each
// as a ratio to the same server's /health measured in the same run.
//
// Without --url it starts the server library in this process on a temporary database with a small
// built-in table set; with --url it loads a running server (start it with the tables that
// --write-package writes). Every phase is bounded in time and talks to loopback only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "common/Sheet.h"
#include "common/Tables.h"
#include "server/EmbeddedServer.h"
#include "server/Form.h"

namespace {

using Clock = std::chrono::steady_clock;

// Feeds both the in-process server and --write-package, so a separate server started with the
// written package works on the same tables and its figures can be compared.
common::GameTables BenchTables() {
    using A = common::Quest_Action;
    common::GameTables t;
    t.quests = {{1, "Far", "Run", A::Distance_Check, 5000, 0, 100, 0}, {2, "Hop", "Land", A::NPC_Hit, 100, 0, 50, 0},
                {3, "Coin", "Coins", A::Get_Coin, 200, common::kTargetCoin, 60, 0},
                {4, "Fever", "Fever", A::Get_Fever, 3, common::kTargetFever, 90, 0}};
    // Characters get ids 0 to 3 and themes 1 to 4, since the theme is i + 1.
    for (int i = 0; i < 4; ++i)
        t.characters.push_back({i, "Rider", "A rider", "portrait", i + 1, "model"});
    t.effects = {{0, "Dust", "tail_dust", "none"}, {1, "Stars", "tail_stars", "atlas"}};
    // Two animals for each theme, the second flagged as dangerous: theme 2 gives ids 201 and 290.
    for (int theme = 1; theme <= 4; ++theme) {
        t.animals.push_back({theme * 100 + 1, "Runner", theme, false});
        t.animals.push_back({theme * 100 + 90, "Danger", theme, true});
    }
    return t;
}

// Turns the tables into sheets and writes them encoded under Data, with the list of them in XML.
// Existing files of the same names are overwritten.
void WritePackage(const std::filesystem::path& dir, const common::GameTables& t) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "XML");
    fs::create_directories(dir / "Data");
    // The stream is a temporary, so the file is flushed and closed by the end of the statement.
    // Binary mode keeps the encoded bytes unchanged.
    auto write = [&](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
    // These four names must match the file names written under Data below; a sheet added there has
    // to be listed here as well.
    write(dir / "XML" / "Tables", common::BuildTableListXml({{"QuestList", "ChaList", "NPCList", "EffectList"}}));
    common::Sheet q, c, e, n;
    // Cells are matched to columns by position alone, so each push_back below must follow the
    // order of its headers line. The condition is stored as the integer value of its enum.
    q.headers = {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type"};
    for (const auto& d : t.quests)
        q.rows.push_back({std::to_string(d.id), d.name, d.desc, std::to_string(static_cast<int>(d.condition)),
                          std::to_string(d.targetCount), std::to_string(d.targetId), std::to_string(d.rewardGold),
                          std::to_string(d.qType)});
    c.headers = {"id", "name", "description", "image_name", "theme", "model_name"};
    for (const auto& d : t.characters)
        c.rows.push_back({std::to_string(d.id), d.name, d.description, d.imageName, std::to_string(d.theme), d.modelName});
    e.headers = {"id", "name", "model_name", "atlas_name"};
    for (const auto& d : t.effects) e.rows.push_back({std::to_string(d.id), d.name, d.modelName, d.atlasName});
    n.headers = {"id", "name", "theme", "danger"};
    for (const auto& d : t.animals)
        n.rows.push_back({std::to_string(d.id), d.name, std::to_string(d.theme), d.danger ? "true" : "false"});
    write(dir / "Data" / "QuestList", common::EncodeSheet(q));
    write(dir / "Data" / "ChaList", common::EncodeSheet(c));
    write(dir / "Data" / "EffectList", common::EncodeSheet(e));
    write(dir / "Data" / "NPCList", common::EncodeSheet(n));
}

// Where a server listens. A port of 0 means no server was given, which is how main knows to leave
// out the hello rows.
struct Target {
    std::string host;
    int port = 0;
};

// Outcome of one timed phase. Requests, rate and percentiles cover only answers with status 200;
// the rest appear in failures alone. A default Result, all zeros, stands for a phase that was not
// run.
struct Result {
    double rps = 0;
    double p50ms = 0, p99ms = 0;
    long long requests = 0, failures = 0;
};

enum class Kind { Health, UserData, GameEnd, Hello, Friends, Achieve, Leaderboard };
// Gives the row label, which main also compares with --only, so the names of the selectable
// commands must stay equal to the list that option accepts.
const char* KindName(Kind k) {
    switch (k) {
        case Kind::Health: return "health";
        case Kind::UserData: return "User_Data";
        case Kind::GameEnd: return "Game_End";
        case Kind::Friends: return "Friends";
        case Kind::Achieve: return "Achieve";
        case Kind::Leaderboard: return "Leaderboard";
        case Kind::Hello: break;
    }
    return "hello";
}

// The setup in main and the threads of Measure both get their codes here, so connection i works on
// user i and no two connections of a phase share an account.
std::string UserCode(int i) { return "loadbench-user-" + std::to_string(i); }

// The progress text a client would send: the user's quests with their stored values.
std::string ProgressOf(httplib::Client& c, const std::string& code) {
    // Sent on the caller's own client, and before the clock starts, so this lookup is in no
    // measured time.
    auto r = c.Post("/datas/zb_userdata.aspx", "User_Code=" + code + "&Auth_Type=0", "application/x-www-form-urlencoded");
    // Stays an empty array when the request fails, and the result is then {"Quests":[]}.
    nlohmann::json quests = nlohmann::json::array();
    if (r && r->status == 200) {
        pugi::xml_document doc;
        doc.load_string(r->body.c_str());
        const auto q = doc.child("user_data").child("Quest");
        for (int i = 0; i < 3; ++i) {
            // A missing node or attribute reads as an empty string in pugixml, so an unused quest
            // slot is skipped without a separate check.
            const std::string v = q.attribute(("Quest" + std::to_string(i)).c_str()).value();
            if (v.empty()) continue;
            // Exceptions are turned off for this parse; malformed text comes back as a discarded
            // value and its slot is left out.
            auto j = nlohmann::json::parse(v, nullptr, false);
            if (j.is_discarded()) continue;
            // The numbers go back as strings, with the slot number added. Slot 1 holding
            // {"Id":2,"Value":40} becomes I_id 1, Id "2", Value "40" and two empty dates.
            quests.push_back({{"I_id", i}, {"Id", std::to_string(j.value("Id", 0))},
                              {"Value", std::to_string(j.value("Value", 0))}, {"Date", j.value("Date", "")},
                              {"Cleared_Date", j.value("Cleared_Date", "")}});
        }
    }
    return nlohmann::json{{"Quests", quests}}.dump();
}

// Runs one phase with a thread and a client per connection. Each thread sends its next request
// only after the last one was answered, so the rate depends on latency: at 2 ms per request, 4
// connections reach at most about 2,000 requests per second.
Result Measure(const Target& t, Kind kind, int connections, double seconds) {
    // One slot per thread, so recording needs no lock. The outer vectors must not be resized while
    // the threads run, as each thread holds a reference into them.
    std::vector<std::vector<double>> lat(static_cast<std::size_t>(connections));
    std::vector<long long> fails(static_cast<std::size_t>(connections), 0);
    std::atomic<bool> go{false}, stop{false};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
        // The index is copied because the loop goes on changing it. Everything else is taken by
        // reference, which holds because all threads are joined before the function returns.
        threads.emplace_back([&, i] {
            httplib::Client c(t.host, t.port);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            // Threads look at stop only between requests, so this limit also bounds how long a
            // silent server can hold up the joins at the end of a phase.
            c.set_read_timeout(10, 0);
            const std::string code = UserCode(i);
            std::string body;
            const char* path = "/health";
            if (kind == Kind::UserData) {
                path = "/datas/zb_userdata.aspx";
                body = "User_Code=" + code + "&Auth_Type=0";
            } else if (kind == Kind::GameEnd) {
                path = "/ZB_User/Game_End";
                server::Form f;
                f.Add("User_Code", code);
                // The progress is read once and the body encoded once; the timed loop then sends
                // the same Game_End text again and again, leaving the client little work inside
                // the measurement.
                f.Add("Quest_Info", ProgressOf(c, code));
                f.Add("Gold", "10");
                f.Add("Score", "150");
                f.Add("Theme", "1");
                f.Add("Auth_Type", "0");
                f.Add("Nick", "dummy");
                f.Add("Id", "0");
                f.Add("Char_Id", "0");
                body = f.Encode();
            }
            if (kind == Kind::Friends) {
                path = "/ZB_Social/Friends";
                body = "User_Code=" + code;
            } else if (kind == Kind::Achieve) {  // a repeated report: found unlocked, nothing stored
                path = "/ZB_Game/Achieve";
                body = "User_Code=" + code + "&Achievement=boxes_10";
            } else if (kind == Kind::Leaderboard) {
                path = "/ZB_Game/Leaderboard";
                body = "User_Code=" + code + "&Board=1";
            }
            if (kind == Kind::Hello) path = "/";
            // The answer is not looked at, so a path that refuses GET adds nothing to the
            // failures.
            c.Get(path);  // connect before the clock starts
            auto& mine = lat[static_cast<std::size_t>(i)];
            // Room for 1,048,576 samples, 8 MiB per connection, so that push_back does not have to
            // move the array in the middle of a phase.
            mine.reserve(1 << 20);
            // Counted only after the body is built and the first request is done. Measure waits
            // for all the threads before it raises go, so slow preparation does not eat into the
            // measured time.
            ++ready;
            while (!go) std::this_thread::yield();
            while (!stop) {
                const auto t0 = Clock::now();
                auto r = kind == Kind::Health || kind == Kind::Hello ? c.Get(path)
                                                                     : c.Post(path, body, "application/x-www-form-urlencoded");
                const auto t1 = Clock::now();
                // An empty result is a transport error. Failed requests leave no latency sample,
                // so quick refusals cannot make the percentiles or the rate look better.
                if (!r || r->status != 200) {
                    ++fails[static_cast<std::size_t>(i)];
                    continue;
                }
                mine.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
        });
    }
    while (ready < connections) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    // The rate uses the time that really passed, since a sleep may last longer than asked. It is
    // taken before the joins, so waiting for the last answers does not lower the rate.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // The sample and failure vectors are not atomic; joining first is what makes reading them
    // below free of races.
    for (auto& th : threads) th.join();
    std::vector<double> all;
    Result res;
    for (std::size_t i = 0; i < lat.size(); ++i) {
        all.insert(all.end(), lat[i].begin(), lat[i].end());
        res.failures += fails[i];
    }
    // The percentiles are picked by index and so need the samples of all connections in one sorted
    // list.
    std::sort(all.begin(), all.end());
    res.requests = static_cast<long long>(all.size());
    res.rps = static_cast<double>(all.size()) / elapsed;
    if (!all.empty()) {
        res.p50ms = all[all.size() / 2];
        // With 200 samples this is index 198, which leaves one slower sample above it; with a
        // single sample it is index 0. Without samples both percentiles stay 0.
        res.p99ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return res;
}

bool ParseUrl(const std::string& url, Target& t) {
    const auto hostStart = url.find("://");
    std::string rest = hostStart == std::string::npos ? url : url.substr(hostStart + 3);
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos || colon + 1 >= rest.size()) return false;
    t.host = rest.substr(0, colon);
    t.port = std::stoi(rest.substr(colon + 1));
    return true;
}

}  // namespace

// Prepares the server and its data first, then measures, then cleans up. It returns 1 when the
// server cannot start or does not answer, and 2 for connection counts or URLs it cannot use.
int main(int argc, char** argv) {
    CLI::App app{"herdhop-loadbench: load of User_Data, Game_End and the social paths against /health on loopback"};
    std::string url;
    double seconds = 3.0;
    std::vector<int> connections = {1, 4, 16, 64};
    std::string helloUrl;
    bool skipHealth = false;
    std::string writePackage;
    std::string db;
    bool syncNormal = false;
    int threads = 0;
    std::string only;
    app.add_option("--only", only, "Measure one command only (health is always measured)")
        ->check(CLI::IsMember({"User_Data", "Game_End", "Friends", "Achieve", "Leaderboard"}));
    app.add_option("--url", url, "A running server, http://127.0.0.1:PORT (default: one started in this process)");
    app.add_option("--seconds", seconds, "Length of each measurement")->check(CLI::Range(0.2, 600.0));
    app.add_flag("--skip-health", skipHealth, "Do not measure /health (long single-command runs)");
    app.add_option("--hello-url", helloUrl, "A herdhop-hello on the same HTTP layer, measured beside the server");
    app.add_option("--connections", connections, "Connection counts to measure")->delimiter(',');
    app.add_option("--write-package", writePackage, "Write the bench's tables as packaged content to DIR and exit");
    app.add_option("--db", db, "Database file of the in-process server (default: a temporary file)");
    app.add_flag("--sync-normal", syncNormal, "In-process server: synchronous=NORMAL instead of FULL");
    app.add_option("--threads", threads, "In-process server: HTTP worker threads (0: automatic)");
    CLI11_PARSE(app, argc, argv);

    if (!writePackage.empty()) {
        WritePackage(writePackage, BenchTables());
        std::printf("wrote %s\n", writePackage.c_str());
        return 0;
    }
    // Measure starts one thread per connection and sizes its vectors by the count, so counts
    // outside the range are refused before a server is started.
    for (int c : connections)
        if (c < 1 || c > 256) {
            std::fprintf(stderr, "herdhop-loadbench: connection counts are 1 to 256\n");
            return 2;
        }

    Target target;
    server::EmbeddedServer embedded;
    // Stays empty when --url is given; the cleanup at the end takes that as the sign that there is
    // no directory to delete.
    std::filesystem::path tmp;
    if (url.empty()) {
        // The process id keeps benches that run at the same time in separate directories. With
        // --db the directory is still made and removed, while the database itself stays at the
        // path given.
        tmp = std::filesystem::temp_directory_path() / ("herdhop-loadbench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(tmp);
        server::ServerConfig c;
        c.db = db.empty() ? (tmp / "bench.db").string() : db;
        c.tables = BenchTables();
        c.settings.syncFull = !syncNormal;
        c.settings.httpThreads = threads;
        // The bench sends far faster than players: no rate limits, no pace check.
        c.settings.addressRequestsPerSecond = 0;
        c.settings.accountRequestsPerMinute = 0;
        c.settings.newAccountsPerAddressPerHour = 0;
        c.settings.checkRunPace = false;
        try {
            target.port = embedded.Start(std::move(c));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "herdhop-loadbench: %s\n", e.what());
            return 1;
        }
        target.host = "127.0.0.1";
    } else if (!ParseUrl(url, target)) {
        std::fprintf(stderr, "herdhop-loadbench: --url wants http://HOST:PORT\n");
        return 2;
    }
    Target hello;
    if (!helloUrl.empty() && !ParseUrl(helloUrl, hello)) {
        std::fprintf(stderr, "herdhop-loadbench: --hello-url wants http://HOST:PORT\n");
        return 2;
    }

    // Every user the bench uses exists before the clock runs.
    {
        httplib::Client c(target.host, target.port);
        // Phases with fewer connections use the first of these users, so the largest count covers
        // them all.
        const int most = *std::max_element(connections.begin(), connections.end());
        for (int i = 0; i < most; ++i) {
            auto r = c.Post("/datas/zb_userdata.aspx", "User_Code=" + UserCode(i) + "&Auth_Type=0",
                            "application/x-www-form-urlencoded");
            if (!r || r->status != 200) {
                std::fprintf(stderr, "herdhop-loadbench: the server does not answer User_Data\n");
                return 1;
            }
        }
        // Each user has friends (the next three, linked by code) and the achievement the bench reports
        // again; 200 signed-in players fill the leaderboard read.
        auto post = [&](const char* path, const std::string& body) {
            auto r = c.Post(path, body, "application/x-www-form-urlencoded");
            return r && r->status == 200 ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
        };
        // Entry i is the friend code of user i. All codes are collected before any linking,
        // because a user is linked to users that come later in the list.
        std::vector<std::string> codes;
        for (int i = 0; i < most; ++i)
            codes.push_back(post("/ZB_Social/Friend_Code", "User_Code=" + UserCode(i)).value("Friend_Code", ""));
        for (int i = 0; i < most && most > 1; ++i) {
            // The cap keeps users from being linked to themselves. Of 4 users, user 3 gets 0, 1
            // and 2 through the modulo; of 2 users, each gets just the other.
            for (int k = 1; k <= std::min(3, most - 1); ++k)
                post("/ZB_Social/Friend_Add", "User_Code=" + UserCode(i) + "&Friend_Code=" + codes[static_cast<std::size_t>((i + k) % most)]);
            post("/ZB_Game/Achieve", "User_Code=" + UserCode(i) + "&Achievement=boxes_10");
        }
        // Each player is looked up before its run is posted, as with the bench users. Scores run
        // from 100 to 299, all different, so there are no ties among these players.
        for (int i = 0; i < 200; ++i) {
            const std::string code = "loadbench-signed-" + std::to_string(i);
            c.Post("/datas/zb_userdata.aspx", "User_Code=" + code + "&Auth_Type=1", "application/x-www-form-urlencoded");
            server::Form f;
            f.Add("User_Code", code);
            f.Add("Quest_Info", R"({"Quests":[]})");
            f.Add("Gold", "0");
            f.Add("Score", std::to_string(100 + i));
            f.Add("Theme", "1");
            f.Add("Auth_Type", "1");
            f.Add("Nick", "dummy");
            f.Add("Id", "0");
            f.Add("Char_Id", "0");
            c.Post("/ZB_User/Game_End", f.Encode(), "application/x-www-form-urlencoded");
        }
    }

    std::printf("%-12s %5s %11s %9s %9s %9s %8s\n", "command", "conns", "req/s", "p50 ms", "p99 ms", "x health",
                "failures");
    // For each connection count the phases run one after another, never side by side, and each
    // command is divided by the health rate of that same count.
    for (int conns : connections) {
        if (hello.port > 0) {
            const Result h = Measure(hello, Kind::Hello, conns, seconds);
            std::printf("%-12s %5d %11.0f %9.3f %9.3f %9s %8lld\n", "hello", conns, h.rps, h.p50ms, h.p99ms, "-",
                        h.failures);
        }
        // A skipped phase leaves a rate of 0, which the ratio below tests for; the column then
        // shows 0.00.
        const Result health = skipHealth ? Result{} : Measure(target, Kind::Health, conns, seconds);
        if (!skipHealth)
            std::printf("%-12s %5d %11.0f %9.3f %9.3f %9s %8lld\n", "health", conns, health.rps, health.p50ms,
                    health.p99ms, "1.00", health.failures);
        for (Kind k : {Kind::UserData, Kind::GameEnd, Kind::Friends, Kind::Achieve, Kind::Leaderboard}) {
            if (!only.empty() && only != KindName(k)) continue;
            const Result r = Measure(target, k, conns, seconds);
            // For example, 12,000 requests per second against 48,000 for health prints 0.25.
            std::printf("%-12s %5d %11.0f %9.3f %9.3f %9.2f %8lld\n", KindName(k), conns, r.rps, r.p50ms, r.p99ms,
                        health.rps > 0 ? r.rps / health.rps : 0.0, r.failures);
        }
        // Output to a pipe or file is buffered, so without this a long run would show nothing
        // until much later.
        std::fflush(stdout);
    }
    // The server stops before its directory is deleted, so that it is not still using the database
    // files.
    embedded.Stop();
    if (!tmp.empty()) {
        // With an error code the removal does not throw, so a leftover directory cannot turn a
        // finished run into a failure.
        std::error_code ec;
        std::filesystem::remove_all(tmp, ec);
    }
    return 0;
}
