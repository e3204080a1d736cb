/*
 * Runs the game service behind HTTP inside the calling program. Start builds the parts in order of
 * dependence, from catalogue and storage through the service to the listening server, and Stop
 * releases them the other way round. For a request, Route decides from the header alone and may
 * answer at once; otherwise Handle serves a file, a status page or a command, whose form goes to
 * the GameService. Handlers ties both to the HTTP server and sends each finished request to the
 * metrics and the access log. All of them share the state in Impl, which must outlive the HTTP
 * server.
 */
#include "server/EmbeddedServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "common/ServiceProtocol.h"
#include "server/Catalogue.h"
#include "server/HttpServer.h"
#include "server/Metrics.h"
#include "server/RateLimiter.h"
#include "server/WebFiles.h"
#include "server/storage/Storage.h"

namespace server {
namespace {

using nlohmann::json;

std::string UtcStamp() {
    const auto now = std::chrono::system_clock::now();
    // Rounding down keeps the milliseconds within 0 to 999.
    const auto secs = std::chrono::floor<std::chrono::seconds>(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - secs).count();
    std::string s = common::FormatDateTime(common::DateTimeFromSystem(now));
    // Overwrites the separator after a ten-character date, so the formatted text must be longer
    // than that. With 7 ms the stamp ends in ".007Z".
    s[10] = 'T';
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03dZ", static_cast<int>(ms));
    return s + buf;
}

std::string ErrorBody(std::string_view error, const std::string& message) {
    return json{{"Error", error}, {common::reply::Message, message}}.dump();
}

// The field and message may carry bytes from the request. By default dump throws on invalid UTF-8;
// the replace handler substitutes such bytes, so the error reply can still be built.
std::string BadRequestBody(std::string_view field, const std::string& message) {
    return json{{common::reply::Rejected, common::kBadRequestMarker},
                {common::reply::Reason, "bad_request"},
                {"Field", field},
                {common::reply::Message, message}}
        .dump(-1, ' ', false, json::error_handler_t::replace);
}

HttpResponse JsonResponse(int status, std::string body, std::string outcome) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.outcome = std::move(outcome);
    return r;
}

// The media type must be exactly the form's (any case), parameters such as a charset aside. A bare
// body without a type is read as a form.
bool IsFormContentType(std::string_view type) {
    if (type.empty()) return true;
    const auto semi = type.find(';');
    // Without a semicolon semi is npos, and substr keeps the whole value.
    std::string_view media = type.substr(0, semi);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
    while (!media.empty() && (media.front() == ' ' || media.front() == '\t')) media.remove_prefix(1);
    constexpr std::string_view kForm = "application/x-www-form-urlencoded";
    // Equal length is needed before the loop indexes kForm, and it rules out a type that merely
    // begins like the form's.
    if (media.size() != kForm.size()) return false;
    for (std::size_t i = 0; i < media.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(media[i])) != kForm[i]) return false;
    return true;
}

std::string FormatAccess(const HttpAccess& a) {
    char ms[32];
    // The duration counts microseconds: 1234 is printed as "1.23ms".
    std::snprintf(ms, sizeof ms, "%.2fms", static_cast<double>(a.duration.count()) / 1000.0);
    // A request refused with 413 after 300 received bytes gets ":300B_read" added to its outcome.
    // Status 0 is written as "-" further down.
    std::string outcome = EscapeForLog(a.outcome, 120);
    // What arrived of a request that did not arrive whole (or was refused from its header alone).
    if (a.status == 0 || a.status == 408 || a.status == 413 || a.status == 431 ||
        outcome.rfind("bad_request:framing", 0) == 0)
        outcome += ":" + std::to_string(a.receivedBytes) + "B_read";
    // Never the form, the query or the user's identity: only what and how it went.
    return UtcStamp() + " " + EscapeForLog(a.remoteAddress, 64) + " " + EscapeForLog(a.method, 16) + " " +
           EscapeForLog(a.path, 80) + " " + (a.status ? std::to_string(a.status) : std::string("-")) + " " +
           std::to_string(a.bodyBytes) + "B " + ms + " " + outcome;
}


// A command of the game protocol or one of the service paths beside it.
const common::Command* FindAnyCommand(std::string_view path) {
    // The game protocol is asked first, so it wins if both know a path.
    if (const auto* c = common::FindCommandByPath(path)) return c;
    return common::FindServiceCommandByPath(path);
}

}  // namespace

// Holds everything a running server owns. The service is built on the storage and the catalogue,
// and the HTTP handlers call the service, so the HTTP server has to go first and the service
// before the two it uses.
struct EmbeddedServer::Impl {
    ServerConfig config;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<GameService> service;
    std::unique_ptr<HttpServer> http;
    std::unique_ptr<RateLimiter> addressRequests;
    Metrics metrics;
    std::unique_ptr<WebFiles> web;  // the browser build, when served
    int port = 0;

    HttpOptions Options() const;
    HttpHandlers Handlers();
    HttpRoute Route(const HttpRequest& req);
    std::string ClientAddress(const HttpRequest& req) const;
    HttpResponse Handle(const HttpRequest& req);
    void Log(const LogSink& sink, const std::string& line) {
        if (sink) sink(line);
    }
};

HttpOptions EmbeddedServer::Impl::Options() const {
    const Settings& st = config.settings;
    // hardware_concurrency may return 0 when the count is unknown. With 8 threads the defaults are
    // 64 workers and 2 I/O threads; with 32 they are 128 and 4.
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    HttpOptions o;
    // A handler thread mostly waits for its write to reach the disk, and only requests that hold one
    // can share the flush being prepared: many threads make large commit batches.
    o.workerThreads = st.httpThreads > 0 ? st.httpThreads : static_cast<int>(std::max(64u, 4 * hw));
    // The clamp matters at both ends: 2 hardware threads would give 0, and 64 would give 16.
    o.ioThreads = st.ioThreads > 0 ? st.ioThreads : static_cast<int>(std::clamp(hw / 4, 1u, 4u));
    o.maxConnections = st.maxConnections;
    o.maxHeaderBytes = st.maxHeaderBytes;
    o.maxBodyBytes = st.maxBodyBytes;
    o.requestTimeout = st.requestTimeout;
    o.keepAliveTimeout = st.keepAliveTimeout;
    // Writing has no setting of its own and shares the request timeout.
    o.writeTimeout = st.requestTimeout;
    o.keepAliveMaxRequests = st.keepAliveMaxRequests;
    return o;
}

// The client's address: the peer's, or behind a trusted balancer the last address it forwarded (the
// entries before it were sent by the client and prove nothing).
std::string EmbeddedServer::Impl::ClientAddress(const HttpRequest& req) const {
    const auto& trusted = config.settings.trustedProxies;
    // A proxy counts as trusted only if its address matches an entry of the list as exact text.
    if (req.forwardedFor.empty() || std::find(trusted.begin(), trusted.end(), req.remoteAddress) == trusted.end())
        return req.remoteAddress;
    std::string_view last(req.forwardedFor);
    // From "a, b" this leaves " b", which is trimmed to "b". A list ending in a comma leaves
    // nothing, and the peer's address is used.
    if (const auto comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    // An entry longer than 64 characters is dropped in favour of the peer's address, which bounds
    // the key given to the rate limiter.
    if (last.empty() || last.size() > 64) return req.remoteAddress;
    return std::string(last);
}

// Method and path are settled from the header, before the body is read.
HttpRoute EmbeddedServer::Impl::Route(const HttpRequest& req) {
    // A route returned without an answer lets the request go on to Handle.
    HttpRoute route;
    // The browser build comes first, so its requests do not draw on the address limit below.
    if (web && web->Handles(req)) return route;  // the browser build's files
    if (req.path == "/health" || req.path == "/metrics") {
        if (req.method != "GET" && req.method != "HEAD") {
            route.answer = JsonResponse(405, ErrorBody("method_not_allowed", req.path + " answers GET"), "method_not_allowed");
            route.answer->headers.emplace_back("Allow", "GET, HEAD");
        }
        route.inlineHandler = true;
        return route;
    }
    const auto* cmd = FindAnyCommand(req.path);
    // The limit is taken before method, query and type are checked, so a malformed request to a
    // known command counts too. An unknown path takes nothing from it. On refusal, retry goes out
    // as the Retry-After value.
    if (int retry = 0; cmd && addressRequests && !addressRequests->Take(ClientAddress(req), service->UtcNow(), retry)) {
        route.answer = JsonResponse(429,
                                    json{{common::reply::Rejected, common::kBadRequestMarker},
                                         {common::reply::Reason, "rate_limited"},
                                         {"Field", "address"},
                                         {common::reply::Message, "too many requests from this address; try again later"}}
                                        .dump(),
                                    "limited:address");
        route.answer->headers.emplace_back("Retry-After", std::to_string(retry));
    } else if (!cmd) {
        route.answer = JsonResponse(404, ErrorBody("not_found", "no such path"), "not_found");
    } else if (req.method != "POST") {
        route.answer = JsonResponse(405, ErrorBody("method_not_allowed", std::string(cmd->name) + " is sent as POST"),
                                    "method_not_allowed");
        route.answer->headers.emplace_back("Allow", "POST");
    } else if (req.target.find('?') != std::string::npos) {
        route.answer = JsonResponse(400, BadRequestBody("query", "fields are sent in the body, not in the address"),
                                    "bad_request:query");
    } else if (!IsFormContentType(req.contentType)) {
        route.answer = JsonResponse(415, BadRequestBody("Content-Type", "the body is a URL-encoded form"),
                                    "bad_request:content_type");
    }
    return route;
}

HttpResponse EmbeddedServer::Impl::Handle(const HttpRequest& req) {
    if (web) {
        // An empty result means the request is not for the browser build, and the paths below are
        // tried.
        if (auto file = web->Serve(req)) return std::move(*file);
    }
    if (req.path == "/health") return JsonResponse(200, R"({"status":"ok"})", "ok");
    if (req.path == "/metrics") {
        Metrics::External ext;
        // Retries and storage figures are kept outside Metrics, so they are collected afresh for
        // each rendering.
        ext.storageRetries = service->StorageRetries();
        ext.storage = storage->GetStats();
        HttpResponse res;
        res.contentType = "text/plain; version=0.0.4; charset=utf-8";
        res.body = metrics.Render(ext);
        res.outcome = "ok";
        return res;
    }
    // The route does not carry the command it found, so the path is looked up again.
    const auto* cmd = FindAnyCommand(req.path);
    if (!cmd) return JsonResponse(404, ErrorBody("not_found", "no such path"), "not_found");
    Reply rep;
    // A BadRequest from parsing the form or from the service becomes a 400 that names the field.
    // Other exceptions are not caught here.
    try {
        rep = service->Handle(*cmd, Form::Parse(req.body), RequestInfo{ClientAddress(req), req.authorization});
    } catch (const BadRequest& e) {
        rep.status = 400;
        rep.body = BadRequestBody(e.field(), e.what());
        rep.outcome = "bad_request:" + e.field();
    }
    HttpResponse res;
    res.status = rep.status;
    res.contentType = rep.contentType;
    res.body = std::move(rep.body);
    if (rep.retryAfterSeconds > 0) res.headers.emplace_back("Retry-After", std::to_string(rep.retryAfterSeconds));
    for (auto& h : rep.headers) res.headers.push_back(std::move(h));
    // Splits a failure in two. For "error:storage:disk full" the error log gets "storage:disk
    // full", while the access log and metrics see only "error:storage". Position 6 is just past
    // "error:"; with no second colon the whole outcome is kept.
    if (rep.outcome.rfind("error:", 0) == 0) {
        Log(config.errorLog, UtcStamp() + " " + std::string(cmd->name) + " failed: " + rep.outcome.substr(6));
        res.outcome = rep.outcome.substr(0, rep.outcome.find(':', 6));
    } else {
        res.outcome = std::move(rep.outcome);
    }
    return res;
}

// The route, handle, error and log callbacks capture this, so the Impl must stay in place while
// the HTTP server runs. The body limit and the access sink are copied when the callbacks are made,
// so config has to be filled in before.
HttpHandlers EmbeddedServer::Impl::Handlers() {
    HttpHandlers h;
    h.route = [this](const HttpRequest& r) { return Route(r); };
    h.handle = [this](const HttpRequest& r) { return Handle(r); };
    h.error = [this](std::string_view what) { Log(config.errorLog, UtcStamp() + " request failed: " + std::string(what)); };
    // Builds the reply from a status and an outcome alone, with no request at hand. Statuses
    // without a case of their own share one text, except that the framing outcome gets a more
    // exact one.
    h.failure = [maxBody = config.settings.maxBodyBytes](int status, const std::string& outcome) {
        switch (status) {
            case 413:
                return JsonResponse(413, BadRequestBody("body", "the body is larger than " + std::to_string(maxBody) +
                                                                    " bytes"),
                                    outcome);
            case 431: return JsonResponse(431, BadRequestBody("header", "the request header is too large"), outcome);
            case 503: return JsonResponse(503, ErrorBody("overloaded", "the server is full; try again"), outcome);
            default:
                return JsonResponse(status,
                                    BadRequestBody(outcome == "bad_request:framing" ? "framing" : "request",
                                                   outcome == "bad_request:framing"
                                                       ? "the body's length is given twice or in two ways"
                                                       : "the request cannot be read"),
                                    outcome);
        }
    };
    h.log = [this, sink = config.accessLog](const HttpAccess& a) {
        // Metrics take seconds, so the microseconds are divided by 1e6. They are recorded even
        // when no access sink is set.
        metrics.Observe(a.path, a.outcome, a.status, static_cast<double>(a.duration.count()) / 1e6);
        if (sink) sink(FormatAccess(a));
    };
    return h;
}

EmbeddedServer::EmbeddedServer() : impl_(std::make_unique<Impl>()) {}
EmbeddedServer::~EmbeddedServer() { Stop(); }

// Settings not named here keep the defaults of ServerConfig.
int EmbeddedServer::Start(const std::string& dbPath, const std::string& contentDir, const std::string& host,
                          int port) {
    ServerConfig c;
    c.db = dbPath;
    c.contentDir = contentDir;
    c.host = host;
    c.port = port;
    return Start(std::move(c));
}

// Every step that can fail on its input reports a StartupError, so a caller has one type to catch.
// The order matters: config is stored first because the later steps read it, and listening comes
// last so that no request arrives before the service exists.
int EmbeddedServer::Start(ServerConfig config) {
    if (Running()) throw StartupError("the server is already running");
    // Clears what a stopped server or a failed start left behind, such as storage opened before
    // the web directory was refused.
    Stop();
    auto& m = *impl_;
    m.config = std::move(config);
    if (m.config.port < 0 || m.config.port > 65535)
        throw StartupError("port " + std::to_string(m.config.port) + " is not a TCP port");
    try {
        // Tables given in the config are copied and contentDir is not read.
        m.catalogue = m.config.tables ? std::make_unique<Catalogue>(*m.config.tables)
                                      : std::make_unique<Catalogue>(Catalogue::Load(m.config.contentDir));
    } catch (const std::exception& e) {
        throw StartupError(e.what());
    }
    try {
        StorageOptions so;
        so.syncFull = m.config.settings.syncFull;
        so.busyTimeoutMs = m.config.settings.busyTimeoutMs;
        so.poolSize = m.config.settings.dbPoolSize;
        m.storage = OpenStorage(m.config.db, so);
    } catch (const std::exception& e) {
        throw StartupError(e.what());
    }
    if (!m.config.webDir.empty()) {
        try {
            m.web = std::make_unique<WebFiles>(m.config.webDir);
        } catch (const std::exception& e) {
            throw StartupError(e.what());
        }
    }
    // Refusing here keeps a server from running with verification switched on and nothing to do
    // it.
    if (m.config.settings.verifyRuns && !m.config.replayChecker)
        throw StartupError("run verification is on but no replay checker was given");
    m.service = std::make_unique<GameService>(*m.storage, *m.catalogue, m.config.settings, m.config.clock);
    if (m.config.replayChecker) m.service->SetReplayChecker(m.config.replayChecker);
    m.addressRequests = std::make_unique<RateLimiter>(m.config.settings.addressRequestsPerSecond,
                                                      m.config.settings.addressBurst);
    m.http = std::make_unique<HttpServer>(m.Options(), m.Handlers());
    try {
        // Keeps the port that Listen reports, because 0 is accepted above and leaves the choice to
        // the system.
        m.port = m.http->Listen(m.config.host, m.config.port);
    } catch (const std::exception& e) {
        // The server goes before the service its handlers call, and the service before its
        // storage, as in Stop.
        m.http.reset();
        m.service.reset();
        m.storage.reset();
        throw StartupError("cannot listen on " + m.config.host + ":" + std::to_string(m.config.port) + ": " + e.what());
    }
    return m.port;
}

// Ends request handling before releasing what the handlers use. Calling it again does no harm,
// since the server is tested for null and resetting an empty pointer does nothing; Start and the
// destructor rely on that.
void EmbeddedServer::Stop() {
    auto& m = *impl_;
    if (m.http) m.http->Stop();
    m.http.reset();
    m.service.reset();
    m.storage.reset();
    m.catalogue.reset();
}

bool EmbeddedServer::Running() const { return impl_->http && impl_->http->Running(); }
// Stop leaves the number as it is, so this alone does not show that the server is running.
int EmbeddedServer::Port() const { return impl_->port; }
const std::string& EmbeddedServer::Host() const { return impl_->config.host; }

std::string EmbeddedServer::BaseUrl() const {
    const std::string& h = impl_->config.host;
    // A colon in the host marks an IPv6 literal, which a URL needs in brackets to tell its colons
    // from the one before the port.
    const bool v6 = h.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port) + "/";
}

// The reference is good until Stop, or a new Start, destroys the service.
GameService& EmbeddedServer::Service() {
    if (!impl_->service) throw std::logic_error("the server is not running");
    return *impl_->service;
}

}  // namespace server
