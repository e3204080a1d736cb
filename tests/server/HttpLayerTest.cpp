// The HTTP layer seen from a raw socket: a request hidden in the body of a refused request never
// runs, HEAD answers carry no body, and nothing a client sends can forge an access-log line.
#include <algorithm>
#include <libxml/parser.h>

#include "tests/server/RawSocket.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using common::Protocol;

std::string Header(const std::string& method, const std::string& path, std::size_t contentLength,
                   const std::string& extra = "") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
           extra + "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

std::string SetNickRequest(const std::string& code, const std::string& nick) {
    const std::string body = "User_Code=" + code + "&Request_Nick=" + nick;
    return Header("POST", "/ZB_User/Set_Nick", body.size()) + body;
}

class HttpLayerTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        Login("player");
    }
    std::vector<std::string> AccessLines(std::size_t atLeast) {
        std::vector<std::string> lines;
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(*logMutex_);
                lines = accessLog_;
            }
            if (lines.size() >= atLeast) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }
};

TEST_F(HttpLayerTest, ARequestHiddenInARefusedBodyNeverRuns) {
    const std::string inner = SetNickRequest("player", "hacked");
    struct Outer {
        const char* what;
        std::string method, path;
        int status;
        bool declareTooMuch;  // Content-Length above the body limit
    };
    const std::vector<Outer> outers = {
        {"404", "POST", "/ZB_User/No_Such_Command", 404, false},
        {"405", "GET", "/ZB_User/Set_Nick", 405, false},
        {"413", "POST", "/ZB_User/Set_Nick", 413, true},
    };
    struct Offset {
        const char* what;
        std::size_t at;  // where the inner request starts on the connection; 0: right after the header
    };
    const std::vector<Offset> offsets = {{"at 4096", 4096}, {"at 8192", 8192}, {"beside the header end", 0}};
    for (const auto& o : outers) {
        for (const auto& off : offsets) {
            SCOPED_TRACE(std::string(o.what) + " with the inner request " + off.what);
            // The header's own length depends on the Content-Length digits: settle it first.
            std::size_t padding = 0;
            std::string header;
            for (int i = 0; i < 3; ++i) {
                const std::size_t length = o.declareTooMuch ? settings_.maxBodyBytes + 1 : padding + inner.size();
                header = Header(o.method, o.path, length);
                padding = off.at > header.size() ? off.at - header.size() : 0;
            }
            const std::string padded = "pad=" + std::string(padding >= 4 ? padding - 4 : 0, 'x');
            const std::string wire = header + (padding >= 4 ? padded : std::string(padding, 'x')) + inner;
            ASSERT_EQ(wire.find(inner), off.at ? off.at : header.size());

            RawSocket s(server_->Port());
            ASSERT_TRUE(s.ok());
            ASSERT_TRUE(s.Send(wire));
            const std::string answers = s.ReadAll();
            EXPECT_EQ(StatusCodes(answers), std::vector<int>{o.status}) << answers;
            EXPECT_TRUE(s.closed()) << "the connection closes after an answer given before the body";
            EXPECT_EQ(Login("player").nick, "dummy");
        }
    }
    // The same inner request on its own does run: the shape above is a real attack.
    RawSocket s(server_->Port());
    ASSERT_TRUE(s.Send(inner));
    EXPECT_EQ(StatusCodes(s.ReadAll(std::chrono::milliseconds(500))), std::vector<int>{200});
    EXPECT_EQ(Login("player").nick, "hacked");
}

TEST_F(HttpLayerTest, OneAnswerPerRequestOnAKeptAliveConnection) {
    // Refusals that come with no body keep the connection; each request gets its own answer in order.
    RawSocket s(server_->Port());
    const std::string get404 = "GET /nope HTTP/1.1\r\nHost: x\r\n\r\n";
    const std::string get405 = "GET /ZB_User/Set_Nick HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(s.Send(get404 + get405 + SetNickRequest("player", "second") + "GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(StatusCodes(s.ReadAll(std::chrono::milliseconds(800))), (std::vector<int>{404, 405, 200, 200}));
    EXPECT_FALSE(s.closed());
    EXPECT_EQ(Login("player").nick, "second");
}

TEST_F(HttpLayerTest, ExpectContinueIsAnsweredBeforeTheBodyOrRefusedWithoutIt) {
    // As libcurl sends larger forms: the header first, the body once the server says to go on.
    const std::string body = "User_Code=player&Request_Nick=continued";
    RawSocket s(server_->Port());
    ASSERT_TRUE(s.Send(Header("POST", "/ZB_User/Set_Nick", body.size(), "Expect: 100-continue\r\n")));
    const std::string interim = s.ReadAll(std::chrono::milliseconds(300));
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(s.Send(body));
    EXPECT_EQ(StatusCodes(s.ReadAll(std::chrono::milliseconds(300))), std::vector<int>{200});
    EXPECT_EQ(Login("player").nick, "continued");
    // A request refused from its header gets its final answer at once and the connection closes, so
    // a body sent anyway is never read.
    RawSocket refused(server_->Port());
    ASSERT_TRUE(refused.Send(Header("POST", "/ZB_User/No_Such_Command", body.size(), "Expect: 100-continue\r\n")));
    EXPECT_EQ(StatusCodes(refused.ReadAll(std::chrono::milliseconds(300))), std::vector<int>{404});
    EXPECT_TRUE(refused.closed());
}

TEST_F(HttpLayerTest, HeadAnswersCarryNoBody) {
    struct Case {
        const char* path;
        int status;
    };
    for (const auto& c : {Case{"/health", 200}, Case{"/ZB_User/Set_Nick", 405}, Case{"/nope", 404}}) {
        SCOPED_TRACE(c.path);
        RawSocket s(server_->Port());
        // A GET follows on the same connection: any body after the HEAD answer would show before it.
        ASSERT_TRUE(s.Send(std::string("HEAD ") + c.path + " HTTP/1.1\r\nHost: x\r\n\r\nGET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        const std::string answers = s.ReadAll(std::chrono::milliseconds(500));
        EXPECT_EQ(StatusCodes(answers), (std::vector<int>{c.status, 200})) << answers;
        const auto headEnd = answers.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos);
        EXPECT_EQ(answers.compare(headEnd + 4, 9, "HTTP/1.1 "), 0) << "bytes after the HEAD answer: " << answers;
        if (c.status == 200) {
            EXPECT_NE(answers.substr(0, headEnd).find("Content-Length: 15"), std::string::npos) << answers;
        }
    }
}

TEST_F(HttpLayerTest, NothingSentCanForgeOrSplitAnAccessLogLine) {
    struct Case {
        const char* what;
        std::string body;    // sent to User_QList: the extra field is refused and named in the outcome
        std::string logged;  // how the field name shows in the line
    };
    const std::vector<Case> cases = {
        {"line feed", "User_Code=player&x%0AFORGED+LINE=SECRETVALUE", "bad_request:x\\nFORGED\\x20LINE"},
        {"carriage return", "User_Code=player&x%0D%0AFORGED=SECRETVALUE", "bad_request:x\\r\\nFORGED"},
        {"escape sequence", "User_Code=player&%1B%5B31mred=SECRETVALUE", "bad_request:\\x1b[31mred"},
        {"NUL and DEL", "User_Code=player&a%00b%7F=SECRETVALUE", "bad_request:a\\x00b\\x7f"},
        {"backslash", "User_Code=player&a%5Cnb=SECRETVALUE", "bad_request:a\\\\nb"},
        {"C1 control", "User_Code=player&a%C2%85b=SECRETVALUE", "bad_request:a\\xc2\\x85b"},
    };
    for (const auto& c : cases) {
        const auto r = PostRaw("/ZB_User/User_QList", c.body);
        EXPECT_EQ(r.status, 400) << c.what << ": " << r.body;
    }
    // A line is written once its reply has gone out, so lines of requests on different connections
    // may trail or swap: wait for all of them and match each case by its outcome, not by position.
    std::vector<std::string> lines;
    for (int i = 0; i < 200; ++i) {
        lines.clear();
        for (const auto& l : AccessLines(0)) {
            if (l.find("/ZB_User/User_QList 400") != std::string::npos) lines.push_back(l);
        }
        if (lines.size() >= cases.size()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(lines.size(), cases.size());
    for (const auto& c : cases) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }),
                  1)
            << c.what << " not logged as " << c.logged;
    }
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("SECRETVALUE"), std::string::npos) << "a field value in the log: " << l;
        for (unsigned char ch : l) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << "byte " << int(ch) << " in " << l;
        // time address method path status bytes duration outcome: eight fields, whatever was sent.
        EXPECT_EQ(std::count(l.begin(), l.end(), ' '), 7) << l;
    }
}

// libxml2 refuses characters that XML 1.0 does not allow, as a strict reader of the user data would.
bool StrictXmlParses(const std::string& xml, std::string& error) {
    xmlResetLastError();
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "user_data.xml", "UTF-8",
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        error = e && e->message ? e->message : "unknown error";
        return false;
    }
    xmlFreeDoc(doc);
    return true;
}

TEST_F(HttpLayerTest, NicknamesHoldOnlyCharactersXmlAllowsAndNoControls) {
    struct Case {
        const char* what;
        std::string encoded;  // as the form carries it
        std::string raw;      // UTF-8
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"NUL", "ab%00cd", std::string("ab\0cd", 5), false},
        {"tab", "ab%09cd", "ab\tcd", false},
        {"line feed", "ab%0Acd", "ab\ncd", false},
        {"unit separator U+001F", "ab%1Fcd", "ab\x1f" "cd", false},
        {"DEL", "ab%7Fcd", "ab\x7f" "cd", false},
        {"C1 U+0080", "ab%C2%80cd", "ab\xc2\x80" "cd", false},
        {"C1 NEL U+0085", "ab%C2%85cd", "ab\xc2\x85" "cd", false},
        {"C1 U+009F", "ab%C2%9Fcd", "ab\xc2\x9f" "cd", false},
        {"U+FFFE", "ab%EF%BF%BEcd", "ab\xef\xbf\xbe" "cd", false},
        {"U+FFFF", "ab%EF%BF%BFcd", "ab\xef\xbf\xbf" "cd", false},
        {"no-break space U+00A0", "ab%C2%A0cd", "ab\xc2\xa0" "cd", true},
        {"replacement character U+FFFD", "ab%EF%BF%BDcd", "ab\xef\xbf\xbd" "cd", true},
        {"Hangul", "%ED%95%9C%EA%B8%80", "\xed\x95\x9c\xea\xb8\x80", true},
        {"emoji U+1F600", "ab%F0%9F%98%80", "ab\xf0\x9f\x98\x80", true},
    };
    for (const auto& c : cases) {
        const auto before = Login("player").nick;
        const auto r = PostRaw("/ZB_User/Set_Nick", "User_Code=player&Request_Nick=" + c.encoded);
        const auto after = Login("player");
        if (c.accepted) {
            EXPECT_FALSE(IsTampered(r)) << c.what << ": " << r.body;
            EXPECT_EQ(after.nick, c.raw) << c.what;
        } else {
            EXPECT_TRUE(IsTampered(r)) << c.what << ": " << r.body;
            EXPECT_EQ(r.Json().value("Reason", ""), "bad_nickname") << c.what;
            EXPECT_EQ(after.nick, before) << c.what;
        }
        // The same characters in an identity are refused as malformed.
        if (!c.accepted) {
            const auto id = PostRaw("/ZB_User/User_QList", "User_Code=id" + c.encoded);
            EXPECT_EQ(id.status, 400) << c.what << ": " << id.body;
        }
    }
}

TEST_F(HttpLayerTest, UserDataXmlStaysValidWhateverTheStoredNickname) {
    // Rows written before the character rule (or by hand) hold what the rule now refuses.
    const std::vector<std::pair<const char*, const char*>> stored = {
        {"C0 control", "6162" "01" "6364"},   {"DEL", "6162" "7F" "6364"},
        {"C1 control", "6162" "C285" "6364"}, {"U+FFFE", "6162" "EFBFBE" "6364"},
        {"U+FFFF", "6162" "EFBFBF" "6364"},   {"invalid UTF-8", "6162" "FF" "6364"},
        {"every class", "01" "0A" "7F" "C280" "C29F" "EFBFBE" "EFBFBF" "41"},
    };
    for (const auto& [what, hex] : stored) {
        Query(std::string("UPDATE accounts SET nick = CAST(X'") + hex + "' AS TEXT) WHERE user_code = 'player'");
        const auto r = Send(Protocol::User_Data, {"player", "0"});
        ASSERT_EQ(r.status, 200) << what;
        std::string error;
        EXPECT_TRUE(StrictXmlParses(r.body, error)) << what << ": " << error << "\n" << r.body;
        EXPECT_NE(ParseUserData(r.body).nick.find("\xef\xbf\xbd"), std::string::npos) << what;
    }
    // The check itself refuses such XML.
    std::string error;
    EXPECT_FALSE(StrictXmlParses("<?xml version=\"1.0\"?><a b=\"x\xef\xbf\xbfy\"/>", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace servertest
