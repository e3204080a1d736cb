// The client program itself: how it ends on a start time it cannot run at and on a broken packaged
// content file (a message naming the problem and a failure status, never an abort).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

#ifdef HERDHOP_CLIENT_EXE

// The packaged content of the build, shared by the tests here. A test that breaks a file copies
// this folder into its own directory first, so the original stays usable for the others.
const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";

struct Ended {
    // An abort (signal 6) reads as 134, so it can never pass for the refusal codes 1 and 2 the
    // tests expect.
    int status = -1;  // exit status; 128 + signal when killed
    std::string output;
};

// Each test gets a private directory holding the client's data folder, its captured output and any
// altered package. Run starts the real program there and waits for it, so a test can read the
// files it left as soon as Run returns.
class ClientProgram : public ::testing::Test {
protected:
    ClientProgram() {
        // The process id separates test processes running at once, and the test name separates
        // tests within one process.
        dir = std::filesystem::temp_directory_path() /
              ("herdhop-program-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~ClientProgram() override {
        std::error_code ec;
        // The error_code overload does not throw on a failed removal; an exception leaving the
        // destructor would end the whole test program.
        std::filesystem::remove_all(dir, ec);
    }

    // Runs the client headless with these arguments (single-quoted: no argument here holds a quote).
    Ended Run(const std::string& args, const std::filesystem::path& package = kPackage) const {
        const auto out = dir / "output.txt";
        // The arguments go in unquoted, so callers quote their own values. Standard error joins
        // the same file because 2>&1 follows the redirection. The data folder is the same for each
        // Run of a test, so a second run starts on what the first one left.
        const std::string command = "HERDHOP_PACKAGE='" + package.string() + "' '" + HERDHOP_CLIENT_EXE +
                                    "' --headless --data-dir '" + (dir / "data").string() + "' " + args + " > '" +
                                    out.string() + "' 2>&1 < /dev/null";
        const int raw = std::system(command.c_str());
        Ended e;
        // WEXITSTATUS has a meaning only after a normal exit, hence the check first.
        e.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        std::ifstream in(out);
        std::ostringstream s;
        s << in.rdbuf();
        e.output = s.str();
        return e;
    }

    std::filesystem::path dir;
};

TEST_F(ClientProgram, AStartTimeTheDeviceClockCannotHoldIsRefusedByName) {
    // The last date lies about thirteen minutes past the end of a signed 64-bit count of
    // nanoseconds since 1970, which is 2262-04-11 23:47:16 UTC.
    for (const char* when : {"9999-12-31 23:59:59", "0001-01-01 00:00:00", "2262-04-12 00:00:00"}) {
        const Ended e = Run(std::string("--frames 5 --now '") + when + "'");
        EXPECT_EQ(e.status, 2) << when << ": " << e.output;
        EXPECT_NE(e.output.find("--now: '" + std::string(when) + "' is outside the range the device clock can hold"),
                  std::string::npos)
            << e.output;
    }
}

// Nine hours on from 2261-12-31 23:00 is 2262-01-01 08:00, so the server crosses into the new year
// while the client is still in the old one.
TEST_F(ClientProgram, TheLatestStartTimeItCanHoldRunsWithTheEmbeddedServer) {
    // The client and the embedded server both work at the edge of the clock's range (the server's
    // clock follows the device's, 9 hours on).
    const Ended e = Run("--frames 240 --now '2261-12-31 23:00:00' --dump '" + (dir / "dump.json").string() + "'");
    EXPECT_EQ(e.status, 0) << e.output;
    std::ifstream in(dir / "dump.json");
    // With exceptions off, a missing or cut-off dump gives a discarded value, which the is_object
    // check turns into a plain test failure.
    const auto dump = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(dump.is_object());
    EXPECT_EQ(dump["game"]["loadingStep"], "END");
    EXPECT_GT(dump["user"]["User_Gold"].get<int>(), 0) << "the server answered the user data";
}

// The bot's last run reaches the embedded server before the program ends: the day's report lists
// every run the bot played.
TEST_F(ClientProgram, EveryBotRunIsStoredBeforeTheProgramEnds) {
    const Ended e = Run("--bot --runs 1 --theme 2 --decline-continue");
    ASSERT_EQ(e.status, 0) << e.output;
    sqlite3* db = nullptr;
    // Read-only without the create flag: a database the program never wrote fails here instead of
    // being created empty.
    ASSERT_EQ(sqlite3_open_v2((dir / "data" / "server.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // An aggregate without GROUP BY yields one row even from an empty table, so a lost run shows
    // as a count of 0 below and not as a failed step.
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*), MIN(theme) FROM runs", -1, &s, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), 1) << "the one run the bot played";
    EXPECT_EQ(sqlite3_column_int(s, 1), 2);
    // The statement goes first, since sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(s);
    sqlite3_close(db);
}

TEST_F(ClientProgram, ABrokenPackagedTuningFileStopsTheGameWithItsNameAndExit1) {
    const auto package = dir / "package";
    std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
    struct Broken {
        const char* what;
        std::string text;
        const char* message;
    };
    const Broken cases[] = {
        {"invalid UTF-8", "key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\xff\xfe\t0.9\twhy\n",
         "herdhop: broken content: Rider/Tuning.tsv:2: the line is not valid UTF-8 text"},
        {"not a number", "key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\thigh\twhy\n",
         "herdhop: broken content: Rider/Tuning.tsv:2: the value of PLAYER_JUMP_HEIGHT is neither a number"},
        {"no header", "", "herdhop: broken content: Rider/Tuning.tsv:0: the file has no header line"},
    };
    for (const Broken& b : cases) {
        {
            // The inner scope closes the stream, so the text is on disk before the client starts.
            // Truncation replaces the previous case's text, which lets one package copy serve all
            // cases.
            std::ofstream out(package / "Rider" / "Tuning.tsv", std::ios::binary | std::ios::trunc);
            out << b.text;
        }
        const Ended e = Run("--frames 240", package);
        EXPECT_EQ(e.status, 1) << b.what << ": " << e.output;
        EXPECT_NE(e.output.find(b.message), std::string::npos) << b.what << ": " << e.output;
    }
}

TEST_F(ClientProgram, ABrokenPackagedWorldFileStopsTheGameWithItsNameAndExit1) {
    const auto package = dir / "package";
    std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
    {
        std::ofstream out(package / "World" / "Theme_2.xml", std::ios::binary | std::ios::trunc);
        // The text stops inside an open tag, so it is not well-formed XML.
        out << "<Theme theme=\"2\"><Piece";
    }
    const Ended e = Run("--frames 240", package);
    EXPECT_EQ(e.status, 1) << e.output;
    EXPECT_NE(e.output.find("herdhop: broken content: World/Theme_2.xml"), std::string::npos) << e.output;
}

TEST_F(ClientProgram, BrokenPackagedTablesStopTheGameWithTheirNameAndExit1) {
    struct Broken {
        const char* file;       // in the package
        const char* embedded;   // the message with the embedded server (it reads the tables first)
        const char* external;   // the message with --server (the client's own reading)
    };
    // The terms table expects the same message both ways, while the other two stop the embedded
    // server's start before the client gives its own report.
    const Broken cases[] = {
        {"Data/ChaList", "herdhop: cannot start the embedded server: cannot load the game content",
         "herdhop: broken content: Data/ChaList: not a readable sheet"},
        {"XML/Tables", "herdhop: cannot start the embedded server: cannot load the game content",
         "herdhop: broken content: XML/Tables: "},
        {"L10n/terms.tsv", "herdhop: broken content: L10n/terms.tsv: not a readable terms table",
         "herdhop: broken content: L10n/terms.tsv: not a readable terms table"},
    };
    for (const Broken& b : cases) {
        const auto package = dir / "package";
        // A fresh copy per case keeps an earlier broken file from causing the failure. The removal
        // is also needed because a plain recursive copy fails on files that already exist.
        std::filesystem::remove_all(package);
        std::filesystem::copy(kPackage, package, std::filesystem::copy_options::recursive);
        {
            std::ofstream out(package / b.file, std::ios::binary | std::ios::trunc);
            // The explicit length keeps the zero byte and the one after it: 7 letters and 3 bytes
            // make 10, where a plain C string would end after 8.
            out << std::string("garbage\xff\x00\x01", 10);
        }
        const Ended embedded = Run("--frames 120", package);
        EXPECT_EQ(embedded.status, 1) << b.file << ": " << embedded.output;
        EXPECT_NE(embedded.output.find(b.embedded), std::string::npos) << b.file << ": " << embedded.output;
        // No server listens on port 9 (discard); the content is read before any request matters.
        const Ended external = Run("--frames 120 --server http://127.0.0.1:9/", package);
        EXPECT_EQ(external.status, 1) << b.file << ": " << external.output;
        EXPECT_NE(external.output.find(b.external), std::string::npos) << b.file << ": " << external.output;
    }
}

#else
// Keeps the suite visible as skipped in a build without the program. It can reuse the fixture's
// name because the two branches are never compiled together.
TEST(ClientProgram, NeedsTheClientProgram) { GTEST_SKIP() << "built without the herdhop program"; }
#endif

}  // namespace
