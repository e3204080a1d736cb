#include "server/EmbeddedServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "common/Protocol.h"
#include "server/Catalogue.h"
#include "server/Metrics.h"
#include "server/storage/Storage.h"

namespace server {
namespace {

using nlohmann::json;

// Per-request notes for the access log: the logger runs on the thread that answered the request.
thread_local std::chrono::steady_clock::time_point tRequestStart;
thread_local std::string tOutcome;

std::string UtcStamp() {
    const auto now = std::chrono::system_clock::now();
    const auto secs = std::chrono::floor<std::chrono::seconds>(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - secs).count();
    std::string s = common::FormatDateTime(common::DateTimeFromSystem(now));
    s[10] = 'T';
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03dZ", static_cast<int>(ms));
    return s + buf;
}

std::string ErrorBody(std::string_view error, const std::string& message) {
    return json{{"Error", error}, {common::reply::Message, message}}.dump();
}

std::string BadRequestBody(std::string_view field, const std::string& message) {
    return json{{common::reply::Rejected, common::kBadRequestMarker},
                {common::reply::Reason, "bad_request"},
                {"Field", field},
                {common::reply::Message, message}}
        .dump();
}

bool IsFormContentType(const std::string& type) {
    if (type.empty()) return true;  // a bare body is read as a form
    std::string t;
    for (char c : type) t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return t.rfind("application/x-www-form-urlencoded", 0) == 0;
}

// Why an address cannot be bound, found by trying it once with a plain socket.
std::string BindFailure(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &res); rc != 0)
        return std::string("cannot resolve the host: ") + gai_strerror(rc);
    std::string why = "unknown cause";
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            why = errno == EADDRINUSE ? "the port is already in use" : std::strerror(errno);
        } else if (listen(fd, 1) != 0) {
            why = errno == EADDRINUSE ? "the port is already in use" : std::strerror(errno);
        } else {
            why = "the address was busy for a moment";
        }
        close(fd);
        break;
    }
    freeaddrinfo(res);
    return why;
}

}  // namespace

struct EmbeddedServer::Impl {
    ServerConfig config;
    std::unique_ptr<Catalogue> catalogue;
    std::unique_ptr<Storage> storage;
    std::unique_ptr<GameService> service;
    std::unique_ptr<httplib::Server> http;
    Metrics metrics;
    std::thread listener;
    std::atomic<bool> running{false};
    int port = 0;

    void Routes();
    void Log(const LogSink& sink, const std::string& line) {
        if (sink) sink(line);
    }
};

void EmbeddedServer::Impl::Routes() {
    auto& s = *http;
    const Settings& st = config.settings;
    const int threads = st.httpThreads > 0
                            ? st.httpThreads
                            : static_cast<int>(std::max(8u, 2 * std::max(1u, std::thread::hardware_concurrency())));
    s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    s.set_payload_max_length(st.maxBodyBytes);
    s.set_keep_alive_max_count(st.keepAliveMaxRequests);
    s.set_keep_alive_timeout(st.keepAliveTimeoutSeconds);
    s.set_read_timeout(st.readTimeoutSeconds, 0);
    s.set_write_timeout(st.readTimeoutSeconds, 0);
    s.set_tcp_nodelay(true);

    // Method and path are settled before the body is read.
    s.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        tRequestStart = std::chrono::steady_clock::now();
        tOutcome = "-";
        if (req.path == "/health" || req.path == "/metrics") {
            if (req.method != "GET" && req.method != "HEAD") {
                res.status = 405;
                res.set_header("Allow", "GET");
                res.set_content(ErrorBody("method_not_allowed", req.path + " answers GET"), "application/json");
                tOutcome = "method_not_allowed";
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        const auto* cmd = common::FindCommandByPath(req.path);
        if (!cmd) {
            res.status = 404;
            res.set_content(ErrorBody("not_found", "no such path"), "application/json");
            tOutcome = "not_found";
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method != "POST") {
            res.status = 405;
            res.set_header("Allow", "POST");
            res.set_content(ErrorBody("method_not_allowed", std::string(cmd->name) + " is sent as POST"),
                            "application/json");
            tOutcome = "method_not_allowed";
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"status":"ok"})", "application/json");
        tOutcome = "ok";
    });

    s.Get("/metrics", [this](const httplib::Request&, httplib::Response& res) {
        Metrics::External ext;
        ext.storageRetries = service->StorageRetries();
        ext.storage = storage->GetStats();
        res.set_content(metrics.Render(ext), "text/plain; version=0.0.4; charset=utf-8");
        tOutcome = "ok";
    });

    s.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        const auto* cmd = common::FindCommandByPath(req.path);
        if (!cmd) {  // the pre-routing handler has answered these already
            res.status = 404;
            return;
        }
        if (req.target.find('?') != std::string::npos) {
            res.status = 400;
            res.set_content(BadRequestBody("query", "fields are sent in the body, not in the address"),
                            "application/json");
            tOutcome = "bad_request:query";
            return;
        }
        if (!IsFormContentType(req.get_header_value("Content-Type"))) {
            res.status = 415;
            res.set_content(BadRequestBody("Content-Type", "the body is a URL-encoded form"), "application/json");
            tOutcome = "bad_request:content_type";
            return;
        }
        Reply rep;
        try {
            rep = service->Handle(*cmd, Form::Parse(req.body));
        } catch (const BadRequest& e) {
            rep.status = 400;
            rep.body = BadRequestBody(e.field(), e.what());
            rep.outcome = "bad_request:" + e.field();
        }
        res.status = rep.status;
        res.set_content(rep.body, rep.contentType);
        if (rep.outcome.rfind("error:", 0) == 0) {
            Log(config.errorLog, UtcStamp() + " " + std::string(cmd->name) + " failed: " + rep.outcome.substr(6));
            tOutcome = rep.outcome.substr(0, rep.outcome.find(':', 6));
        } else {
            tOutcome = rep.outcome;
        }
    });

    // Bodies for the answers that httplib makes itself (413, 400 on a broken request, 404...).
    s.set_error_handler([maxBody = st.maxBodyBytes](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        if (res.status == 413) {
            res.set_content(BadRequestBody("body", "the body is larger than " + std::to_string(maxBody) + " bytes"),
                            "application/json");
            tOutcome = "bad_request:body_too_large";
        } else if (res.status == 400) {
            res.set_content(BadRequestBody("request", "the request cannot be read"), "application/json");
            tOutcome = "bad_request:request";
        } else if (res.status == 404) {
            res.set_content(ErrorBody("not_found", "no such path"), "application/json");
            tOutcome = "not_found";
        } else {
            res.set_content(ErrorBody("http_" + std::to_string(res.status), "the request failed"), "application/json");
        }
    });

    s.set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "unknown exception";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        Log(config.errorLog, UtcStamp() + " request failed: " + what);
        res.status = 500;
        res.set_content(ErrorBody("internal", "the server failed to answer"), "application/json");
        tOutcome = "error";
    });

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                              tRequestStart)
                            .count();
        metrics.Observe(req.path, tOutcome, res.status, static_cast<double>(us) / 1e6);
        if (config.accessLog) {
            char ms[32];
            std::snprintf(ms, sizeof ms, "%.2fms", static_cast<double>(us) / 1000.0);
            // Never the form, the query or the user's identity: only what and how it went.
            std::string path = req.path.size() > 80 ? req.path.substr(0, 80) + "..." : req.path;
            for (char& c : path)
                if (static_cast<unsigned char>(c) < 0x20 || c == ' ' || c == 0x7F) c = '?';
            config.accessLog(UtcStamp() + " " + req.remote_addr + " " + req.method + " " + path + " " +
                             std::to_string(res.status) + " " + std::to_string(res.body.size()) + "B " + ms + " " +
                             tOutcome);
        }
    });
}

EmbeddedServer::EmbeddedServer() : impl_(std::make_unique<Impl>()) {}
EmbeddedServer::~EmbeddedServer() { Stop(); }

int EmbeddedServer::Start(const std::string& dbPath, const std::string& contentDir, const std::string& host,
                          int port) {
    ServerConfig c;
    c.db = dbPath;
    c.contentDir = contentDir;
    c.host = host;
    c.port = port;
    return Start(std::move(c));
}

int EmbeddedServer::Start(ServerConfig config) {
    if (impl_->running) throw StartupError("the server is already running");
    Stop();
    auto& m = *impl_;
    m.config = std::move(config);
    if (m.config.port < 0 || m.config.port > 65535)
        throw StartupError("port " + std::to_string(m.config.port) + " is not a TCP port");
    try {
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
    m.service = std::make_unique<GameService>(*m.storage, *m.catalogue, m.config.settings, m.config.clock);
    m.http = std::make_unique<httplib::Server>();
    m.Routes();

    int bound = 0;
    if (m.config.port == 0) {
        bound = m.http->bind_to_any_port(m.config.host);
        if (bound <= 0) bound = 0;
    } else if (m.http->bind_to_port(m.config.host, m.config.port)) {
        bound = m.config.port;
    }
    if (bound == 0) {
        const std::string why = BindFailure(m.config.host, m.config.port);
        m.http.reset();
        m.service.reset();
        m.storage.reset();
        throw StartupError("cannot listen on " + m.config.host + ":" + std::to_string(m.config.port) + ": " + why);
    }
    m.port = bound;
    m.running = true;
    m.listener = std::thread([&m] {
        m.http->listen_after_bind();
        m.running = false;
    });
    // The socket is listening once bound; wait until the accept loop runs so Stop() cannot race it.
    for (int i = 0; i < 2000 && !m.http->is_running() && m.running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void EmbeddedServer::Stop() {
    auto& m = *impl_;
    if (m.http) m.http->stop();
    if (m.listener.joinable()) m.listener.join();
    m.running = false;
    m.http.reset();
    m.service.reset();
    m.storage.reset();
    m.catalogue.reset();
}

bool EmbeddedServer::Running() const { return impl_->running; }
int EmbeddedServer::Port() const { return impl_->port; }
const std::string& EmbeddedServer::Host() const { return impl_->config.host; }

std::string EmbeddedServer::BaseUrl() const {
    const std::string& h = impl_->config.host;
    const bool v6 = h.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + h + "]" : h) + ":" + std::to_string(impl_->port) + "/";
}

GameService& EmbeddedServer::Service() {
    if (!impl_->service) throw std::logic_error("the server is not running");
    return *impl_->service;
}

}  // namespace server
