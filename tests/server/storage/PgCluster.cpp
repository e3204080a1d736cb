/*
 * Runs a throwaway PostgreSQL server for the tests and hands out databases on it. The first use of
 * the shared instance finds the binaries, chooses an unprivileged user if needed, creates a
 * cluster in a temporary folder and starts it. A step that fails leaves its reason in why_ and
 * port_ at 0; port_ is set only once a start has succeeded. The server is controlled through shell
 * commands, while SQL goes over a new libpq connection per call. The destructor stops the server
 * and then removes its folder.
 */
#include "tests/server/storage/PgCluster.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

namespace servertest {
namespace fs = std::filesystem;

namespace {

// The newest installed server binaries: HERDHOP_PG_BINDIR, else /usr/lib/postgresql/<version>/bin.
std::string FindBinaries() {
    // A value set here is used as it is, without looking for the programs in it.
    if (const char* env = std::getenv("HERDHOP_PG_BINDIR"); env && *env) return env;
    std::vector<std::pair<int, std::string>> found;
    std::error_code ec;
    // With the error code a missing folder gives an empty loop instead of an exception, and so an
    // empty result.
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const auto bin = e.path() / "bin";
        if (fs::exists(bin / "initdb", ec) && fs::exists(bin / "pg_ctl", ec))
            found.emplace_back(std::atoi(e.path().filename().c_str()), bin.string());
    }
    if (found.empty()) return {};
    // Sorts by the version as a number, so 10 comes after 9; as text it would come before.
    std::sort(found.begin(), found.end());
    return found.back().second;
}

// Binds to port 0 on the loopback address, which lets the system choose a free port, and reads
// back its number. The port is free again on return, so another process may take it before the
// server does. Returns 0 on failure.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

std::string Tail(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string s = ss.str();
    return s.size() > 600 ? s.substr(s.size() - 600) : s;
}

}  // namespace

PgCluster& PgCluster::Shared() {
    // Built at the first call, once even with several threads, and destroyed at the end of the
    // program, which stops the server.
    static PgCluster cluster;
    return cluster;
}

PgCluster::PgCluster() {
    bin_ = FindBinaries();
    if (bin_.empty()) {
        why_ = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; scripts/deps.sh installs it)";
        return;
    }
    // PostgreSQL refuses to run as root, so the commands then run as the first of these users that
    // exists. An empty user_ means they run as the current user.
    if (geteuid() == 0) {
        for (const char* name : {"postgres", "nobody"})
            if (getpwnam(name)) {
                user_ = name;
                break;
            }
        if (user_.empty()) {
            why_ = "running as root and no unprivileged user (postgres, nobody) to run PostgreSQL as";
            return;
        }
    }
    std::random_device rd;
    for (;;) {
        dir_ = (fs::temp_directory_path() / ("herdhop-pg-" + std::to_string(rd()))).string();
        // False means that the name is already taken, and the loop draws another number.
        if (fs::create_directory(dir_)) break;
    }
    if (!user_.empty()) {
        const passwd* pw = getpwnam(user_.c_str());
        // initdb and the server run as user_ and must be able to write their data and logs here.
        if (chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
            why_ = "cannot hand the cluster folder to " + user_;
            return;
        }
    }
    // Trust authentication lets the addresses from CreateDatabase work without a password.
    if (auto err = Shell("'" + bin_ + "/initdb' -D '" + dir_ + "/data' -U herdhop -A trust -E UTF8 --locale=C "
                         "--no-sync --no-instructions > '" + dir_ + "/initdb.log' 2>&1");
        !err.empty()) {
        why_ = "initdb failed: " + Tail(dir_ + "/initdb.log");
        return;
    }
    // Each attempt asks for a new port, in case the last one was taken before the server could
    // bind it.
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
        wantedPort_ = FreePort();
        Start();
    }
    if (port_ == 0) why_ = "the cluster did not start: " + Tail(dir_ + "/server.log");
}

PgCluster::~PgCluster() {
    if (port_ != 0) Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string PgCluster::Shell(const std::string& command) const {
    // For another user the command is put between double quotes, so it must contain none itself;
    // that is why the callers quote their paths with single quotes. An empty result means success.
    const std::string full = user_.empty() ? command : "runuser -u " + user_ + " -- sh -c \"" + command + "\"";
    const int rc = std::system(full.c_str());
    return rc == 0 ? std::string() : "exit status " + std::to_string(rc);
}

bool PgCluster::Start() {
    // Durability is not what these tests measure: fsync off keeps them fast.
    const std::string opts = "-p " + std::to_string(wantedPort_) + " -k " + dir_ +
                             " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off "
                             "-c full_page_writes=off -c max_connections=200";
    if (Shell("'" + bin_ + "/pg_ctl' -D '" + dir_ + "/data' -l '" + dir_ + "/server.log' -w -t 30 -o '" + opts +
              "' start > /dev/null 2>&1")
            .empty()) {
        port_ = wantedPort_;
        return true;
    }
    return false;
}

bool PgCluster::Stop() {
    // Fast mode ends open sessions instead of waiting for them. port_ keeps its value, and Start
    // uses wantedPort_ again, so addresses handed out earlier hold after Restart.
    const bool ok = Shell("'" + bin_ + "/pg_ctl' -D '" + dir_ + "/data' -m fast -w -t 30 stop > /dev/null 2>&1").empty();
    return ok;
}

bool PgCluster::Restart() { return Stop() && Start(); }

std::string PgCluster::CreateDatabase() {
    static std::mutex m;
    std::lock_guard lock(m);
    // The third database of process 4321 is t4321_3. The lock keeps two threads from getting the
    // same number.
    const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++next_);
    const std::string base = "postgresql://herdhop@127.0.0.1:" + std::to_string(port_) + "/";
    // A new database has to be created from a connection to an existing one, here "postgres".
    // Failure gives an empty address.
    if (auto err = Exec(base + "postgres", "CREATE DATABASE " + name); !err.empty()) return {};
    return base + name;
}

std::string PgCluster::Exec(const std::string& address, const std::string& sql) {
    PGconn* c = PQconnectdb(address.c_str());
    std::string err;
    if (PQstatus(c) != CONNECTION_OK) {
        err = PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        const auto st = PQresultStatus(r);
        // The message belongs to the result, so it is copied before PQclear.
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) err = PQresultErrorMessage(r);
        PQclear(r);
    }
    // Needed after a failed connection too, as libpq still hands out an object to free.
    PQfinish(c);
    return err;
}

// Gives "?" if the connection or query fails or there is no row, and "NULL" for an SQL null.
std::string PgCluster::Scalar(const std::string& address, const std::string& sql) {
    PGconn* c = PQconnectdb(address.c_str());
    std::string out = "?";
    if (PQstatus(c) == CONNECTION_OK) {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = PQgetisnull(r, 0, 0) ? "NULL" : PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    PQfinish(c);
    return out;
}

}  // namespace servertest
