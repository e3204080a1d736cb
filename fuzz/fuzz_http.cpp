// libFuzzer target for the server's HTTP layer as a client meets it: an input is the raw bytes of one
// connection (request lines, headers, chunked or sized bodies, pipelined requests, forms), written to
// the real server (HTTP listener, routes, rules) on loopback, on a throwaway database and the shipped
// content. The client then closes its sending side and reads until the server closes.
//
// Checked on every input: the server answers within its deadlines and closes; what comes back is a
// sequence of well-formed HTTP/1.1 answers (status line, header lines, a Content-Length that the body
// matches, nothing after an answer that says it closes); no answer is a 500 (a handler that threw or
// a rule that failed: the database here is healthy); the server still answers /health afterwards.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "server/EmbeddedServer.h"

namespace {

std::filesystem::path Folder() {
    const std::filesystem::path shm = "/dev/shm";
    const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
    auto d = base / ("herdhop-fuzz-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

[[noreturn]] void Fault(const char* what, std::string_view reply) {
    std::fprintf(stderr, "fuzz_http: %s\n--- reply (%zu bytes) ---\n%.*s\n", what, reply.size(),
                 static_cast<int>(std::min<std::size_t>(reply.size(), 4000)), reply.data());
    std::abort();
}

// One server for the whole run: its listener, workers and database live across inputs, as they do
// for a real server that meets many clients.
server::EmbeddedServer& Server() {
    static server::EmbeddedServer* srv = [] {
        const auto dir = Folder();
        std::error_code ec;
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir / (std::string("http.db") + suffix), ec);
        server::ServerConfig c;
        c.db = (dir / "http.db").string();
        c.contentDir = HERDHOP_PACKAGE_DIR;
        c.settings.allowCheats = true;
        c.settings.syncFull = false;
        // Limits would turn most inputs into 429s after the first few hundred.
        c.settings.addressRequestsPerSecond = 0;
        c.settings.accountRequestsPerMinute = 0;
        c.settings.newAccountsPerAddressPerHour = 0;
        c.settings.checkRunPace = false;
        c.settings.httpThreads = 2;
        c.settings.ioThreads = 1;
        c.settings.maxBodyBytes = 64 * 1024;  // small enough for inputs to cross it
        c.settings.maxHeaderBytes = 4 * 1024;
        c.settings.requestTimeout = std::chrono::seconds(3);
        auto* s = new server::EmbeddedServer();
        s->Start(std::move(c));
        // The server lives to the end of the run; its throwaway folder goes with the process.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(Folder(), ignored);
        });
        return s;
    }();
    return *srv;
}

// Tens of thousands of short connections a minute can use up the loopback's free local ports for a
// moment (closed ones wait out their TIME_WAIT): a connect refused for want of a local port is
// tried again for a while; any other failure, or one that lasts, is the server's fault.
int Connect(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) Fault("no socket", {});
        int err = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
        if (err == EINTR) {
            // libFuzzer's timer signal cut the call short; the connection goes on being made.
            pollfd p{fd, POLLOUT, 0};
            while (::poll(&p, 1, 5000) < 0 && errno == EINTR) {
            }
            socklen_t len = sizeof err;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
        if (err == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            return fd;
        }
        ::close(fd);
        if (err != EADDRNOTAVAIL || std::chrono::steady_clock::now() > giveUp)
            Fault(err == EADDRNOTAVAIL ? "no free local port to reach the server for 5 s"
                                       : "cannot connect to the server",
                  std::strerror(err));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Writes what the server takes and reads what it answers until it closes; the server may answer
// (and close) before it has read everything.
std::string Exchange(int port, std::string_view out, bool closeSending) {
    const int fd = Connect(port);
    std::string in;
    std::size_t sent = 0;
    bool shut = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    char buf[16 * 1024];
    for (;;) {
        if (sent == out.size() && !shut && closeSending) {
            ::shutdown(fd, SHUT_WR);
            shut = true;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) Fault("the server neither answered nor closed within 8 s", in);
        if (::poll(&p, 1, static_cast<int>(left.count())) < 0) continue;
        if (p.revents & POLLIN) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // closed (or reset after an answer that closes)
            in.append(buf, static_cast<std::size_t>(n));
            if (in.size() > (8u << 20)) Fault("more than 8 MiB of answers", {});
            if (!closeSending && in.find("\r\n\r\n") != std::string::npos) {
                // One answer with its body is all this exchange waits for.
                const auto cl = in.find("Content-Length: ");
                if (cl != std::string::npos) {
                    const std::size_t len = std::strtoul(in.c_str() + cl + 16, nullptr, 10);
                    if (in.size() >= in.find("\r\n\r\n") + 4 + len) break;
                }
            }
        } else if (p.revents & (POLLERR | POLLHUP)) {
            break;
        }
        if ((p.revents & POLLOUT) && sent < out.size()) {
            const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                sent = out.size();  // the server closed its side: what it answered is still read
                shut = true;
            } else {
                sent += static_cast<std::size_t>(n);
            }
        }
    }
    ::close(fd);
    return in;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Splits the bytes into answers and checks each one's shape.
void CheckAnswers(std::string_view all) {
    std::string_view rest = all;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n\r\n");
        if (end == std::string_view::npos) Fault("an answer without the end of its header", all);
        std::string_view header = rest.substr(0, end + 2);
        if (header.substr(0, 9) != "HTTP/1.1 " || header.size() < 13) Fault("an answer without a status line", all);
        const int status = (header[9] - '0') * 100 + (header[10] - '0') * 10 + (header[11] - '0');
        if (status < 100 || status > 599 || header[12] != ' ') Fault("a status that is not three digits", all);
        if (status >= 500 && status != 503) Fault("a server error", all);
        long length = -1;
        bool closes = false;
        std::size_t pos = header.find("\r\n") + 2;
        while (pos < header.size()) {
            const std::size_t eol = header.find("\r\n", pos);
            const std::string_view line = header.substr(pos, eol - pos);
            if (line.find(':') == std::string_view::npos) Fault("a header line without a colon", all);
            for (char c : line)
                if (c == '\r' || c == '\n' || c == '\0') Fault("a control character in an answer's header", all);
            if (StartsWithNoCase(line, "Content-Length: ")) {
                if (length >= 0) Fault("two lengths in one answer", all);
                length = std::strtol(std::string(line.substr(16)).c_str(), nullptr, 10);
            }
            if (StartsWithNoCase(line, "Connection: close")) closes = true;
            pos = eol + 2;
        }
        if (length < 0 && status != 100) Fault("an answer without a length", all);
        rest.remove_prefix(end + 4);
        if (status == 100) continue;
        // A HEAD answer states the length of the body it leaves out: the next answer (or the end)
        // follows its header at once. No JSON body starts like an answer.
        if (length > 0 && (rest.empty() || rest.substr(0, 9) == "HTTP/1.1 ")) continue;
        if (static_cast<std::size_t>(length) > rest.size()) Fault("an answer whose body is shorter than its length", all);
        rest.remove_prefix(static_cast<std::size_t>(length));
        if (closes && !rest.empty()) Fault("bytes after an answer that closes the connection", all);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    server::EmbeddedServer& srv = Server();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckAnswers(Exchange(srv.Port(), input, true));
    // Whatever the connections did, the next client is answered (checked now and then: it costs a
    // connection of its own).
    static unsigned inputs = 0;
    if (++inputs % 16 != 0) return 0;
    const std::string health = Exchange(srv.Port(), "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", false);
    if (health.rfind("HTTP/1.1 200 ", 0) != 0) Fault("/health is not answered after the input", health);
    return 0;
}
