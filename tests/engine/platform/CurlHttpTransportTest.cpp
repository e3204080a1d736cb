/*
 * Runs the curl transport through HttpClient against a real HTTP server on loopback inside the
 * test process. PostForm hands back a shared request, Poll or WaitAll moves the transfer on the
 * test's thread, and the finished request carries status, text and error. The server answers from
 * its own threads, so the tests cover encoding, size bounds, timeouts and cancellation over real
 * sockets.
 */
#include "engine/platform/CurlHttpTransport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/platform/HttpClient.h"

namespace engine {
namespace {

// A small server on a free loopback port, answering a few paths.
class LocalServer {
public:
    // Routes are registered before the listening thread starts, because that thread reads them.
    // The constructor returns only once the server is running, so a test's first request finds it
    // listening.
    LocalServer() {
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // The raw body, then each decoded field as the server sees it.
            std::string out = req.get_header_value("Content-Type") + "\n" + req.body + "\n";
            // The decoded fields come out sorted by name, while the raw body above them keeps the
            // order in which they were sent.
            for (const auto& [k, v] : req.params) out += k + "=" + v + "\n";
            res.set_content(out, "text/plain");
        });
        server_.Post("/headers", [](const httplib::Request& req, httplib::Response& res) {
            std::string out;
            for (const char* h : {"Authorization", "X-Extra", "X-Bad"}) {
                // The "(none)" marker tells a header that never arrived from one that arrived
                // empty.
                out += std::string(h) + "=" + (req.has_header(h) ? req.get_header_value(h) : "(none)") + "\n";
            }
            res.set_content(out, "text/plain");
        });
        server_.Post("/status", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("busy", "text/plain");
        });
        server_.Post("/big", [](const httplib::Request&, httplib::Response& res) {
            // 5 MiB is 5242880 bytes, above the default bound of 4194304, and this reply announces
            // its length up front.
            res.set_content(std::string(5 * 1024 * 1024, 'x'), "text/plain");
        });
        server_.Post("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
            // A chunked reply announces no length, so its size shows only as data arrives. The
            // provider is called again with the growing offset: 96 chunks of 64 KiB reach 6 MiB,
            // and the next call ends the reply.
            res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
                const std::string chunk(64 * 1024, 'y');
                if (offset >= 6u * 1024u * 1024u) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), chunk.size());
            });
        });
        server_.Post("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex_);
            // The predicate handles spurious wake-ups and a release that happened before the wait
            // began; the ten seconds bound the wait if no release comes.
            released_.wait_for(lock, std::chrono::seconds(10), [this] { return release_; });
            res.set_content("late", "text/plain");
        });
        // Binding apart from listening makes the port known before the thread starts.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalServer() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so a handler about to sleep cannot miss the notification.
            release_ = true;
        }
        // Waiting handlers are woken before the join; otherwise shutdown could last until a slow
        // handler's ten seconds ran out.
        released_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
};

// A loopback port with nothing listening on it.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back; listen is never
    // called on it.
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class CurlHttp : public ::testing::Test {
protected:
    CurlHttp() {
        auto t = std::make_unique<CurlHttpTransport>();
        // The raw pointer is taken before the move gives ownership to the client. It is valid only
        // while the client keeps this transport.
        transport = t.get();
        client = std::make_unique<HttpClient>(std::move(t));
    }
    // Declared before the client, so it is destroyed after it: transfers still in flight end while
    // the server exists.
    LocalServer server;
    CurlHttpTransport* transport = nullptr;
    std::unique_ptr<HttpClient> client;
};

TEST_F(CurlHttp, SendsTheRequestHeadersThatAreSafeToSend) {
    auto req = client->PostForm(server.Url("/headers"), {{"a", "1"}},
                                {{"Authorization", "Bearer abc.def.ghi"},
                                 {"X-Extra", "one\ttwo"},
                                 {"X-Bad", "x\r\nAuthorization: Bearer forged"}});
    client->WaitAll();
    ASSERT_TRUE(req->ok()) << req->error;
    // The tab in X-Extra survives, but the X-Bad value contains a line break that would start a
    // second Authorization line, so the whole header is left out and the request still succeeds.
    EXPECT_EQ(req->text, "Authorization=Bearer abc.def.ghi\nX-Extra=one\ttwo\nX-Bad=(none)\n");
}

TEST_F(CurlHttp, PostsTheFormInOrderAndTheServerDecodesIt) {
    const HttpFields fields = {{"User_Code", "u-1"},
                               {"Quest_Info", "1,2&3=4"},
                               {"Request_Nick", "\xEC\xA0\x9C\xEB\xB2\x84 x+y"},
                               {"Auth_Type", "0"}};
    auto req = client->PostForm(server.Url("/echo"), fields);
    EXPECT_FALSE(req->isDone());  // nothing moves before the first poll
    client->WaitAll();
    ASSERT_TRUE(req->isDone());
    ASSERT_TRUE(req->ok()) << req->error;
    EXPECT_EQ(req->status, 200);
    // Commas, ampersands and equals signs inside values are percent-encoded, so "1,2&3=4" stays
    // one field. A space becomes %20 and a literal plus %2B, and non-ASCII text is encoded byte by
    // byte.
    const std::string expected =
        "application/x-www-form-urlencoded\n"
        "User_Code=u-1&Quest_Info=1%2C2%263%3D4&Request_Nick=%EC%A0%9C%EB%B2%84%20x%2By&Auth_Type=0\n"
        "Auth_Type=0\n"
        "Quest_Info=1,2&3=4\n"
        "Request_Nick=\xEC\xA0\x9C\xEB\xB2\x84 x+y\n"
        "User_Code=u-1\n";
    EXPECT_EQ(req->text, expected);
    EXPECT_EQ(client->InFlight(), 0u);
}

TEST_F(CurlHttp, SeveralRequestsInFlightEachGetTheirOwnReply) {
    std::vector<std::shared_ptr<HttpRequest>> reqs;
    for (int i = 0; i < 4; ++i) reqs.push_back(client->PostForm(server.Url("/echo"), {{"n", std::to_string(i)}}));
    EXPECT_EQ(client->InFlight(), 4u);
    client->WaitAll();
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(reqs[static_cast<std::size_t>(i)]->ok());
        // The newlines on both sides make the match cover a whole line of the reply.
        EXPECT_NE(reqs[static_cast<std::size_t>(i)]->text.find("\nn=" + std::to_string(i) + "\n"), std::string::npos);
    }
}

TEST_F(CurlHttp, PollingAloneCompletesARequest) {
    auto req = client->PostForm(server.Url("/echo"), {{"a", "1"}});
    // The bound turns a stuck transfer into a failure: 100000 rounds of at least 200 microseconds
    // allow 20 seconds or more.
    for (int i = 0; i < 100000 && !req->isDone(); ++i) {
        client->Poll();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->ok()) << req->error;
}

TEST_F(CurlHttp, AFailedStatusIsAnErrorThatKeepsTheBody) {
    auto req = client->PostForm(server.Url("/status"), {});
    client->WaitAll();
    EXPECT_EQ(req->status, 503);
    EXPECT_EQ(req->error, "HTTP error 503");
    // An error status still comes with a complete reply, so its body is kept beside the error.
    EXPECT_EQ(req->text, "busy");
}

TEST_F(CurlHttp, OversizeRepliesAreErrors) {
    // One path declares its length and the other does not, so the bound must hold both ways, with
    // no partial text left behind.
    for (const char* path : {"/big", "/big-chunked"}) {
        auto req = client->PostForm(server.Url(path), {});
        client->WaitAll();
        ASSERT_TRUE(req->isDone()) << path;
        EXPECT_NE(req->error.find("reply larger than 4194304 bytes"), std::string::npos) << path << ": " << req->error;
        EXPECT_TRUE(req->text.empty()) << path;
    }
}

TEST_F(CurlHttp, TheReplyBoundIsSettable) {
    transport->SetMaxReplyBytes(8 * 1024 * 1024);
    auto req = client->PostForm(server.Url("/big"), {});
    client->WaitAll();
    EXPECT_TRUE(req->ok()) << req->error;
    EXPECT_EQ(req->text.size(), 5u * 1024u * 1024u);
}

TEST_F(CurlHttp, ConnectionRefusedIsAnError) {
    auto req = client->PostForm("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", {{"a", "1"}});
    client->WaitAll();
    ASSERT_TRUE(req->isDone());
    EXPECT_FALSE(req->error.empty());
    // No HTTP reply ever came, so the status stays 0.
    EXPECT_EQ(req->status, 0);
}

TEST_F(CurlHttp, TheTimeoutEndsASlowRequest) {
    EXPECT_EQ(transport->Timeout(), std::chrono::milliseconds(15000));
    // 200 ms is far below the handler's ten-second wait, so only the timeout can end this request
    // early.
    transport->SetTimeout(std::chrono::milliseconds(200));
    auto req = client->PostForm(server.Url("/slow"), {});
    client->WaitAll();
    ASSERT_TRUE(req->isDone());
    // Leaving out the first letter lets the match accept either capitalisation.
    EXPECT_NE(req->error.find("imed out"), std::string::npos) << req->error;
}

TEST_F(CurlHttp, OnlyHttpAndHttpsAreSpoken) {
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "not a url"}) {
        auto req = client->PostForm(url, {});
        client->WaitAll();
        ASSERT_TRUE(req->isDone()) << url;
        EXPECT_FALSE(req->error.empty()) << url;
        EXPECT_TRUE(req->text.empty()) << url;
    }
}

TEST_F(CurlHttp, DestroyingTheTransportCancelsRequestsInFlight) {
    auto req = client->PostForm(server.Url("/slow"), {});
    // Nothing moves before the first poll, so this one gets the transfer going before it is
    // cancelled.
    client->Poll();
    // Dropping the transport must finish the request, which the test's shared pointer keeps alive.
    // The fixture's transport pointer dangles from here on.
    client->SetTransport(nullptr);
    ASSERT_TRUE(req->isDone());
    EXPECT_EQ(req->error, "request cancelled");
}

}  // namespace
}  // namespace engine
