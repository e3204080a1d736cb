// The server's HTTP/1.1 layer: an event-driven listener (Boost.Asio and Beast's parser) that holds
// thousands of open connections on a few I/O threads and runs the request handlers on a worker pool of
// their own, so slow or idle clients never hold a worker.
//
// Every request is read whole, within a deadline for its header and body together and within the body
// limit (chunked bodies included, checked while they arrive), before its handler runs. An answer given
// before the body is read (a route that refuses the request from its header alone, a body above the
// limit, ambiguous framing) closes the connection after the answer, so no body byte is ever read as a
// request. Idle keep-alive connections are closed after a timeout that shrinks as the server fills up;
// beyond the connection cap new connections get 503 with Retry-After at once.
//
//   HttpServer http(options, {.route = ..., .handle = ..., .log = ...});
//   int port = http.Listen("127.0.0.1", 0);
//   ...
//   http.Stop();
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct HttpOptions {
    int ioThreads = 2;                 // threads that read and write the sockets
    int workerThreads = 8;             // threads that run the handlers
    std::size_t maxConnections = 4096; // open connections; beyond it, 503 with Retry-After
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxBodyBytes = 512 * 1024;
    // From the first byte of a request to its last: a client that cannot send header and body within
    // this time gets 408 and the connection is closed.
    std::chrono::milliseconds requestTimeout{10000};
    // An idle keep-alive connection is closed after this time; above half of maxConnections the time
    // shrinks in proportion, down to nothing at 90 %.
    std::chrono::milliseconds keepAliveTimeout{5000};
    std::chrono::milliseconds writeTimeout{10000};
    std::size_t keepAliveMaxRequests = 1000;
};

struct HttpRequest {
    std::string method;   // as sent ("GET", "POST", ...)
    std::string target;   // path and query as sent
    std::string path;     // target without the query
    std::string contentType;
    std::string acceptEncoding;  // the Accept-Encoding header (files are sent gzip-compressed when it allows)
    std::string ifNoneMatch;     // the If-None-Match header (a file the browser has is answered 304)
    std::string remoteAddress;
    std::string forwardedFor;  // the X-Forwarded-For header as sent (empty: none)
    std::string authorization; // the Authorization header as sent (empty: none); never logged
    bool head = false;    // a HEAD request: its answer carries no body
    bool hasBody = false; // the header announces a body (a Content-Length above 0, or chunked)
    std::string body;     // the whole body (empty in the route check, which runs on the header)
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string outcome = "ok";  // for the access log
};

// One line of the access log, for every request answered and every request that failed to arrive.
struct HttpAccess {
    std::string remoteAddress;
    std::string method;    // "-" when the header was never read
    std::string path;      // "-" when the header was never read; raw, the log escapes it
    int status = 0;        // 0: nothing was sent
    std::size_t bodyBytes = 0;       // body bytes sent
    std::size_t receivedBytes = 0;   // request bytes read (header and body)
    std::chrono::microseconds duration{0};  // from the request's first byte to the end of the answer
    std::string outcome;
};

// What a route decides from a request's header, before its body is read.
struct HttpRoute {
    std::optional<HttpResponse> answer;  // answered at once; the body is never read
    bool inlineHandler = false;          // cheap handler: run on the I/O thread (health checks)
};

struct HttpHandlers {
    std::function<HttpRoute(const HttpRequest& header)> route;        // empty: every request is handled
    std::function<HttpResponse(const HttpRequest& request)> handle;   // the whole request
    std::function<void(const HttpAccess&)> log;                       // empty: no log
    std::function<void(std::string_view error)> error;                // handler exceptions
    // The body of the answers the layer gives itself (400 framing, 413, 431, 503); empty: a short JSON.
    std::function<HttpResponse(int status, const std::string& outcome)> failure;
};

class HttpServer {
public:
    HttpServer(HttpOptions options, HttpHandlers handlers);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts answering. Returns the bound port. Throws std::runtime_error with the reason
    // ("the port is already in use", "cannot resolve the host: ...").
    int Listen(const std::string& host, int port);
    // Stops accepting, closes idle connections, lets the requests in progress finish (bounded), joins
    // the threads. Safe to call twice.
    void Stop();
    bool Running() const;

    std::size_t OpenConnections() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// A text as it may stand in a log line: bytes outside printable ASCII, the space and the backslash
// are written as escapes (\n, \r, \t, \\, \xHH), so no input can start a line or a field of its own.
std::string EscapeForLog(std::string_view text, std::size_t maxBytes = 200);

}  // namespace server
