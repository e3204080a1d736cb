// The browser build served by the game server: "/" and the build's files with their types, the
// gzip copies to browsers that accept them, 304 for a file the browser has, and nothing outside
// the folder or hidden in it.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "server/WebFiles.h"
#include "tests/support/TempDir.h"

namespace {

using server::HttpRequest;
using server::HttpResponse;
using server::WebFiles;

// Creates the parent folders first, so "sub/icon.png" needs no extra step. The unnamed stream
// closes at the end of the statement, so the file is complete when a test reads it.
void Write(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Compares names exactly, including case. A missing header gives an empty string, which is how the
// tests check that Content-Encoding was not sent.
std::string Header(const HttpResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers) {
        if (k == name) return v;
    }
    return {};
}

class WebFilesTest : public ::testing::Test {
protected:
    // The contents differ from file to file, so a body shows which one was sent. The ".gz" file
    // holds plain text, as the tests only compare bytes and never unpack it. db.js is a link with
    // an ordinary name that leads to a file outside the folder.
    WebFilesTest() : dir_("webfiles"), outside_("webfiles-outside") {
        Write(dir_ / "index.html", "<!doctype html>page");
        Write(dir_ / "herdhop.wasm", "wasm bytes");
        Write(dir_ / "herdhop.wasm.gz", "gzip of the wasm");
        Write(dir_ / "herdhop.js", "js");
        Write(dir_ / "manifest.webmanifest", "{}");
        Write(dir_ / "sub" / "icon.png", "png");
        Write(dir_ / ".secret", "hidden");
        Write(outside_ / "server.db", "the database");
        std::filesystem::create_symlink(outside_ / "server.db", dir_ / "db.js");
    }
    // Returns a request by value, so a test can change its method or add a tag before sending it.
    HttpRequest Get(const std::string& path, const std::string& acceptEncoding = "") {
        HttpRequest r;
        r.method = "GET";
        r.path = path;
        r.target = path;
        r.acceptEncoding = acceptEncoding;
        return r;
    }
    herdhop_test::TempDir dir_;
    herdhop_test::TempDir outside_;
};

TEST_F(WebFilesTest, ServesThePageAndItsFilesWithTheirTypes) {
    const WebFiles web(dir_.path());
    const struct {
        const char* path;
        const char* type;
        const char* body;
    } cases[] = {
        {"/", "text/html; charset=utf-8", "<!doctype html>page"},
        {"/index.html", "text/html; charset=utf-8", "<!doctype html>page"},
        {"/herdhop.wasm", "application/wasm", "wasm bytes"},
        {"/herdhop.js", "text/javascript; charset=utf-8", "js"},
        {"/manifest.webmanifest", "application/manifest+json", "{}"},
        {"/sub/icon.png", "image/png", "png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = web.Serve(Get(c.path));
        // Has to stop the test here, because the checks below read through r.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->contentType, c.type);
        EXPECT_EQ(r->body, c.body);
        // These requests accept no encoding, so even the wasm file, which has a gzip copy, goes
        // out plain.
        EXPECT_EQ(Header(*r, "Content-Encoding"), "");
        EXPECT_EQ(Header(*r, "Cache-Control"), "no-cache");
        // Expected also for files without a gzip copy, so that a cache keeps answers apart by what
        // the browser accepts.
        EXPECT_EQ(Header(*r, "Vary"), "Accept-Encoding");
    }
}

TEST_F(WebFilesTest, SendsTheGzipCopyOnlyToBrowsersThatAcceptIt) {
    const WebFiles web(dir_.path());
    // The encoding's name counts in any case and with any weight above zero, and "*" covers gzip
    // too. A weight of 0 refuses it although the name is there, so finding "gzip" in the text is
    // not enough.
    const struct {
        const char* accept;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br", true}, {"br;q=1.0, GZIP;q=0.5", true}, {"*", true},
        {"", false},                 {"gzip;q=0", false},            {"deflate, br", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accept);
        const auto r = web.Serve(Get("/herdhop.wasm", c.accept));
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->body, c.gzip ? "gzip of the wasm" : "wasm bytes");
        EXPECT_EQ(Header(*r, "Content-Encoding"), c.gzip ? "gzip" : "");
        EXPECT_EQ(r->contentType, "application/wasm");  // the type of the file, not of the copy
    }
    // A file without a gzip copy goes as it is.
    const auto js = web.Serve(Get("/herdhop.js", "gzip"));
    ASSERT_TRUE(js.has_value());
    EXPECT_EQ(js->body, "js");
    EXPECT_EQ(Header(*js, "Content-Encoding"), "");
}

TEST_F(WebFilesTest, AnswersNotModifiedToTheSameETag) {
    const WebFiles web(dir_.path());
    const auto first = web.Serve(Get("/herdhop.js"));
    ASSERT_TRUE(first.has_value());
    const std::string etag = Header(*first, "ETag");
    // An empty tag would turn the second request into an ordinary one and prove nothing about 304.
    ASSERT_FALSE(etag.empty());
    HttpRequest again = Get("/herdhop.js");
    again.ifNoneMatch = etag;
    const auto second = web.Serve(again);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->status, 304);
    EXPECT_TRUE(second->body.empty());
    // The compressed copy is another representation with its own tag.
    const auto gz = web.Serve(Get("/herdhop.wasm", "gzip"));
    const auto plain = web.Serve(Get("/herdhop.wasm"));
    // With one tag for both, a browser holding one form could be told 304 when it asked for the
    // other.
    EXPECT_NE(Header(*gz, "ETag"), Header(*plain, "ETag"));
}

TEST_F(WebFilesTest, LeavesEverythingElseToTheProtocol) {
    const WebFiles web(dir_.path());
    // Paths that climb with "..", even if they end inside the folder, a hidden file, folders, a
    // doubled slash, a missing file, the link to the outside, an encoded zero byte, a path of the
    // game's protocol and one without a leading slash. Serve and Handles must agree on each, since
    // what they decline is left to the protocol.
    for (const char* path : {"/../webfiles-outside/server.db", "/sub/../index.html", "/.secret", "/sub/", "//index.html",
                             "/missing.js", "/sub", "/db.js", "/index.html%00", "/ZB_User/Game_Clear", "relative"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(web.Serve(Get(path)).has_value());
        EXPECT_FALSE(web.Handles(Get(path)));
    }
    // The same path is served to GET, so here the method alone decides.
    HttpRequest post = Get("/index.html");
    post.method = "POST";
    EXPECT_FALSE(web.Serve(post).has_value());
    EXPECT_FALSE(web.Handles(post));
    HttpRequest head = Get("/");
    head.method = "HEAD";
    EXPECT_TRUE(web.Handles(head));
}

TEST_F(WebFilesTest, RefusesAFolderWithoutThePage) {
    // The first folder exists but has no index.html; the second does not exist. Both must fail
    // while the object is built, not at the first request.
    EXPECT_THROW(WebFiles(outside_.path()), std::runtime_error);
    EXPECT_THROW(WebFiles(outside_ / "nowhere"), std::runtime_error);
}

}  // namespace
