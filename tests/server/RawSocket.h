// A plain TCP client for tests that must send bytes no HTTP library would send (hidden requests,
// ambiguous framing, slow or partial requests) and read exactly what comes back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace servertest {

class RawSocket {
public:
    explicit RawSocket(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            close(fd_);
            fd_ = -1;
        }
        int yes = 1;
        if (fd_ >= 0) setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~RawSocket() {
        if (fd_ >= 0) close(fd_);
    }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Reads until the peer closes or nothing arrives for `quiet`. closed() tells which.
    std::string ReadAll(std::chrono::milliseconds quiet = std::chrono::milliseconds(1500)) {
        std::string out;
        char buf[16384];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) return out;
            const ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                return out;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
    }
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

// The statuses of a stream of answers, in order: each answer's header is read and its body skipped
// by its Content-Length (a body that is absent, as after HEAD, is taken as absent when the next
// answer starts right after the header). Stops at anything that is not an answer.
inline std::vector<int> StatusCodes(const std::string& stream) {
    std::vector<int> codes;
    std::size_t at = 0;
    while (stream.compare(at, 9, "HTTP/1.1 ") == 0 && at + 12 <= stream.size()) {
        codes.push_back(std::stoi(stream.substr(at + 9, 3)));
        const auto end = stream.find("\r\n\r\n", at);
        if (end == std::string::npos) break;
        const std::string head = stream.substr(at, end - at);
        std::size_t length = 0;
        if (const auto cl = head.find("Content-Length: "); cl != std::string::npos)
            length = std::stoul(head.substr(cl + 16));
        at = end + 4;
        if (stream.compare(at, 9, "HTTP/1.1 ") != 0) at += length;
    }
    return codes;
}

}  // namespace servertest
