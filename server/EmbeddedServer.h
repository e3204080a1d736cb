// The game server as a library: the HTTP listener, its rules and its storage, run on threads of their
// own. The standalone herdhop-server and the client's embedded default both start it this way.
//
//   server::EmbeddedServer srv;
//   int port = srv.Start(dataDir + "/server.db", packageDir);   // 127.0.0.1, any free port
//   ... talk to srv.BaseUrl() ("http://127.0.0.1:<port>/") ...
//   srv.Stop();                                                // also done by the destructor
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/Tables.h"
#include "server/Settings.h"
#include "server/rules/GameService.h"

namespace server {

// The server could not start: the content is missing or broken, the database cannot be opened or
// written, the address cannot be listened on. what() says which, with the path or address.
class StartupError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using LogSink = std::function<void(std::string_view line)>;

struct ServerConfig {
    std::string db;                 // SQLite file path (created when missing)
    std::string contentDir;         // the packaged content (XML/Tables, Data/)
    // Tables given directly instead of read from contentDir (tests, tools).
    std::optional<common::GameTables> tables;
    std::string host = "127.0.0.1";
    int port = 0;                   // 0: any free port
    Settings settings;
    LogSink accessLog;              // one line per request; empty: no access log
    LogSink errorLog;               // failures inside requests; empty: dropped
    Clock clock;                    // empty: the system clock
    std::string webDir;             // the browser build to serve at "/" (see WebFiles); empty: none
    // Plays posted replays again (needed when settings.verifyRuns is on); none: replays are refused.
    std::shared_ptr<ReplayChecker> replayChecker;
};

class EmbeddedServer {
public:
    EmbeddedServer();
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Loads the content, opens the database, binds the address and starts answering on a thread of
    // its own. Returns the bound port once requests are accepted. Throws StartupError.
    int Start(const std::string& dbPath, const std::string& contentDir, const std::string& host = "127.0.0.1",
              int port = 0);
    int Start(ServerConfig config);

    // Stops accepting, lets the requests in progress finish, and joins the threads. Safe to call twice.
    void Stop();

    bool Running() const;
    int Port() const;
    const std::string& Host() const;
    // "http://<host>:<port>/": the base address the protocol client appends command paths to.
    std::string BaseUrl() const;

    // The rules, for tests that move the clock.
    GameService& Service();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace server
