// Starting and stopping: the library's start-up errors, content from a package folder, and the
// herdhop-server program (flags, environment, exit codes, SIGTERM).
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/server/Program.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

// A port that something listens on for the life of the object.
class BusyPort {
public:
    BusyPort() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so test runs side by side do not collide.
        // getsockname then fills a with the port chosen, in network byte order.
        a.sin_port = 0;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 1);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~BusyPort() { close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// An empty result means the server started. An exception other than StartupError passes through
// and fails the test. The server is local, so one that does start ends with this call.
std::string StartError(server::ServerConfig c) {
    server::EmbeddedServer s;
    try {
        s.Start(std::move(c));
    } catch (const server::StartupError& e) {
        return e.what();
    }
    return "";
}

TEST(Startup, ClearErrorsForContentDatabaseAndAddress) {
    TempDir dir;
    // The cases below copy base and spoil one setting, so the message can be traced to that
    // setting.
    server::ServerConfig base;
    base.db = (dir.path() / "ok.db").string();
    base.tables = FixtureTables();

    auto c = base;
    // base carries ready-made tables. They are dropped so that the content has to come from
    // contentDir, which does not exist.
    c.tables.reset();
    c.contentDir = (dir.path() / "no-content").string();
    auto e = StartError(c);
    EXPECT_NE(e.find("content"), std::string::npos) << e;
    EXPECT_NE(e.find("no-content"), std::string::npos) << e;

    c = base;
    // SQLite creates a missing file but not a missing folder, so this path cannot be opened.
    c.db = (dir.path() / "missing-dir" / "x.db").string();
    e = StartError(c);
    EXPECT_NE(e.find("missing-dir"), std::string::npos) << e;

    // A file that is not a database is named as such, with the documented start.
    const auto notDb = dir.path() / "notes.db";
    std::ofstream(notDb) << "these are notes, not a database; they are long enough to fill a header page of SQLite.\n"
                         << std::string(200, 'x');
    c = base;
    c.db = notDb.string();
    e = StartError(c);
    // rfind with position 0 looks at the start alone, so a result of 0 means the message begins
    // with this text.
    EXPECT_EQ(e.rfind("cannot open database " + notDb.string() + ": ", 0), 0u) << e;
    EXPECT_NE(e.find("not a database"), std::string::npos) << e;

    BusyPort busy;
    c = base;
    c.port = busy.port();
    e = StartError(c);
    EXPECT_NE(e.find("already in use"), std::string::npos) << e;
    EXPECT_NE(e.find(std::to_string(busy.port())), std::string::npos) << e;

    c = base;
    // Names under .invalid are reserved and never resolve, so this fails the same way with or
    // without a network.
    c.host = "no-such-host.invalid";
    e = StartError(c);
    EXPECT_NE(e.find("cannot listen"), std::string::npos) << e;
}

TEST(Startup, ServesContentFromAPackageFolderAndKeepsDataAcrossRestarts) {
    TempDir dir;
    WritePackage(dir.path() / "package", FixtureTables());
    // Both rounds use this one database: the first makes the account and takes the bonus, the
    // second must find them again.
    const std::string db = (dir.path() / "srv.db").string();
    std::string id;
    for (int round = 0; round < 2; ++round) {
        server::EmbeddedServer s;
        const int port = s.Start(db, (dir.path() / "package").string());
        EXPECT_GT(port, 0);
        EXPECT_EQ(s.BaseUrl(), "http://127.0.0.1:" + std::to_string(port) + "/");
        httplib::Client cl("127.0.0.1", port);
        auto r = cl.Post("/datas/zb_userdata.aspx", "User_Code=keeper&Auth_Type=0", "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        const auto u = ParseUserData(r->body);
        if (round == 0) {
            id = u.id;
            auto g = cl.Post("/ZB_User/L_Bonus", "User_Code=keeper", "application/x-www-form-urlencoded");
            ASSERT_TRUE(g);
        } else {
            EXPECT_EQ(u.id, id);
            // The 300 gold of a new account plus the 80 from L_Bonus in round 0.
            EXPECT_EQ(u.gold, 380);
        }
        s.Stop();
        s.Stop();  // twice is fine
        EXPECT_FALSE(s.Running());
    }
}

TEST(Startup, ServesTheGamesPackagedContent) {
    // The package has to be in the build folder before this test runs. It is read twice: by the
    // server, and here into tables, against which the ids in the replies are checked.
    const std::string package = std::string(HERDHOP_BINARY_DIR) + "/package";
    const auto tables = common::LoadGameTables(package);
    TempDir dir;
    server::EmbeddedServer s;
    const int port = s.Start((dir.path() / "real.db").string(), package);
    httplib::Client cl("127.0.0.1", port);
    auto r = cl.Post("/datas/zb_userdata.aspx", "User_Code=real&Auth_Type=0", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    const auto u = ParseUserData(r->body);
    for (const auto& q : u.quests) EXPECT_NE(tables.FindQuest(q.at("Id").get<int>()), nullptr) << q.dump();
    ASSERT_EQ(u.characters.size(), 1u);
    EXPECT_NE(tables.FindCharacter(u.characters[0]), nullptr);
    r = cl.Post("/ZB_User/Box_Opens", "User_Code=real", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    const auto box = nlohmann::json::parse(r->body);
    // A box holds either a character or an effect and the test does not choose which, so both
    // answers are accepted and the id is looked up in the tables.
    if (box.contains("New_Char")) {
        const auto* c = tables.FindCharacter(box["New_Char"].get<int>());
        ASSERT_NE(c, nullptr);
        EXPECT_GE(c->theme, 1);
    } else {
        EXPECT_GE(box.at("New_Effect").get<int>(), 0);
        EXPECT_NE(tables.FindEffect(box.at("New_Effect").get<int>()), nullptr);
    }
}

#ifdef HERDHOP_SERVER_EXE

// d is declared before p and so outlives it: the program writes its output into that folder until
// Wait has collected it.
Run RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    TempDir d;
    Program p(args, env, d.path() / "out.txt");
    return p.Wait();
}

TEST(ServerProgram, HelpAndBadFlags) {
    auto r = RunProgram({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opt : {"--listen", "--db", "--content", "--allow-cheats", "HERDHOP_DB"})
        EXPECT_NE(r.output.find(opt), std::string::npos) << opt << " in " << r.output;
    r = RunProgram({"--no-such-flag"});
    // A wrong command line ends with status 2 and a failed start-up with 1, so a calling script
    // can tell them apart.
    EXPECT_EQ(r.status, 2) << r.output;
    r = RunProgram({"--listen", "nonsense"});
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("HOST:PORT"), std::string::npos) << r.output;
}

TEST(ServerProgram, TheSignInCheckWantsAnIssuerAndAnAudience) {
    // The first two give one half of the pair. The third uses plain http with a host that is not
    // loopback, and the fourth has no scheme. The output must contain the words that point to the
    // cause.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--oidc-issuer", "https://id.example.test"}, "go together"},
        {{"--oidc-audience", "herdhop"}, "go together"},
        {{"--oidc-issuer", "http://id.example.test", "--oidc-audience", "herdhop"}, "loopback"},
        {{"--oidc-issuer", "id.example.test", "--oidc-audience", "herdhop"}, "https://"},
    };
    for (const auto& c : cases) {
        const auto r = RunProgram(c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    const auto help = RunProgram({"--help"});
    EXPECT_NE(help.output.find("HERDHOP_OIDC_ISSUER"), std::string::npos);
}

TEST(ServerProgram, StartUpErrorsExitNonZeroWithTheCause) {
    TempDir dir;
    // Valid content, so the port and database cases below fail for their own cause and not for
    // want of tables.
    WritePackage(dir.path() / "package", FixtureTables());
    const std::string content = (dir.path() / "package").string();
    BusyPort busy;
    auto r = RunProgram({"--listen", "127.0.0.1:" + std::to_string(busy.port()), "--db",
                         (dir.path() / "a.db").string(), "--content", content});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("already in use"), std::string::npos) << r.output;
    r = RunProgram({"--listen", "127.0.0.1:0", "--db", (dir.path() / "nope" / "a.db").string(), "--content", content});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot open database"), std::string::npos) << r.output;
    // A full page of text without SQLite's header. An empty file would not do, since SQLite takes
    // it as a new database.
    std::ofstream(dir.path() / "text.db") << std::string(4096, 't');
    r = RunProgram({"--listen", "127.0.0.1:0", "--db", (dir.path() / "text.db").string(), "--content", content});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("herdhop-server: cannot open database " + (dir.path() / "text.db").string() +
                            ": file is not a database"),
              std::string::npos)
        << r.output;
    // Without a --content flag the environment variable decides, and the folder it names was never
    // made.
    r = RunProgram({"--listen", "127.0.0.1:0", "--db", (dir.path() / "a.db").string()},
                   {"HERDHOP_CONTENT=" + (dir.path() / "empty").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("content"), std::string::npos) << r.output;
}

TEST(ServerProgram, AnswersFromTheEnvironmentAndStopsOnSigterm) {
    TempDir dir;
    WritePackage(dir.path() / "package", FixtureTables());
    // No arguments, so the settings come from the environment alone. Port 0 leaves the choice to
    // the system, which is why the test has to ask ListeningPort() before it can connect.
    Program p({}, {"HERDHOP_LISTEN=127.0.0.1:0", "HERDHOP_DB=" + (dir.path() / "env.db").string(),
                   "HERDHOP_CONTENT=" + (dir.path() / "package").string(), "HERDHOP_ALLOW_CHEATS=1"},
              dir.path() / "out.txt");
    const int port = p.ListeningPort();
    ASSERT_GT(port, 0) << ReadFile(dir.path() / "out.txt");
    httplib::Client cl("127.0.0.1", port);
    auto r = cl.Post("/datas/zb_userdata.aspx", "User_Code=env-user&Auth_Type=0", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    r = cl.Post("/ZB_User/Gold_Up", "User_Code=env-user", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    // The 300 gold of a new account plus 10000 from Gold_Up.
    EXPECT_NE(r->body.find("10300"), std::string::npos) << r->body;
    p.Signal(SIGTERM);
    const auto run = p.Wait();
    // Status 0 means the program took the signal and ended by itself; left to its default action,
    // SIGTERM would kill the process.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("stopping"), std::string::npos) << run.output;
    // One access-log line per request on standard error, without the identity.
    EXPECT_NE(run.output.find("POST /ZB_User/Gold_Up 200"), std::string::npos) << run.output;
    // Both requests carried env-user, so it must not appear in either log line or anywhere else in
    // the output.
    EXPECT_EQ(run.output.find("env-user"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "env.db"));
}

#endif

}  // namespace
}  // namespace servertest
