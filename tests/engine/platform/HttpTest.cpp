/*
 * Checks the HTTP layer without a network: first the pure encoding of forms and headers and the
 * completion rules of HttpRequest, then HttpClient on top of FakeHttpTransport. A posted request
 * stays in flight until Poll, WaitAll or BeginFrame lets its reply land, and the handler given to
 * the fake transport decides that reply. Game requests carry running numbers on top of this, and
 * their replies are handed over as a frame begins, which is what recording and playback rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/platform/FakeHttpTransport.h"
#include "engine/platform/HttpClient.h"

namespace engine {
namespace {

TEST(HttpForm, EncodesFieldsInOrderAsUrlEncodedUtf8) {
    struct Case {
        HttpFields fields;
        std::string body;
    };
    // A space becomes %20, not a plus sign, and a real plus becomes %2B, so the two stay distinct.
    // Bytes outside ASCII are escaped one at a time in upper-case hex. The NUL case passes its
    // length of 3, since a string built from the bare literal would stop after "a".
    const Case cases[] = {
        {{{"User_Code", "abc"}}, "User_Code=abc"},
        {{{"z", "1"}, {"a", "2"}, {"m", "3"}}, "z=1&a=2&m=3"},  // order as given, not sorted
        {{{"Quest_Info", "a&b=c"}}, "Quest_Info=a%26b%3Dc"},
        {{{"k&=", "v"}}, "k%26%3D=v"},
        {{{"Request_Nick", "\xEC\xA0\x9C\xEB\xB2\x84"}}, "Request_Nick=%EC%A0%9C%EB%B2%84"},
        {{{"s", "a b+c%d/e?f#g"}}, "s=a%20b%2Bc%25d%2Fe%3Ff%23g"},
        {{{"keep", "AZaz09-._~"}}, "keep=AZaz09-._~"},
        {{{"empty", ""}, {"x", "1"}}, "empty=&x=1"},
        {{{"nul", std::string("a\0b", 3)}}, "nul=a%00b"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HttpRequest::EncodeForm(c.fields), c.body);
}

TEST(HttpRequest, HeaderLinesRefuseWhatCouldSplitTheRequest) {
    struct Case {
        const char* name;
        const char* value;
        const char* line;  // "" = not sent
    };
    // A refused header yields an empty line as a whole; nothing is stripped and sent on. CR and LF
    // would end the header early and start another one, and a colon or space in the name would
    // shift where the value begins. A tab is allowed in a value, and an empty value is still sent.
    const Case cases[] = {
        {"Authorization", "Bearer a.b.c", "Authorization: Bearer a.b.c"},
        {"X-Tab", "a\tb", "X-Tab: a\tb"},
        {"X-Empty", "", "X-Empty: "},
        {"", "v", ""},
        {"Bad Name", "v", ""},
        {"Bad:Name", "v", ""},
        {"X-Split", "v\r\nX-Other: 1", ""},
        {"X-Newline", "v\n", ""},
        {"X-Del", "v\x7f", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HttpRequest::HeaderLine(c.name, c.value), c.line) << c.name;
}

TEST(HttpRequest, CompletionRules) {
    HttpRequest ok("u", {});
    EXPECT_FALSE(ok.isDone());
    ok.Complete(200, "body");
    EXPECT_TRUE(ok.isDone());
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.text, "body");
    ok.Complete(500, "late");  // only the first completion counts
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.text, "body");

    HttpRequest notFound("u", {});
    // An error status still keeps the body, so a caller can read what the server said about the
    // failure.
    notFound.Complete(404, "missing");
    EXPECT_EQ(notFound.error, "HTTP error 404");
    EXPECT_EQ(notFound.text, "missing");
    EXPECT_FALSE(notFound.ok());

    HttpRequest failed("u", {});
    // Failing without a reason still has to leave some error text, because a status of 0 alone
    // looks the same as a request that has no reply yet.
    failed.Fail("");
    EXPECT_FALSE(failed.error.empty());
    EXPECT_EQ(failed.status, 0);
}

// Gives each test a client over a fake transport whose handler picks the reply by the end of the
// URL: "/down" fails without a status, "/broken" answers 500, and other URLs echo the URL and
// fields back with 200.
class FakeHttp : public ::testing::Test {
protected:
    FakeHttp() {
        // The handler captures the fixture to count its calls, so the client must not outlive it;
        // as the last member declared, client is destroyed first.
        auto transport = std::make_unique<FakeHttpTransport>([this](const std::string& url, const HttpFields& fields) {
            ++calls;
            if (url.ends_with("/down")) return FakeHttpReply{0, "", "Couldn't connect to server"};
            if (url.ends_with("/broken")) return FakeHttpReply{500, "oops", ""};
            std::string echo = url;
            for (const auto& [k, v] : fields) echo += "|" + k + "=" + v;
            return FakeHttpReply{200, echo, ""};
        });
        // The raw pointer is taken before the move, because the client owns the transport from
        // then on. It stays valid only as long as client does.
        fake = transport.get();
        client = std::make_unique<HttpClient>(std::move(transport));
    }
    int calls = 0;
    FakeHttpTransport* fake = nullptr;
    std::unique_ptr<HttpClient> client;
};

TEST_F(FakeHttp, RepliesLandOnThePollAfterThePost) {
    auto req = client->PostForm("http://srv/ZB_User/Box_Open", {{"User_Code", "u1"}, {"pid", "3"}});
    EXPECT_FALSE(req->isDone());
    EXPECT_EQ(client->InFlight(), 1u);
    // Posting only queues the request: the handler has not run yet, and the Poll below both runs
    // it and completes the request.
    EXPECT_EQ(calls, 0);
    client->Poll();
    ASSERT_TRUE(req->isDone());
    EXPECT_TRUE(req->ok());
    EXPECT_EQ(req->status, 200);
    EXPECT_EQ(req->text, "http://srv/ZB_User/Box_Open|User_Code=u1|pid=3");
    EXPECT_EQ(client->InFlight(), 0u);
}

TEST_F(FakeHttp, RecordsEveryRequestWithItsFieldsInOrderAndItsBody) {
    client->PostForm("http://srv/a", {{"b", "2"}, {"a", "x&y=z \xEA\xB3\xA8"}});
    client->PostForm("http://srv/b", {});
    client->WaitAll();
    ASSERT_EQ(fake->Requests().size(), 2u);
    EXPECT_EQ(fake->Requests()[0]->url, "http://srv/a");
    // The recorded fields stay unescaped while Bodies holds the encoded form, so both views of one
    // request can be checked under the same index.
    EXPECT_EQ(fake->Requests()[0]->fields, (HttpFields{{"b", "2"}, {"a", "x&y=z \xEA\xB3\xA8"}}));
    EXPECT_EQ(fake->Bodies()[0], "b=2&a=x%26y%3Dz%20%EA%B3%A8");
    EXPECT_EQ(fake->Bodies()[1], "");
    EXPECT_TRUE(fake->Requests()[1]->isDone());
}

TEST_F(FakeHttp, ErrorsAndFailedStatusesAreReported) {
    auto down = client->PostForm("http://srv/down", {});
    auto broken = client->PostForm("http://srv/broken", {});
    client->Poll();
    // A transport failure brings its own message and no status. For the 500 the handler gave no
    // message, so the error text is derived from the status and the body is kept.
    EXPECT_EQ(down->error, "Couldn't connect to server");
    EXPECT_EQ(down->status, 0);
    EXPECT_EQ(broken->error, "HTTP error 500");
    EXPECT_EQ(broken->status, 500);
    EXPECT_EQ(broken->text, "oops");
}

TEST_F(FakeHttp, HeldRepliesWaitUntilReleased) {
    fake->Hold(true);
    auto a = client->PostForm("http://srv/a", {});
    auto b = client->PostForm("http://srv/b", {});
    client->Poll();
    // WaitAll has to return even though held replies cannot land; waiting for them here would
    // never end.
    client->WaitAll();
    EXPECT_FALSE(a->isDone());
    EXPECT_EQ(client->InFlight(), 2u);
    fake->Hold(false);
    client->Poll();
    EXPECT_TRUE(a->isDone());
    EXPECT_TRUE(b->isDone());
}

// The game's own requests are counted in order; a recorder is told the number of each as its reply
// is handed over (in the frame that first sees it), and a playback holds every reply until the
// frame recorded for it, whenever the transport has it.
TEST_F(FakeHttp, TheGamesRepliesAreNumberedAndHeldUntilTheirRecordedFrames) {
    std::vector<std::uint64_t> seen;
    // The observer gets only the number of the game request, and runs during BeginFrame rather
    // than when the reply lands.
    client->SetHandOverObserver([&](std::uint64_t i) { seen.push_back(i); });
    auto first = client->PostGameForm("http://srv/a", {});
    auto other = client->PostForm("http://srv/analytics", {});  // not one of the game's: not counted
    auto second = client->PostGameForm("http://srv/b", {});
    client->WaitAll();
    EXPECT_TRUE(seen.empty()) << "landed between frames: handed over as the next frame begins";
    client->BeginFrame();
    // The analytics post between the two takes no number, so they are 0 and 1 rather than 0 and 2.
    EXPECT_EQ(seen, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_TRUE(first->isDone() && second->isDone() && other->isDone());

    // Playback: reply 0 in frame 2, reply 1 in frame 1, reply 2 never within the recording's 4 frames.
    HttpClient playback(std::make_unique<FakeHttpTransport>(
        [](const std::string& url, const HttpFields&) { return FakeHttpReply{200, url, ""}; }));
    // The position in the list is the request number and the entry is the frame that may hand it
    // over, counted from 0. The second argument is the number of recorded frames, so frames 0 to 3
    // obey the list and from frame 4 on everything is released, kNever included.
    playback.HoldReplies({2, 1, HttpClient::kNever}, 4);
    std::vector<std::shared_ptr<HttpRequest>> r;
    for (const char* u : {"http://srv/0", "http://srv/1", "http://srv/2"}) r.push_back(playback.PostGameForm(u, {}));
    const auto done = [&] { return std::vector<bool>{r[0]->isDone(), r[1]->isDone(), r[2]->isDone()}; };
    std::vector<std::vector<bool>> perFrame;
    for (int frame = 0; frame < 6; ++frame) {
        playback.WaitAll();  // every reply has landed from the first frame on
        playback.BeginFrame();
        perFrame.push_back(done());
        // A reply that has landed but is held still counts as in flight; in frame 1, with only
        // reply 1 handed over, that makes 2.
        EXPECT_EQ(playback.InFlight(), static_cast<std::size_t>(std::count(perFrame.back().begin(), perFrame.back().end(), false)));
    }
    EXPECT_EQ(perFrame, (std::vector<std::vector<bool>>{{false, false, false},
                                                        {false, true, false},
                                                        {true, true, false},
                                                        {true, true, false},
                                                        {true, true, true},  // past the recording
                                                        {true, true, true}}));
    EXPECT_EQ(r[0]->text, "http://srv/0");
    EXPECT_TRUE(r[0]->ok());
}

// A game request sent again because its reply asked for it (503) keeps its number: the recorder is
// told it twice, and the game's next request is numbered as if there had been one post, as a
// playback (whose server answers the first post) numbers it.
TEST(HttpClient, AGameRequestSentAgainKeepsItsNumber) {
    int busy = 1;
    HttpClient client(std::make_unique<FakeHttpTransport>([&busy](const std::string& url, const HttpFields&) {
        // The URL test comes first, so only "/replay" uses up busy. Its first call sees 1 and
        // answers 503; the second sees 0 and falls through to 200.
        if (url.ends_with("/replay") && busy-- > 0) return FakeHttpReply{503, "busy", ""};
        return FakeHttpReply{200, url, ""};
    }));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;  // (request, frame)
    // frames() already includes the frame being started when the observer runs, so 1 is
    // subtracted: a reply handed over by the first BeginFrame is noted as frame 0.
    client.SetHandOverObserver([&](std::uint64_t i) { seen.emplace_back(i, client.frames() - 1); });
    auto first = client.PostGameForm("http://srv/replay", {{"Replay", "x"}});
    client.WaitAll();
    client.BeginFrame();
    ASSERT_TRUE(first->isDone());
    EXPECT_EQ(first->status, 503);
    // A frame without replies puts a gap between the two posts, so the second hand-over falls in
    // frame 2.
    client.BeginFrame();
    auto again = client.PostGameFormAgain(*first);
    EXPECT_EQ(again->fields, first->fields);
    client.WaitAll();
    client.BeginFrame();
    EXPECT_TRUE(again->ok());
    auto next = client.PostGameForm("http://srv/result", {});
    client.WaitAll();
    client.BeginFrame();
    // Request 0 is seen in frame 0 and again, after the empty frame 1, in frame 2. The result
    // request follows in frame 3 as number 1, because the repeat used up no number.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}, {0, 2}, {1, 3}}));
    EXPECT_EQ(next->gameNumber, 1);
}

// Without a handler a request still completes on Poll, with an error, so callers that wait for
// isDone do not hang.
TEST(FakeHttpTransport, WithoutAHandlerRequestsFail) {
    HttpClient client(std::make_unique<FakeHttpTransport>());
    auto req = client.PostForm("http://srv/a", {});
    client.Poll();
    EXPECT_TRUE(req->isDone());
    EXPECT_FALSE(req->error.empty());
}

TEST(HttpClient, WithoutATransportRequestsFailAtOnce) {
    HttpClient client(nullptr);
    auto req = client.PostForm("http://srv/a", {{"a", "1"}});
    // With no transport the request is already finished when PostForm returns, and nothing is
    // queued. It keeps its fields all the same, and Poll and WaitAll have to cope with having no
    // transport.
    EXPECT_TRUE(req->isDone());
    EXPECT_EQ(req->error, "no HTTP transport");
    EXPECT_EQ(req->fields, (HttpFields{{"a", "1"}}));
    client.Poll();
    client.WaitAll();
    EXPECT_EQ(client.InFlight(), 0u);
}

}  // namespace
}  // namespace engine
