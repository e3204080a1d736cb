// Requests shaped to attack the server: ambiguous framing, bodies that lie about their type, chunked
// bodies beyond the limit, slow and idle clients, more connections than the server holds.
#include <thread>

#include "tests/server/RawSocket.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using namespace std::chrono_literals;

class AttackTest : public ServerTest {
protected:
    server::Settings MakeSettings() const override {
        auto s = ServerTest::MakeSettings();
        s.requestTimeout = 400ms;
        s.keepAliveTimeout = 300ms;
        s.maxConnections = 12;
        return s;
    }
    void SetUp() override {
        ServerTest::SetUp();
        Login("player");
    }
    std::vector<std::string> AccessLines() {
        std::lock_guard lock(*logMutex_);
        return accessLog_;
    }
    bool LogHas(const std::string& text) {
        for (int i = 0; i < 100; ++i) {
            for (const auto& l : AccessLines())
                if (l.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
};

TEST_F(AttackTest, AmbiguousFramingIsRefusedAndTheHiddenRequestNeverRuns) {
    const std::string body = "User_Code=player&Request_Nick=smuggled";
    const std::string inner = "POST /ZB_User/Set_Nick HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string chunk0 = "0\r\n\r\n";
    const std::string head = "POST /ZB_User/User_QList HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    struct Case {
        const char* what;
        std::string wire;
    };
    const std::vector<Case> cases = {
        {"chunked, then a length", head + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n" + chunk0 + inner},
        {"a length, then chunked", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk0 + inner},
        {"two equal lengths", head + "Content-Length: 16\r\nContent-Length: 16\r\n\r\nUser_Code=player" + inner},
        {"two different lengths", head + "Content-Length: 16\r\nContent-Length: 0\r\n\r\nUser_Code=player" + inner},
        {"a list of lengths", head + "Content-Length: 16, 16\r\n\r\nUser_Code=player" + inner},
        {"a coding that is not chunked", head + "Transfer-Encoding: gzip\r\n\r\n" + inner},
        {"chunked not last", head + "Transfer-Encoding: chunked, gzip\r\n\r\n" + chunk0 + inner},
        {"chunked twice", head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk0 + inner},
        {"a negative length", head + "Content-Length: -1\r\n\r\n" + inner},
    };
    for (const auto& c : cases) {
        RawSocket s(server_->Port());
        ASSERT_TRUE(s.Send(c.wire)) << c.what;
        const auto answers = s.ReadAll();
        EXPECT_EQ(StatusCodes(answers), std::vector<int>{400}) << c.what << ": " << answers;
        EXPECT_TRUE(s.closed()) << c.what;
        EXPECT_EQ(Login("player").nick, "dummy") << c.what;
    }
    EXPECT_TRUE(LogHas("bad_request:framing")) << "the refusals are logged";
}

TEST_F(AttackTest, OnlyAFormBodyIsReadAsAForm) {
    struct Case {
        const char* type;
        int status;
    };
    const std::vector<Case> cases = {
        {"application/x-www-form-urlencoded", 200},
        {"application/x-www-form-urlencoded; charset=UTF-8", 200},
        {"Application/X-WWW-Form-URLEncoded", 200},
        {"application/x-www-form-urlencodedXYZ", 415},
        {"application/x-www-form-urlencoded-extra; charset=utf-8", 415},
        {"multipart/form-data; boundary=zzz", 415},
        {"text/plain", 415},
        {"application/json", 415},
    };
    for (const auto& c : cases) {
        const auto r = PostRaw("/ZB_User/User_QList", "User_Code=player", c.type);
        EXPECT_EQ(r.status, c.status) << c.type << ": " << r.body;
    }
    // An unparsable multipart body is refused for its type, not read.
    const auto r = PostRaw("/ZB_User/User_QList", "--zzz\r\nnot really\r\n", "multipart/form-data; boundary=zzz");
    EXPECT_EQ(r.status, 415);
}

TEST_F(AttackTest, ChunkedBodiesAreLimitedWhileTheyArrive) {
    RawSocket s(server_->Port());
    ASSERT_TRUE(s.Send("POST /ZB_User/User_QList HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n"));
    // Four times the limit in 64 KB chunks; the server answers once the limit is passed and stops
    // reading, so the sender may see its connection end before it is done.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
    std::size_t sent = 0;
    while (sent < 4 * settings_.maxBodyBytes && s.Send(chunk)) sent += 0x10000;
    const auto answers = s.ReadAll();
    EXPECT_EQ(StatusCodes(answers), std::vector<int>{413}) << answers.substr(0, 300);
    EXPECT_NE(answers.find("\"Field\":\"body\""), std::string::npos);
    EXPECT_TRUE(LogHas("413")) << "logged";
    // A chunked form within the limit is read as any other.
    RawSocket ok(server_->Port());
    ASSERT_TRUE(ok.Send("POST /ZB_User/User_QList HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n5\r\nUser_\r\nb\r\nCode=player\r\n0\r\n\r\n"));
    EXPECT_EQ(StatusCodes(ok.ReadAll(500ms)), std::vector<int>{200});
}

TEST_F(AttackTest, AThousandFriendsAreRanked) {
    // The friend list as the social service sends it: ids, names and paging, about 90 KB as a form.
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i) {
        const std::string code = "friend-" + std::to_string(100000000000000 + i);
        list.push_back({{"name", "Friend Number " + std::to_string(i)}, {"id", code}});
        if (i % 100 == 0) {
            Login(code);
            GameEnd(code, QuestInfo({}), 0, 10 + i);
        }
    }
    GameEnd("player", QuestInfo({}), 0, 500);
    const nlohmann::json data = {{"data", list}, {"paging", {{"cursors", {{"before", "QVFIUjBa"}, {"after", "QVFIUmRa"}}}}},
                                 {"summary", {{"total_count", 1000}}}};
    server::Form f;
    for (const auto& [k, v] : Fields{{"User_Code", "player"}, {"Theme", "1"}, {"data", data.dump()}, {"Auth_Type", "2"},
                                     {"nickname", "dummy"}, {"Id", "1"}})
        f.Add(k, v);
    const std::string body = f.Encode();
    EXPECT_GT(body.size(), 64u * 1024) << "a realistic list is larger than the old 64 KB limit";
    const auto r = PostRaw("/ZB_User/Friends_Ranking", body);
    ASSERT_EQ(r.status, 200) << r.body.substr(0, 300);
    const auto j = r.Json();
    EXPECT_EQ(j.at("Friends").size(), 11u);
    EXPECT_EQ(j.at("MyRanking").at("Rank"), 6);  // 510, 610, 710, 810 and 910 m are ahead of 500 m
}

TEST_F(AttackTest, SlowClientsAreCutOffAtTheDeadlineWhileOthersAreAnswered) {
    // A header that trickles in: one byte every 50 ms never completes within the 400 ms deadline.
    RawSocket slow(server_->Port());
    std::atomic<bool> cut{false};
    std::thread trickle([&] {
        const std::string header = "POST /ZB_User/User_QList HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(200, 'p');
        for (char c : header) {
            if (!slow.Send(std::string(1, c))) {
                cut = true;
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    // Meanwhile the server answers at once.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("/health").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 350ms) << "answered before the slow client's deadline";
    trickle.join();
    slow.ReadAll(200ms);
    EXPECT_TRUE(cut || slow.closed()) << "the slow connection was closed";
    // Its line names the address and what was read, with the time since its first byte.
    EXPECT_TRUE(LogHas("127.0.0.1 - - - 0B")) << "logged";
    EXPECT_TRUE(LogHas("timeout:header:")) << "logged";
}

TEST_F(AttackTest, IdleConnectionsCloseAndAFullServerAnswers503) {
    // An idle keep-alive connection is closed after its timeout.
    {
        RawSocket idle(server_->Port());
        ASSERT_TRUE(idle.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        const auto t0 = std::chrono::steady_clock::now();
        idle.ReadAll(2000ms);
        EXPECT_TRUE(idle.closed());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    }
    // More connections than the cap, each in the middle of a header (idle ones would be closed at
    // once at this load): at most 12 are held, the others get 503 with Retry-After at once.
    client_.reset();
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<RawSocket>(server_->Port()));
        ASSERT_TRUE(held.back()->Send("GET /health HTTP/1.1\r\n"));
    }
    std::this_thread::sleep_for(150ms);
    int refused = 0;
    for (auto& h : held) {
        const auto answer = h->ReadAll(20ms);
        if (answer.empty()) continue;
        EXPECT_EQ(StatusCodes(answer), std::vector<int>{503}) << answer;
        EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;
        ++refused;
    }
    EXPECT_GE(refused, 4);
    // The held ones are cut off at the request deadline; then there is room again.
    std::this_thread::sleep_for(500ms);
    for (auto& h : held) {
        h->ReadAll(100ms);
        EXPECT_TRUE(h->closed());
    }
    held.clear();
    RawSocket again(server_->Port());
    ASSERT_TRUE(again.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(StatusCodes(again.ReadAll(500ms)), std::vector<int>{200});
}

}  // namespace
}  // namespace servertest
