// herdhop-server: the game server as a program. Every option has an environment variable of the same
// meaning; a flag on the command line wins over the environment.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "server/EmbeddedServer.h"
#include "verify/ServerChecker.h"
#include "server/storage/postgres/Migrate.h"
#include "server/storage/postgres/PostgresStorage.h"
#include "server/analytics/Report.h"
#include "server/storage/Storage.h"

namespace {

// The exit codes of the program: 0 also ends a server stopped by SIGTERM or SIGINT, 1 stands for
// work that failed (a missing database file, a server that could not start, a listener that ended
// by itself), and 2 for arguments refused before the work began.
constexpr int kExitOk = 0;
constexpr int kExitStartup = 1;
constexpr int kExitUsage = 2;

// The packaged content beside the program, else the build tree's.
std::string DefaultContentDir(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The link gives the program's real path even when the shell found it through PATH, where
    // argv[0] is a bare name. If the link cannot be read, argv[0] is made absolute against the
    // working directory instead.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    const fs::path dir = exe.parent_path();
    // The first candidate that holds XML/Tables wins. For /opt/h/bin/herdhop-server these are
    // /opt/h/bin/package, /opt/h/package and /opt/h/share/herdhop/package, in that order. Errors
    // go to ec, so an unreadable folder counts as absent instead of throwing.
    for (const fs::path& p : {dir / "package", dir / ".." / "package", dir / ".." / "share" / "herdhop" / "package"})
        if (fs::exists(p / "XML" / "Tables", ec)) return fs::weakly_canonical(p, ec).string();
#ifdef HERDHOP_DEFAULT_PACKAGE_DIR
    // Returned without being looked at, as is the path below, so the result may name a folder that
    // does not exist.
    return HERDHOP_DEFAULT_PACKAGE_DIR;
#else
    return (dir / "package").string();
#endif
}

bool ParseListen(const std::string& text, std::string& host, int& port) {
    // The last colon is the divider, because an IPv6 host holds colons of its own.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return false;
    host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "0.0.0.0";
    const std::string p = text.substr(colon + 1);
    // The digits test and the limit of five characters come before stoi, which throws on text
    // without digits or a number too large for int. The largest value that gets through is 99999,
    // and the return line turns away what lies above 65535. Port 0 passes, as --listen offers it
    // for any free port.
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::stoi(p);
    return port >= 0 && port <= 65535;
}

// rfind with start 0 can match at the front alone, so this is a prefix test. It is case-sensitive,
// and whatever it does not recognise is treated by the callers as a SQLite file name.
bool IsPostgres(const std::string& db) { return db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0; }

// The database for messages: a PostgreSQL address loses its password.
std::string ShownDb(const std::string& db) { return IsPostgres(db) ? server::postgres::RedactAddress(db) : db; }

// Checks both addresses before any database is touched, then leaves the copying to
// MigrateSqliteToPostgres. Progress lines and errors go to standard error and the table of results
// to standard output, so the results can be piped on their own. Bad addresses return 2, and a
// missing source or a failed copy returns 1.
int Migrate(const std::string& from, const std::string& to) {
    // "sqlite:" is 7 characters long, so a size of 7 or less means that no path follows it. The
    // same 7 is cut off below: "sqlite:a.db" becomes "a.db".
    if (from.rfind("sqlite:", 0) != 0 || from.size() <= 7) {
        std::cerr << "herdhop-server migrate: --from wants sqlite:PATH\n";
        return kExitUsage;
    }
    if (!IsPostgres(to)) {
        std::cerr << "herdhop-server migrate: --to wants a postgresql:// address\n";
        return kExitUsage;
    }
    const std::string path = from.substr(7);
    // The source has to be there already: a mistyped path ends here rather than being handed on as
    // a database to copy.
    if (!std::filesystem::exists(path)) {
        std::cerr << "herdhop-server migrate: " << path << " does not exist\n";
        return kExitStartup;
    }
    try {
        const auto report = server::postgres::MigrateSqliteToPostgres(
            path, to, [](const std::string& line) { std::cerr << "herdhop-server migrate: " << line << "\n"; });
        // Reached when the copy returned without throwing. The sum is printed for tables that name
        // a column to add up; the others show their row count alone.
        for (const auto& t : report.tables) {
            std::cout << t.table << ": " << t.rows << " rows";
            if (!t.sumColumn.empty()) std::cout << ", sum of " << t.sumColumn << " " << t.sum;
            std::cout << ", verified\n";
        }
        // The target may carry a password, so it is printed through ShownDb.
        std::cout << "migrated sqlite:" << path << " to " << ShownDb(to) << "\n";
        return kExitOk;
    } catch (const std::exception& e) {
        std::cerr << "herdhop-server migrate: " << e.what() << "\n";
        return kExitStartup;
    }
}

// herdhop-server report: the daily figures of a database, as a table or CSV.
int RunReport(const std::string& db, const std::string& fromText, int days, const std::string& format) {
    using namespace std::chrono;
    common::DateTime from;
    if (fromText.empty()) {
        // The clock is moved to server time before it is cut down to a day, since the server's
        // midnight need not be UTC's. The parameter days hides the chrono type of that name, hence
        // the full std::chrono::days.
        const auto today = floor<std::chrono::days>(
            common::ServerClockFromUtc(common::DateTimeFromSystem(system_clock::now())));
        // Today counts as one of the days. With days = 7 on the 10th, from is the 4th and the end
        // passed to BuildReport is midnight of the 11th.
        from = today - std::chrono::days(days - 1);
    } else {
        // The midnight is added because the parser takes a date with a time; text that does not
        // parse is a usage error and opens no database.
        const auto parsed = common::ParseDateTime(fromText + " 00:00:00");
        if (!parsed) {
            std::cerr << "herdhop-server report: --from wants a date YYYY-MM-DD, got \"" << fromText << "\"\n";
            return kExitUsage;
        }
        from = *parsed;
    }
    std::error_code ec;
    // A report needs data that exists, so a missing SQLite file is refused before OpenStorage sees
    // the name. A PostgreSQL address has no file to look for and goes straight on.
    if (!IsPostgres(db) && !std::filesystem::exists(db, ec)) {
        std::cerr << "herdhop-server report: cannot open database " << db << ": no such file\n";
        return kExitStartup;
    }
    try {
        auto storage = server::OpenStorage(db, server::StorageOptions{});
        const auto rows = server::BuildReport(*storage, from, from + std::chrono::days(days));
        // The format is "csv" or "table" by the option's own check, so whatever is not "csv" can
        // be taken as the table.
        std::cout << (format == "csv" ? server::FormatReportCsv(rows) : server::FormatReportTable(rows));
    } catch (const std::exception& e) {
        std::cerr << "herdhop-server report: cannot read database " << ShownDb(db) << ": " << e.what() << "\n";
        return kExitStartup;
    }
    return kExitOk;
}

// The browser build beside the program ("web/"), else the build tree's web preset output, when
// it has been built; empty (no page served) otherwise.
std::string DefaultWebDir(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = fs::absolute(argv0, ec);
    // The folder beside the program comes first, so a packaged page wins over the build tree's. A
    // candidate counts when it holds index.html, and an empty folder is passed over.
    std::vector<fs::path> candidates{exe.parent_path() / "web"};
#ifdef HERDHOP_DEFAULT_WEB_DIR
    candidates.emplace_back(HERDHOP_DEFAULT_WEB_DIR);
#endif
    for (const fs::path& p : candidates)
        if (fs::is_regular_file(p / "index.html", ec)) return fs::weakly_canonical(p, ec).string();
    return {};
}

}  // namespace

// Declares the options, parses them, runs a subcommand if one was named, and otherwise fills a
// ServerConfig, starts the server and waits for a signal. The variables hold their defaults before
// the options are declared, because capture_default_str copies the value of that moment into the
// help text.
int main(int argc, char** argv) {
    CLI::App app{"herdhop-server: the Herd Hopper game server (HTTP; SQLite or PostgreSQL storage)"};
    std::string listen = "127.0.0.1:8080";
    std::string db = "herdhop-server.db";
    std::string content = DefaultContentDir(argv[0]);
    bool allowCheats = false;
    std::string sync = "full";
    std::string accessLog = "-";
    int threads = 0;
    int dbPool = 16;
    std::vector<std::string> trustedProxies;
    std::string migrateFrom, migrateTo;
    std::string web = DefaultWebDir(argv[0]);

    app.add_option("--listen", listen, "Address to answer on, HOST:PORT (port 0: any free port)")
        ->envname("HERDHOP_LISTEN")
        ->capture_default_str();
    app.add_option("--db", db,
                   "SQLite database file (created with its schema when missing), or a postgresql:// address")
        ->envname("HERDHOP_DB")
        ->capture_default_str();
    app.add_option("--content", content, "Folder of the packaged game content (XML/Tables, Data/)")
        ->envname("HERDHOP_CONTENT")
        ->capture_default_str();
    app.add_flag("--allow-cheats", allowCheats, "Grant gold on Gold_Cheat requests (off by default)")
        ->envname("HERDHOP_ALLOW_CHEATS");
    bool verifyAdViews = false;
    app.add_flag("--verify-ad-views", verifyAdViews,
                 "Honour Gold_Buff and ad-paid Quest_Get only with a watched ad of the account (ZB_Ads paths)")
        ->envname("HERDHOP_VERIFY_AD_VIEWS");
    bool verifyRuns = false;
    app.add_flag("--verify-runs", verifyRuns,
                 "Honour Game_End only with a replay of the run that the server has played again "
                 "(ZB_Replay/Run_Replay) and found to reach the same theme, distance and coins")
        ->envname("HERDHOP_VERIFY_RUNS");
    // hardware_concurrency may return 0 when the count is unknown, and half of one core is 0 as
    // well, so at least one worker is kept. Eight hardware threads give 4.
    unsigned verifyWorkers = std::max(1u, std::thread::hardware_concurrency() / 2);
    long ticketLifetime = 3600;
    app.add_option("--run-ticket-lifetime", ticketLifetime,
                   "Seconds within which a run ticket (ZB_Replay/Run_Start) must be used by its run's replay")
        ->envname("HERDHOP_RUN_TICKET_LIFETIME")
        ->check(CLI::Range(1L, 7L * 24 * 3600))
        ->capture_default_str();
    app.add_option("--verify-workers", verifyWorkers, "Threads that play replays again (default: half the cores)")
        ->envname("HERDHOP_VERIFY_WORKERS")
        ->check(CLI::Range(1u, 256u))
        ->capture_default_str();
    app.add_option("--sync", sync, "SQLite synchronous mode with WAL: full (default) or normal")
        ->envname("HERDHOP_SYNC")
        ->check(CLI::IsMember({"full", "normal"}))
        ->capture_default_str();
    app.add_option("--access-log", accessLog, "Access log file, or - for standard error")
        ->envname("HERDHOP_ACCESS_LOG")
        ->capture_default_str();
    app.add_option("--threads", threads, "HTTP worker threads (0: four times the hardware threads, at least 64)")
        ->envname("HERDHOP_THREADS")
        ->check(CLI::Range(0, 1024));
    app.add_option("--db-pool", dbPool, "PostgreSQL connections per server")
        ->envname("HERDHOP_DB_POOL")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();

    app.add_option("--trusted-proxy", trustedProxies,
                   "Address of a load balancer whose X-Forwarded-For names the client (repeatable); the limits "
                   "per address then count the client's address")
        ->envname("HERDHOP_TRUSTED_PROXIES")
        ->delimiter(',');

    // The options required here are required when migrate is named, so a plain server start does
    // not ask for them.
    auto* migrate = app.add_subcommand(
        "migrate", "Copy every account and run of a SQLite database into an empty PostgreSQL database, and verify it");
    migrate->add_option("--from", migrateFrom, "The source, sqlite:PATH")->required();
    migrate->add_option("--to", migrateTo, "The target, postgresql://USER@HOST:PORT/DB (must hold no accounts)")
        ->required();
    app.add_option("--web", web,
                   "Serve the browser build in DIR at / (default: the build's web/ when built; \"\" for none)")
        ->envname("HERDHOP_WEB")
        ->type_name("DIR")
        ->capture_default_str();

    std::vector<std::string> oidcIssuers, oidcAudiences;
    app.add_option("--oidc-issuer", oidcIssuers,
                   "OpenID provider whose ID tokens (Authorization: Bearer) prove a social sign-in; a social account "
                   "is then created, moved to or acted for only with a valid token for it (repeatable)")
        ->envname("HERDHOP_OIDC_ISSUER")
        ->delimiter(',')
        ->type_name("URL");
    app.add_option("--oidc-audience", oidcAudiences,
                   "The client id the ID tokens must be issued to, one per --oidc-issuer in the same order")
        ->envname("HERDHOP_OIDC_AUDIENCE")
        ->delimiter(',')
        ->type_name("ID");

    // The limits start from the defaults in Settings, so the help text and a server started
    // without these flags agree on one set of numbers.
    server::Settings defaults;
    bool noLimits = false;
    double addressRate = defaults.addressRequestsPerSecond;
    double accountRate = defaults.accountRequestsPerMinute;
    double newAccounts = defaults.newAccountsPerAddressPerHour;
    std::size_t maxConnections = defaults.maxConnections;
    app.add_option("--max-connections", maxConnections, "Open connections at most; beyond them 503 with Retry-After")
        ->envname("HERDHOP_MAX_CONNECTIONS")
        ->check(CLI::Range(1, 1000000))
        ->capture_default_str();
    app.add_option("--address-rate", addressRate, "Requests a second per client address (0: no limit); beyond: 429")
        ->envname("HERDHOP_ADDRESS_RATE")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--account-rate", accountRate, "Requests a minute per account (0: no limit); beyond: 429")
        ->envname("HERDHOP_ACCOUNT_RATE")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_option("--new-accounts-per-hour", newAccounts, "New accounts an hour per client address (0: no limit)")
        ->envname("HERDHOP_NEW_ACCOUNTS_PER_HOUR")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    app.add_flag("--no-limits", noLimits,
                 "Turn off the rate limits, the new-account cap and the run pace check (load tests only)")
        ->envname("HERDHOP_NO_LIMITS");

    auto* report = app.add_subcommand(
        "report", "Print per server day: active accounts, runs per theme, median and best distance, ad views and "
                  "completions by purpose, box purchases, sign-ups");
    // The report keeps its database in a variable apart from db, since the two options belong to
    // different commands, but both name HERDHOP_DB as their environment variable.
    std::string reportDb = "herdhop-server.db";
    std::string reportFrom;
    int reportDays = 7;
    std::string reportFormat = "table";
    report->add_option("--db", reportDb, "SQLite database file or PostgreSQL address")->envname("HERDHOP_DB")->capture_default_str();
    report->add_option("--from", reportFrom, "First server day, YYYY-MM-DD (default: the last --days days)");
    report->add_option("--days", reportDays, "Number of days")->check(CLI::Range(1, 3660))->capture_default_str();
    report->add_option("--format", reportFormat, "table or csv")
        ->check(CLI::IsMember({"table", "csv"}))
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first. Here exit prints the
        // help and gives the code for success.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit prints the message, and its own code is dropped in favour of 2, so every parse
        // error ends alike.
        app.exit(e);
        return kExitUsage;
    }

    // The subcommands leave before the server's settings are examined, so a bad --listen does not
    // stop them. If both are named, migrate runs and report does not.
    if (*migrate) return Migrate(migrateFrom, migrateTo);
    if (*report) return RunReport(reportDb, reportFrom, reportDays, reportFormat);

    // Issuers and audiences are matched by position, so unequal lists cannot be paired: two
    // issuers with one audience end here.
    if (oidcIssuers.size() != oidcAudiences.size()) {
        std::cerr << "herdhop-server: --oidc-issuer and --oidc-audience go together, one audience per issuer\n";
        return kExitUsage;
    }
    server::ServerConfig config;
    for (std::size_t i = 0; i < oidcIssuers.size(); ++i) {
        if (const auto why = server::ProviderUrlProblem(oidcIssuers[i])) {
            std::cerr << "herdhop-server: --oidc-issuer " << oidcIssuers[i] << ": " << *why << "\n";
            return kExitUsage;
        }
        // The first pair fills the two single fields and the later ones go to the list of further
        // providers, so three issuers leave two entries there.
        if (i == 0) {
            config.settings.oidcIssuer = oidcIssuers[i];
            config.settings.oidcAudience = oidcAudiences[i];
        } else {
            config.settings.oidcMoreProviders.push_back({oidcIssuers[i], oidcAudiences[i]});
        }
    }
    // Kept for the line printed at the start, which names the first issuer however many there are.
    const std::string oidcIssuer = oidcIssuers.empty() ? std::string() : oidcIssuers.front();
    if (!ParseListen(listen, config.host, config.port)) {
        std::cerr << "herdhop-server: --listen wants HOST:PORT, got \"" << listen << "\"\n";
        return kExitUsage;
    }
    config.db = db;
    config.contentDir = content;
    config.settings.allowCheats = allowCheats;
    config.settings.verifyAdViews = verifyAdViews;
    config.settings.verifyRuns = verifyRuns;
    config.settings.runTicketLifetime = std::chrono::seconds(ticketLifetime);
    // Without --verify-runs the checker is not built and --verify-workers has no effect.
    if (verifyRuns) {
        // The replays are played with the same packaged content the rules are read from.
        verify::VerifierOptions vo;
        vo.packageDir = content;
        vo.workers = verifyWorkers;
        try {
            config.replayChecker = std::make_shared<verify::ServerChecker>(vo);
        } catch (const std::exception& e) {
            std::cerr << "herdhop-server: cannot start the run verifier: " << e.what() << "\n";
            return kExitStartup;
        }
    }
    config.settings.syncFull = sync == "full";
    config.settings.httpThreads = threads;
    config.settings.dbPoolSize = dbPool;
    config.settings.trustedProxies = trustedProxies;
    config.webDir = web;
    config.settings.maxConnections = maxConnections;
    // --no-limits wins over rates given on the command line, since 0 means no limit for all three.
    // It leaves --max-connections in force.
    config.settings.addressRequestsPerSecond = noLimits ? 0 : addressRate;
    config.settings.accountRequestsPerMinute = noLimits ? 0 : accountRate;
    config.settings.newAccountsPerAddressPerHour = noLimits ? 0 : newAccounts;
    config.settings.checkRunPace = !noLimits;

    std::FILE* logFile = stderr;
    if (accessLog != "-") {
        // Append mode keeps the lines of earlier runs.
        logFile = std::fopen(accessLog.c_str(), "a");
        if (!logFile) {
            std::cerr << "herdhop-server: cannot open the access log " << accessLog << ": " << std::strerror(errno)
                      << "\n";
            return kExitStartup;
        }
    }
    // One mutex serves both logs, because the access log may be standard error too and lines from
    // different threads would mix. It is shared by pointer so that it lives as long as either
    // callback, which are handed over to the server.
    auto logMutex = std::make_shared<std::mutex>();
    config.accessLog = [logFile, logMutex](std::string_view line) {
        std::lock_guard lock(*logMutex);
        // A string_view need not end in a zero byte, so the length is passed along. The flush
        // after each line lets someone following the file see a request at once.
        std::fwrite(line.data(), 1, line.size(), logFile);
        std::fputc('\n', logFile);
        std::fflush(logFile);
    };
    config.errorLog = [logMutex](std::string_view line) {
        std::lock_guard lock(*logMutex);
        std::fprintf(stderr, "herdhop-server: %.*s\n", static_cast<int>(line.size()), line.data());
    };

    // SIGTERM and SIGINT are taken by this thread alone (blocked before any other thread starts).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // sigtimedwait in the loop below needs these signals blocked. A new thread inherits the mask
    // of the thread that creates it, so this call must stay ahead of srv.Start.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Every open connection takes a descriptor: take all the system allows this process.
    if (rlimit rl{}; getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
        // Raising the soft limit up to the hard one needs no privilege. The result is not checked:
        // if it fails, the server runs with the limit it had.
        rl.rlim_cur = rl.rlim_max;
        setrlimit(RLIMIT_NOFILE, &rl);
    }

    server::EmbeddedServer srv;
    try {
        // The host is copied first because config is moved into Start and must not be read
        // afterwards.
        const std::string host = config.host;
        // Start returns the port in use, which is what the message needs when port 0 was asked
        // for.
        const int port = srv.Start(std::move(config));
        std::fprintf(stderr, "herdhop-server: listening on %s:%d (database %s, content %s%s%s%s%s%s%s)\n",
                     host.c_str(), port, ShownDb(db).c_str(), content.c_str(), allowCheats ? ", cheats allowed" : "",
                     verifyRuns ? ", runs verified" : "", web.empty() ? "" : ", the game's page from ", web.c_str(),
                     oidcIssuer.empty() ? "" : ", sign-ins checked against ", oidcIssuer.c_str());
    } catch (const server::StartupError& e) {
        std::cerr << "herdhop-server: " << e.what() << "\n";
        return kExitStartup;
    }

    // Stays 0 unless a signal ends the loop; the last message and the exit code both depend on it.
    int signal = 0;
    while (srv.Running()) {
        // Waits at most 200 ms (200,000,000 ns) at a time. On a timeout sigtimedwait returns -1
        // and the loop asks Running again, so a listener that ended by itself is noticed within
        // about that time.
        timespec wait{0, 200 * 1000 * 1000};
        const int s = sigtimedwait(&stopSignals, nullptr, &wait);
        if (s > 0) {
            signal = s;
            break;
        }
    }
    std::fprintf(stderr, "herdhop-server: %s, stopping\n", signal ? strsignal(signal) : "listener ended");
    // Stop comes before fclose, because the access log callback writes through the bare FILE
    // pointer and a late request would otherwise write to a closed file.
    srv.Stop();
    if (logFile != stderr) std::fclose(logFile);
    // A requested stop is a success; a listener that ended without a signal is reported as 1, so a
    // supervisor can tell the two apart.
    return signal ? kExitOk : kExitStartup;
}
