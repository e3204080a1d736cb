// Acknowledged writes survive kill -9: a burst of Game_End requests on many connections, the server
// killed in the middle of it, restarted on the same database; every acknowledged run must be there
// and the database must pass its integrity check. HERDHOP_DURABILITY_ROUNDS and
// HERDHOP_DURABILITY_WRITES scale it up (scripts/durability.sh does).
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/server/Program.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

#ifdef HERDHOP_SERVER_EXE

// Each round runs the server as a separate process, since only a process of its own can be killed
// without ending the test. One thread per account posts identical runs and counts the replies, and
// the shared total tells the main thread when to kill. After the restart each balance is turned
// back into a number of runs and compared with that thread's count. The rounds share one database,
// so the account codes carry the round number to start from a fresh balance. A setting that is
// unset, unreadable or not positive falls back to its default.
int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    const auto n = common::ParseInt32(v);
    return n && *n > 0 ? *n : fallback;
}

std::vector<std::string> Pragma(const std::string& db, const char* sql) {
    sqlite3* h = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
                rows.emplace_back(t ? t : "NULL");
            }
        sqlite3_finalize(s);
    }
    sqlite3_close(h);
    return rows;
}

std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
    server::Form f;
    for (const auto& [k, v] : fields) f.Add(k, v);
    return f.Encode();
}

TEST(Durability, AcknowledgedRunsSurviveKill9) {
    const int rounds = EnvInt("HERDHOP_DURABILITY_ROUNDS", 2);
    const int killAfter = EnvInt("HERDHOP_DURABILITY_WRITES", 1000);
    constexpr int kUsers = 16;
    constexpr int kGold = 3;
    TempDir dir;
    WritePackage(dir.path() / "package", FixtureTables());
    const std::string db = (dir.path() / "durable.db").string();
    const std::string pkg = (dir.path() / "package").string();
    long long totalAcked = 0, totalInFlight = 0, totalUnackedCommitted = 0, totalLost = 0;

    for (int round = 0; round < rounds; ++round) {
        // Even rounds use full and odd rounds normal, so at least two rounds are needed to cover
        // both modes; the default is 2.
        const char* sync = round % 2 == 0 ? "full" : "normal";
        // The burst of runs is far faster than play: the pace check and rate limits are off.
        Program srv({"--listen", "127.0.0.1:0", "--db", db, "--content", pkg, "--sync", sync, "--no-limits",
                     "--access-log", (dir.path() / "access.log").string()},
                    {}, dir.path() / ("round" + std::to_string(round) + ".txt"));
        const int port = srv.ListeningPort();
        ASSERT_GT(port, 0) << ReadFile(dir.path() / ("round" + std::to_string(round) + ".txt"));
        auto code = [&](int i) { return "dur-" + std::to_string(round) + "-" + std::to_string(i); };
        {
            httplib::Client c("127.0.0.1", port);
            for (int i = 0; i < kUsers; ++i) {
                auto r = c.Post("/datas/zb_userdata.aspx", Form({{"User_Code", code(i)}, {"Auth_Type", "0"}}),
                                "application/x-www-form-urlencoded");
                ASSERT_TRUE(r && r->status == 200);
            }
        }
        // Both vectors get their final size here, as atomics cannot be copied or moved by a later
        // resize. The counters start at zero, and each thread writes only its own index.
        std::vector<std::atomic<long long>> acked(kUsers);
        std::vector<std::atomic<int>> inFlight(kUsers);
        std::atomic<long long> total{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kUsers; ++i) {
            threads.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", port);
                c.set_tcp_nodelay(true);
                c.set_read_timeout(10, 0);
                const std::string body = Form({{"User_Code", code(i)}, {"Quest_Info", R"({"Quests":[]})"},
                                               {"Gold", std::to_string(kGold)}, {"Score", "10"}, {"Theme", "1"},
                                               {"Auth_Type", "0"}, {"Nick", "dummy"}, {"Id", "0"}, {"Char_Id", "0"}});
                // Bounded: stops at the kill, or after far more requests than the kill waits for.
                for (int n = 0; n < killAfter * 4; ++n) {
                    // The flag goes up before the request and comes down only after a good reply.
                    // A thread stopped by the kill thus leaves it at 1, which later allows one
                    // stored run beyond the acknowledged ones.
                    inFlight[i] = 1;
                    auto r = c.Post("/ZB_User/Game_End", body, "application/x-www-form-urlencoded");
                    if (!r || r->status != 200) return;  // the server is gone; this request stays in flight
                    inFlight[i] = 0;
                    ++acked[i];
                    ++total;
                }
            });
        }
        // Waits at most 6000 * 10 ms = 60 s for the wanted number of replies, then kills in any
        // case, so a stalled server cannot hang the test.
        for (int w = 0; w < 6000 && total < killAfter; ++w) std::this_thread::sleep_for(10ms);
        srv.Signal(SIGKILL);
        const auto killed = srv.Wait();
        // The counters are read only after the join, when no thread can still add a reply that
        // arrived around the kill.
        for (auto& t : threads) t.join();
        EXPECT_EQ(killed.status, 128 + SIGKILL);

        Program again({"--listen", "127.0.0.1:0", "--db", db, "--content", pkg}, {},
                      dir.path() / ("again" + std::to_string(round) + ".txt"));
        const int port2 = again.ListeningPort();
        ASSERT_GT(port2, 0);
        long long roundAcked = 0, roundInFlight = 0, roundUnacked = 0, roundLost = 0;
        {
            httplib::Client c("127.0.0.1", port2);
            for (int i = 0; i < kUsers; ++i) {
                auto r = c.Post("/datas/zb_userdata.aspx", Form({{"User_Code", code(i)}, {"Auth_Type", "0"}}),
                                "application/x-www-form-urlencoded");
                ASSERT_TRUE(r && r->status == 200);
                // Undoes the balance: 300 at the start and 3 for each run, so 360 gold means 20
                // stored runs.
                const long long stored = (ParseUserData(r->body).gold - 300) / kGold;
                roundAcked += acked[i];
                roundInFlight += inFlight[i];
                if (stored < acked[i]) roundLost += acked[i] - stored;
                if (stored > acked[i]) roundUnacked += stored - acked[i];
                // At most the one request in flight may have been stored without its reply.
                EXPECT_GE(stored, acked[i]) << code(i);
                EXPECT_LE(stored, acked[i] + inFlight[i]) << code(i);
            }
        }
        // The second server is ended in the orderly way and waited for before the file is opened
        // directly, so the checks see a database that no process is writing.
        again.Signal(SIGTERM);
        EXPECT_EQ(again.Wait().status, 0);
        EXPECT_EQ(Pragma(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        EXPECT_TRUE(Pragma(db, "PRAGMA foreign_key_check").empty());
        std::printf("durability round %d (sync %s): %lld acknowledged runs, %lld in flight at the kill, %lld stored "
                    "without a reply, %lld lost; integrity ok\n",
                    round, sync, roundAcked, roundInFlight, roundUnacked, roundLost);
        totalAcked += roundAcked;
        totalInFlight += roundInFlight;
        totalUnackedCommitted += roundUnacked;
        totalLost += roundLost;
    }
    std::printf("durability: %d kills, %lld acknowledged runs, %lld in flight, %lld stored without a reply, %lld "
                "lost\n",
                rounds, totalAcked, totalInFlight, totalUnackedCommitted, totalLost);
    EXPECT_EQ(totalLost, 0);
    // Without this a test in which no run was acknowledged would pass, because nothing could then
    // be lost.
    EXPECT_GT(totalAcked, 0);
}

#endif

}  // namespace
}  // namespace servertest
