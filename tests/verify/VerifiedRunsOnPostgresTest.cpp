// Run verification on a server that keeps its accounts in PostgreSQL: the game's own run (a ticket
// asked for as it starts, its replay posted with the ticket, then its result) is verified, stored,
// tied to its run and marked in the ranking; a copy of it is refused with nothing stored.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/Base64.h"
#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "game/bot/BotRunner.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/replay/Replay.h"
#include "server/EmbeddedServer.h"
#include "server/Form.h"
#include "tests/server/storage/PgCluster.h"
#include "verify/ServerChecker.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using servertest::PgCluster;

fs::path Package() { return fs::path(HERDHOP_BINARY_DIR) / "package"; }

TEST(VerifiedRunsOnPostgres, TheGamesRunIsVerifiedStoredAndMarkedAndACopyIsRefused) {
    // The cluster is shared, but the test makes its own database, so the counts over whole tables
    // below see only this test's rows.
    auto& pg = PgCluster::Shared();
    if (!pg.Available()) GTEST_SKIP() << "PostgreSQL backend not tested: " << pg.Why();
    const std::string db = pg.CreateDatabase();
    ASSERT_FALSE(db.empty());
    const fs::path scratch = fs::temp_directory_path() / ("herdhop-verified-pg-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::create_directories(scratch);

    server::ServerConfig config;
    config.db = db;
    config.contentDir = Package().string();
    config.settings.verifyRuns = true;
    // The bot's run is not played at a person's pace, so the pace check would get in the way. The
    // zeros below likewise keep request limits from interfering.
    config.settings.checkRunPace = false;
    config.settings.accountRequestsPerMinute = 0;
    config.settings.addressRequestsPerSecond = 0;
    config.settings.newAccountsPerAddressPerHour = 0;
    // One worker and four queue places suffice for the single game and the one copy.
    config.replayChecker =
        std::make_shared<verify::ServerChecker>(verify::VerifierOptions{Package(), scratch / "work", 1, 4});
    server::EmbeddedServer srv;
    srv.Start(std::move(config));

    std::string replay;
    game::BotRunReport report;
    {
        // No fixed `now` is set here, unlike in the verifier's own tests: the server compares a
        // replay's start time with the time its ticket was issued.
        game::HostOptions o;
        o.headless = true;
        o.dataDir = scratch / "client";
        o.packageDir = Package();
        o.serverUrl = srv.BaseUrl();
        o.deviceId = "verified-pg-device";
        o.seed = 5;
        game::GameHost host(o);
        game::InstallGame(host);
        game::BotRunOptions options;
        options.theme = 3;
        options.onReplay = [&](const game::Replay& r) { replay = game::EncodeReplay(r); };
        game::BotSession session(host, options);
        std::string why;
        // Boot comes first because it makes the account at the server; the INSERT below selects
        // from that row and would add nothing without it.
        ASSERT_TRUE(session.Boot(&why)) << why;
        // The bot puts the theme's first character on without buying it; the server takes a replay
        // only with a character the account owns.
        PgCluster::Exec(db, "INSERT INTO owned_characters (account_id, char_id) SELECT id, 8 FROM accounts "
                            "WHERE user_code = 'verified-pg-device' ON CONFLICT DO NOTHING");
        ASSERT_TRUE(session.PlayRun(5, report, &why)) << why;
        // Real time, so a run that never arrives fails the checks below instead of hanging the
        // test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The game posts its result only after the replay has been checked, and it needs frames to
        // do so. The loop ends at the first stored run, at the deadline or when the game asks to
        // quit.
        while (PgCluster::Scalar(db, "SELECT COUNT(*) FROM runs") == "0" && std::chrono::steady_clock::now() < until &&
               !host.quitRequested()) {
            host.Frame();
            // Gives the server and its checker time to work between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(host.quitRequested()) << "the game was refused";
        host.Shutdown();
    }
    // Has to hold before going on, as the replay is decoded unchecked further down.
    ASSERT_FALSE(replay.empty());
    // The score is the distance with its fraction cut off: 812.7 is stored as 812.
    EXPECT_EQ(PgCluster::Scalar(db, "SELECT score FROM runs"), std::to_string(static_cast<int>(report.distance)));
    // The join counts a replay only when its run_id names a stored run, so this proves the tie as
    // well as the storing.
    EXPECT_EQ(PgCluster::Scalar(db, "SELECT COUNT(*) FROM verified_replays v JOIN runs r ON r.id = v.run_id"), "1");
    // COUNT(used) skips NULL, so tickets issued but not used do not count.
    EXPECT_EQ(PgCluster::Scalar(db, "SELECT COUNT(used) FROM run_tickets"), "1");
    const std::string code = PgCluster::Scalar(db, "SELECT user_code FROM accounts");

    // Hands a form straight to the service without HTTP. The path is looked up among the game's
    // commands, then the service ones, and must be in one of them, since the result is used
    // unchecked.
    auto post = [&](std::string_view path, const std::vector<std::pair<std::string, std::string>>& fields) {
        const common::Command* c = common::FindCommandByPath(path);
        if (c == nullptr) c = common::FindServiceCommandByPath(path);
        server::Form form;
        for (const auto& [k, v] : fields) form.Add(k, v);
        return srv.Service().Handle(*c, form);
    };
    const json ranking = json::parse(post("ZB_User/GetRanking", {{"User_Code", code}, {"Theme", "3"}, {"Auth_Type", "0"},
                                                                 {"nickname", "x"}, {"Id", "1"}})
                                         .body);
    // Must hold before entry 0 is read.
    ASSERT_EQ(ranking["Ranking"].size(), 1u) << ranking;
    EXPECT_EQ(ranking["Ranking"][0]["Verified"], 1);

    // The same run again, with a fresh ticket of the account: stored once already.
    game::Replay copy = *game::DecodeReplay(replay);
    // A reply without a ticket gives an empty string here instead of an exception.
    const std::string ticket =
        json::parse(post(common::servicepath::Run_Start, {{"User_Code", code}}).body).value("Run_Ticket", "");
    ASSERT_TRUE(game::SetTicketText(copy, ticket));
    // Only the ticket differs from the stored replay, and it is fresh and the account's own, so
    // the refusal has to come from the run itself.
    const auto again = post(common::servicepath::Run_Replay,
                            {{"User_Code", code}, {"Replay", common::EncodeBase64(game::EncodeReplay(copy))}});
    EXPECT_EQ(json::parse(again.body).value("Reason", ""), "replay_reused") << again.body;
    EXPECT_EQ(PgCluster::Scalar(db, "SELECT COUNT(*) FROM verified_replays"), "1");
    // The fresh ticket added a row, but its `used` is still NULL, so the count stays at 1.
    EXPECT_EQ(PgCluster::Scalar(db, "SELECT COUNT(used) FROM run_tickets"), "1") << "a refused replay uses no ticket";
    // The server stops before the folder goes, because its checker's work folder lies inside.
    srv.Stop();
    fs::remove_all(scratch);
}

}  // namespace
