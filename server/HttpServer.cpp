/*
 * Accepts TCP connections and answers HTTP/1.1 requests on them through the caller's handlers. A
 * connection cycles through waiting, reading the header and body, handling and writing, then waits
 * again or closes; its completion handlers run on a strand of its own, and pending operations keep
 * it alive. Handlers run on the I/O thread or on a worker pool, whose results are posted back to
 * the strand. The shared state counts and registers connections, which a timer uses to close idle
 * ones and Stop uses to wind the server down.
 */
#include "server/HttpServer.h"

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

// Output holds only printable ASCII without spaces, so a logged value can neither break its line
// nor look like two fields: "a b" becomes "a\x20b". The backslash is escaped as well, which keeps
// a literal "\n" in the input distinct from a line feed. The limit counts input bytes; the result
// can be up to four times as long, plus the dots.
std::string EscapeForLog(std::string_view text, std::size_t maxBytes) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(text.size(), maxBytes) + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i >= maxBytes) {
            out += "...";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c <= 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

namespace {

const char* Reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Statuses not listed take a phrase by range: 304 gives "OK", 403 "Bad Request" and 502
        // "Server Error".
        default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Server Error";
    }
}

// Header values from handlers never carry a line break into the answer.
std::string HeaderSafe(std::string_view v) {
    std::string out;
    for (char c : v)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// Builds the whole answer as one string, so a single write sends header and body. For HEAD the
// body is left out but Content-Length still gives its size, as HTTP allows. Content-Length and
// Connection are written here, so handlers should not add them to the header list.
std::string Serialize(const HttpResponse& res, bool head, bool close) {
    std::string out;
    out.reserve(160 + res.body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(res.status);
    out += ' ';
    out += Reason(res.status);
    out += "\r\n";
    if (!res.contentType.empty()) {
        out += "Content-Type: ";
        out += HeaderSafe(res.contentType);
        out += "\r\n";
    }
    out += "Content-Length: ";
    out += std::to_string(res.body.size());
    out += close ? "\r\nConnection: close\r\n" : "\r\nConnection: keep-alive\r\n";
    for (const auto& [k, v] : res.headers) {
        out += HeaderSafe(k);
        out += ": ";
        out += HeaderSafe(v);
        out += "\r\n";
    }
    out += "\r\n";
    if (!head) out += res.body;
    return out;
}

// Used when the caller supplies no failure handler. The body is put together without JSON
// escaping, which works because its parts are the fixed strings here and from Reason.
HttpResponse DefaultFailure(int status, const std::string& outcome) {
    HttpResponse r;
    r.status = status;
    r.body = std::string(R"({"Error":")") + (status == 503 ? "overloaded" : "bad_request") + R"(","Message":")" +
             Reason(status) + "\"}";
    r.outcome = outcome;
    return r;
}

// Where a connection stands. The sweeper closes connections only in Idle, and Stop closes them
// only in Idle or Reading; in the later phases a connection ends by itself.
enum class Phase : int { Idle, Reading, Handling, Writing, Closing, Closed };

}  // namespace

class HttpSession;

// State shared by the listener, the timers and the connections. It is held by shared_ptr because
// sessions and pending callbacks refer to it.
struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    HttpOptions opt;
    HttpHandlers h;
    std::size_t cap = 0;

    // Declared before the I/O context: sessions that the context destroys still find it.
    std::mutex regMutex;
    // Holds weak references so that registration does not keep a finished connection alive.
    // Connections turned away with 503 are not entered here.
    std::unordered_map<HttpSession*, std::weak_ptr<HttpSession>> sessions;
    // Raised in Accept before the session exists and lowered in its destructor, so a connection
    // counts until its last callback has let go of it.
    std::atomic<std::size_t> open{0};
    std::atomic<std::size_t> rejecting{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};

    net::io_context ioc;
    tcp::acceptor acceptor{ioc};
    net::steady_timer sweeper{ioc};
    net::steady_timer acceptRetry{ioc};
    std::unique_ptr<net::thread_pool> workers;
    std::vector<std::thread> io;

    void Accept();
    void Sweep();
    // The idle time granted shrinks as the server fills: the full timeout up to half of the cap,
    // nothing from 90 percent, and a straight line between. At 70 percent, (0.9 - 0.7) / 0.4
    // leaves half the timeout.
    std::chrono::milliseconds AllowedIdle() const {
        const double f = cap ? static_cast<double>(open.load()) / static_cast<double>(cap) : 0.0;
        if (f >= 0.9) return std::chrono::milliseconds(0);
        if (f <= 0.5) return opt.keepAliveTimeout;
        return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(opt.keepAliveTimeout.count()) *
                                                                (0.9 - f) / 0.4));
    }
    // The caller's handler may shape the body and headers, but status and outcome are set again
    // afterwards, so the answer and the log show what the server decided.
    HttpResponse Failure(int status, const std::string& outcome) const {
        HttpResponse r = h.failure ? h.failure(status, outcome) : DefaultFailure(status, outcome);
        r.status = status;
        r.outcome = outcome;
        return r;
    }
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(std::shared_ptr<HttpServer::Impl> srv, tcp::socket socket, bool reject)
        : srv_(std::move(srv)), stream_(std::move(socket)), reject_(reject), buf_(srv_->opt.maxHeaderBytes + 64 * 1024) {
        beast::error_code ec;
        // The peer address is read once and kept, because it can no longer be asked for after the
        // socket has closed. A peer that is already gone is logged as "-".
        const auto ep = stream_.socket().remote_endpoint(ec);
        remote_ = ec ? std::string("-") : ep.address().to_string();
    }
    // Runs when the last callback drops its reference. The entry is removed under the lock, so
    // Sweep and Stop can use the raw key pointers while they hold it. For the same reason no one
    // may drop the last reference to a session while holding regMutex: this destructor would lock
    // it a second time.
    ~HttpSession() {
        if (reject_) {
            --srv_->rejecting;
            return;
        }
        {
            std::lock_guard lock(srv_->regMutex);
            srv_->sessions.erase(this);
        }
        --srv_->open;
    }

    // Separate from the constructor because shared_from_this and weak_from_this work only once a
    // shared_ptr owns the object.
    void Start() {
        if (reject_) {
            reqStart_ = SteadyClock::now();
            HttpResponse r = srv_->Failure(503, "overloaded");
            r.headers.emplace_back("Retry-After", "1");
            Answer(std::move(r), true);
            return;
        }
        {
            std::lock_guard lock(srv_->regMutex);
            srv_->sessions.emplace(this, weak_from_this());
        }
        WaitIdle();
    }

    Phase phase() const { return static_cast<Phase>(phase_.load()); }
    SteadyClock::time_point since() const { return SteadyClock::time_point(SteadyClock::duration(since_.load())); }
    // Closes the connection from another thread (idle timeout, shutdown).
    void CloseSoon(bool onlyIdle) {
        // Posted to the connection's strand and decided there, since the phase may have changed
        // after the caller looked: a request that began in the meantime is no longer Idle and
        // survives the idle sweep.
        net::post(stream_.get_executor(), [self = shared_from_this(), onlyIdle] {
            const Phase p = self->phase();
            if (onlyIdle && p != Phase::Idle) return;
            if (!onlyIdle && p != Phase::Idle && p != Phase::Reading) return;
            self->Close();
        });
    }

private:
    // Phase and time are atomics because Sweep reads them from other threads. They are two
    // separate stores, so a reader may see the new phase with the old time.
    void SetPhase(Phase p) {
        phase_ = static_cast<int>(p);
        since_ = SteadyClock::now().time_since_epoch().count();
    }

    void WaitIdle() {
        SetPhase(Phase::Idle);
        stream_.expires_never();
        if (srv_->stopping) return Close();
        // Bytes of a next request may have arrived together with the previous one. They are
        // already out of the socket, so waiting for it to become readable could wait forever.
        if (buf_.size() > 0) return ReadHeader();
        // Waits for readability without reading, so the connection stays Idle and open to the
        // sweep until something arrives. The request timeout starts only then, in ReadHeader.
        stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            if (ec) return self->Close();
            self->ReadHeader();
        });
    }

    void ReadHeader() {
        SetPhase(Phase::Reading);
        reqStart_ = SteadyClock::now();
        received_ = 0;
        request_ = HttpRequest{};
        request_.remoteAddress = remote_;
        headerDone_ = false;
        // A Beast parser handles a single message, so each request gets a new one, with its limits
        // set before the first read.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(srv_->opt.maxHeaderBytes));
        parser_->body_limit(srv_->opt.maxBodyBytes);
        // This one deadline covers the header and the body together; it is lifted in OnBody.
        stream_.expires_after(srv_->opt.requestTimeout);
        http::async_read_header(stream_, buf_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnHeader(ec, n); });
    }

    void OnHeader(beast::error_code ec, std::size_t n) {
        received_ += n;
        if (ec) return ReadFailed(ec, "header");
        headerDone_ = true;
        auto& req = parser_->get();
        // Copies the values out of the parser, which OnBody destroys before the handler runs.
        request_.method = std::string(req.method_string());
        request_.target = std::string(req.target());
        // Without a '?', find returns npos and the whole target becomes the path.
        request_.path = request_.target.substr(0, request_.target.find('?'));
        request_.contentType = std::string(req[http::field::content_type]);
        request_.forwardedFor = std::string(req["X-Forwarded-For"]);
        request_.authorization = std::string(req[http::field::authorization]);
        request_.acceptEncoding = std::string(req[http::field::accept_encoding]);
        request_.ifNoneMatch = std::string(req[http::field::if_none_match]);
        request_.head = req.method() == http::verb::head;
        const auto length = parser_->content_length();
        // The last permitted request is answered with "Connection: close". With a maximum of 100,
        // the hundredth makes served_ 100, and 100 < 100 is false.
        keepAlive_ = req.keep_alive() && ++served_ < srv_->opt.keepAliveMaxRequests;
        request_.hasBody = parser_->chunked() || (length && *length > 0);

        // Framing that two readers could take differently is refused: repeated or listed lengths, and a
        // transfer coding other than a lone "chunked" (Beast refuses a length beside chunked itself).
        const auto lengths = req.equal_range(http::field::content_length);
        const auto lengthCount = std::distance(lengths.first, lengths.second);
        const bool listed = lengthCount == 1 && lengths.first->value().find(',') != beast::string_view::npos;
        const bool oddCoding = req.count(http::field::transfer_encoding) > 0 && !parser_->chunked();
        if (lengthCount > 1 || listed || oddCoding) return Answer(srv_->Failure(400, "bad_request:framing"), true);

        if (srv_->h.route) {
            HttpRoute route = srv_->h.route(request_);
            // The route may answer from the header alone. If a body was announced it has not been
            // read, and its bytes would be taken for the next request, so the connection closes
            // after the answer.
            if (route.answer) return Answer(std::move(*route.answer), request_.hasBody);
            inline_ = route.inlineHandler;
        }
        // The client is holding back the body until it is told to go on. This comes after the
        // framing and route checks, so a refused request gets its final answer instead. The text
        // is static because the buffer must outlive the asynchronous write.
        if (beast::iequals(req[http::field::expect], "100-continue") && !parser_->is_done()) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(stream_, net::buffer(kContinue), [self = shared_from_this()](beast::error_code wec, std::size_t) {
                if (wec) return self->Close();
                self->ReadBody();
            });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        // A request without a body is complete once its header is, so it goes straight on without
        // another read.
        if (parser_->is_done()) return OnBody({}, 0);
        http::async_read(stream_, buf_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnBody(ec, n); });
    }

    void OnBody(beast::error_code ec, std::size_t n) {
        received_ += n;
        if (ec) return ReadFailed(ec, "body");
        // No deadline runs while the handler works; Answer sets a new one for the write.
        stream_.expires_never();
        SetPhase(Phase::Handling);
        request_.body = std::move(parser_->get().body());
        parser_.reset();
        // An inline handler runs on the I/O thread and holds it until it returns, so it should be
        // quick. Without a worker pool, all requests are handled this way.
        if (inline_ || !srv_->workers) return Answer(Run(srv_->h, request_), false);
        // While the worker runs, no read or write is pending on this connection, so it can use
        // request_ without a lock. The answer is posted back so that the stream is used only on
        // its strand.
        net::post(*srv_->workers, [self = shared_from_this()]() mutable {
            HttpResponse res = Run(self->srv_->h, self->request_);
            // Fetched beforehand because `self` is moved into the lambda in the same call, and the
            // order in which arguments are evaluated is not fixed.
            auto ex = self->stream_.get_executor();
            net::post(ex, [self = std::move(self), res = std::move(res)]() mutable { self->Answer(std::move(res), false); });
        });
    }

    // Keeps exceptions of the handler away from the I/O and worker threads, where they would
    // otherwise escape. The client gets a fixed 500 text, and the exception's own message goes
    // only to the error callback.
    static HttpResponse Run(const HttpHandlers& h, const HttpRequest& req) {
        try {
            if (h.handle) return h.handle(req);
            HttpResponse r;
            r.status = 404;
            r.outcome = "not_found";
            return r;
        } catch (const std::exception& e) {
            if (h.error) h.error(e.what());
        } catch (...) {
            if (h.error) h.error("unknown exception");
        }
        HttpResponse r;
        r.status = 500;
        r.body = R"({"Error":"internal","Message":"the server failed to answer"})";
        r.outcome = "error";
        return r;
    }

    // A request that did not arrive whole: answered when HTTP has a status for it, and logged with what
    // was read of it.
    void ReadFailed(beast::error_code ec, const char* part) {
        // Adds bytes that were read but that the parser had not consumed, so an unfinished request
        // still counts in the log.
        received_ += buf_.size();
        const std::string where = part;
        // The stream closes the socket itself when the deadline passes: logged, not answered.
        if (ec == beast::error::timeout) {
            Log(0, 0, "timeout:" + where);
            return Close();
        }
        if (ec == http::error::body_limit) return Answer(srv_->Failure(413, "bad_request:body_too_large"), true);
        if (ec == http::error::header_limit) return Answer(srv_->Failure(431, "bad_request:header_too_large"), true);
        if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding)
            return Answer(srv_->Failure(400, "bad_request:framing"), true);
        // What remains in Beast's HTTP category is a syntax error, answered with 400. The three
        // codes left out mean that the input ended too early, so there is probably no one left to
        // read an answer.
        if (ec.category() == http::make_error_code(http::error::end_of_stream).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message && ec != http::error::need_more)
            return Answer(srv_->Failure(400, "bad_request:" + where), true);
        // The client went away: nothing to answer. A connection closed between requests is no event.
        if (received_ > 0 || headerDone_) Log(0, 0, "closed:" + where);
        Close();
    }

    void Answer(HttpResponse res, bool forceClose) {
        // The connection stays open only if the caller, the request and the server all allow it.
        // The result must be known before Serialize, which writes it into the Connection header.
        close_ = forceClose || !keepAlive_ || srv_->stopping;
        if (forceClose) keepAlive_ = false;
        // Kept in a member because the asynchronous write reads from it until OnWritten runs.
        out_ = Serialize(res, request_.head, close_);
        status_ = res.status;
        bodyBytes_ = request_.head ? 0 : res.body.size();
        outcome_ = std::move(res.outcome);
        SetPhase(Phase::Writing);
        stream_.expires_after(srv_->opt.writeTimeout);
        net::async_write(stream_, net::buffer(out_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            self->OnWritten(ec);
        });
    }

    void OnWritten(beast::error_code ec) {
        // Logged after the write, so the duration includes sending. If the write failed, the entry
        // has status 0, no bytes and ":not_sent" after the outcome.
        Log(ec ? 0 : status_, ec ? 0 : bodyBytes_, ec ? outcome_ + ":not_sent" : outcome_);
        // Lets go of the answer's memory, so a connection that waits for its next request does not
        // hold on to a large body.
        out_.clear();
        out_.shrink_to_fit();
        if (ec) return Close();
        if (close_) return Linger();
        WaitIdle();
    }

    void Log(int status, std::size_t bytes, const std::string& outcome) {
        if (!srv_->h.log) return;
        HttpAccess a;
        a.remoteAddress = remote_;
        // Before a header was parsed, method and path are unknown and logged as "-". This also
        // covers connections turned away with 503, whose request is not read.
        a.method = headerDone_ || reject_ ? (request_.method.empty() ? "-" : request_.method) : "-";
        a.path = headerDone_ ? request_.path : "-";
        a.status = status;
        a.bodyBytes = bytes;
        a.receivedBytes = received_;
        a.duration = std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now() - reqStart_);
        a.outcome = outcome;
        srv_->h.log(a);
    }

    // After an answer that closes the connection: stop sending, then read and drop what the client
    // still sends for a moment, so that closing does not reset the connection before the client has
    // read the answer.
    void Linger() {
        SetPhase(Phase::Closing);
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        buf_.consume(buf_.size());
        // Set once before the first read, so the two seconds cover the whole drain and a client
        // that keeps sending cannot extend them.
        stream_.expires_after(std::chrono::seconds(2));
        Drain();
    }
    void Drain() {
        stream_.async_read_some(net::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            // Ends at the client's close, at the deadline, or once more than four times the
            // largest body has been dropped.
            if (ec || self->drained_ > 4 * self->srv_->opt.maxBodyBytes) return self->Close();
            self->Drain();
        });
    }

    void Close() {
        // Closing makes pending operations complete with an error, and their callbacks call Close
        // again; the phase check turns those calls into no-ops.
        if (phase() == Phase::Closed) return;
        SetPhase(Phase::Closed);
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        stream_.close();
    }

    std::shared_ptr<HttpServer::Impl> srv_;
    beast::tcp_stream stream_;
    const bool reject_;
    beast::flat_buffer buf_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpRequest request_;
    std::string remote_;
    std::string out_;
    std::string outcome_;
    std::array<char, 16 * 1024> scratch_{};
    std::atomic<int> phase_{static_cast<int>(Phase::Idle)};
    std::atomic<SteadyClock::rep> since_{0};
    SteadyClock::time_point reqStart_{SteadyClock::now()};
    std::size_t received_ = 0;
    std::size_t drained_ = 0;
    std::size_t served_ = 0;
    std::size_t bodyBytes_ = 0;
    int status_ = 0;
    bool headerDone_ = false;
    bool keepAlive_ = false;
    bool close_ = false;
    bool inline_ = false;
};

void HttpServer::Impl::Accept() {
    // The new socket gets a strand as its executor, so callbacks of one connection do not overlap
    // even with several I/O threads.
    acceptor.async_accept(net::make_strand(ioc), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
        if (ec == net::error::operation_aborted || self->stopping) return;
        if (ec) {
            // Out of descriptors and the like: wait a moment instead of spinning.
            self->acceptRetry.expires_after(std::chrono::milliseconds(50));
            self->acceptRetry.async_wait([self](beast::error_code wec) {
                if (!wec) self->Accept();
            });
            return;
        }
        // Sends small answers at once instead of letting the system collect them. A failure here
        // is ignored, as the connection works without the option.
        s.set_option(tcp::no_delay(true), ec);
        if (self->open.load() >= self->cap) {
            // Full: a short 503 on connections of their own, a plain close beyond a second cap's worth.
            if (self->rejecting.load() < 1024) {
                // Counted before the session is made, because its destructor lowers the same
                // counter. Beyond the limit, the socket is simply closed when `s` goes out of
                // scope.
                ++self->rejecting;
                std::make_shared<HttpSession>(self, std::move(s), true)->Start();
            }
        } else {
            ++self->open;
            std::make_shared<HttpSession>(self, std::move(s), false)->Start();
        }
        // Only one accept is pending at a time; the next is started after this connection has been
        // set up.
        self->Accept();
    });
}

// Looks for idle connections every 100 ms and starts itself again, so one may outlive its allowed
// time by about that much.
void HttpServer::Impl::Sweep() {
    sweeper.expires_after(std::chrono::milliseconds(100));
    sweeper.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->stopping) return;
        const auto now = SteadyClock::now();
        const auto allowed = self->AllowedIdle();
        // Declared outside the locked block, so the references are dropped after regMutex is
        // released, as the session's destructor needs.
        std::vector<std::shared_ptr<HttpSession>> expired;
        {
            std::lock_guard lock(self->regMutex);
            for (auto& [p, w] : self->sessions)
                if (p->phase() == Phase::Idle && now - p->since() >= allowed)
                    if (auto s = w.lock()) expired.push_back(std::move(s));
        }
        for (auto& s : expired) s->CloseSoon(true);
        self->Sweep();
    });
}

HttpServer::HttpServer(HttpOptions options, HttpHandlers handlers) : impl_(std::make_shared<Impl>()) {
    impl_->opt = options;
    impl_->h = std::move(handlers);
}

HttpServer::~HttpServer() { Stop(); }

// Binds the first address the host resolves to and returns the real port, which matters when the
// caller passes 0. Throws std::runtime_error if it is already listening or if a step fails.
int HttpServer::Listen(const std::string& host, int port) {
    auto& m = *impl_;
    if (m.running) throw std::runtime_error("already listening");
    beast::error_code ec;
    tcp::resolver resolver(m.ioc);
    const auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || results.empty()) throw std::runtime_error("cannot resolve the host: " + ec.message());
    const tcp::endpoint ep = results.begin()->endpoint();
    m.acceptor.open(ep.protocol(), ec);
    // Lets a restarted server bind its port while old connections still linger in the system. Each
    // step runs only if the earlier ones succeeded, so `ec` keeps the first error.
    if (!ec) m.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) m.acceptor.bind(ep, ec);
    if (!ec) m.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        m.acceptor.close(ignored);
        throw std::runtime_error(ec == net::error::address_in_use ? "the port is already in use" : ec.message());
    }
    const int bound = m.acceptor.local_endpoint().port();

    // Never more connections than descriptors: a margin stays for the database and the log.
    m.cap = std::max<std::size_t>(1, m.opt.maxConnections);
    if (rlimit rl{}; getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        const auto fds = static_cast<std::size_t>(rl.rlim_cur);
        // With a limit of 1024 descriptors at most 768 connections are allowed. Limits of 512 or
        // less are halved instead, so 256 allows 128.
        m.cap = std::min(m.cap, fds > 512 ? fds - 256 : fds / 2);
    }
    if (m.opt.workerThreads > 0) m.workers = std::make_unique<net::thread_pool>(static_cast<std::size_t>(m.opt.workerThreads));
    m.stopping = false;
    m.running = true;
    // The accept and the timer are set up before the threads start, because run() returns at once
    // when the context has no work.
    m.Accept();
    m.Sweep();
    for (int i = 0; i < std::max(1, m.opt.ioThreads); ++i) m.io.emplace_back([&m] { m.ioc.run(); });
    return bound;
}

// Must not be called from a request handler, because it waits for the threads that handlers run
// on. A call when nothing is running returns at once.
void HttpServer::Stop() {
    auto& m = *impl_;
    if (!m.running) return;
    // Set first: from here on WaitIdle closes instead of waiting, Answer stops keeping connections
    // alive, and Accept and Sweep do not start again.
    m.stopping = true;
    net::post(m.ioc, [&m] {
        beast::error_code ec;
        m.acceptor.close(ec);
        m.sweeper.cancel();
        m.acceptRetry.cancel();
    });
    // Idle and half-read connections close now; requests being handled finish and then close.
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    // Asks again every 2 ms, because a connection may reach a closable phase only after an earlier
    // round. Connections being turned away are not registered, so they are only waited for. The
    // loop gives up after ten seconds.
    while ((m.open.load() > 0 || m.rejecting.load() > 0) && SteadyClock::now() < deadline) {
        std::vector<std::shared_ptr<HttpSession>> all;
        {
            std::lock_guard lock(m.regMutex);
            for (auto& [p, w] : m.sessions)
                if (auto s = w.lock()) all.push_back(std::move(s));
        }
        for (auto& s : all) s->CloseSoon(false);
        // Dropped before the pause, so these references do not keep finished sessions counted as
        // open.
        all.clear();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (m.workers) {
        // Waits for handlers still running, even past the ten seconds above, and comes before the
        // I/O context is stopped because their results are posted to it.
        m.workers->join();
        m.workers.reset();
    }
    m.ioc.stop();
    for (auto& t : m.io)
        if (t.joinable()) t.join();
    m.io.clear();
    m.running = false;
}

// False as soon as Stop begins, although connections may still be finishing.
bool HttpServer::Running() const { return impl_->running && !impl_->stopping; }
std::size_t HttpServer::OpenConnections() const { return impl_->open.load(); }

}  // namespace server
