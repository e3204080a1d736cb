/*
 * Checks how Application handles quit requests and requests to open addresses. The first three
 * tests build a Log and an Application, install a counting or recording lambda where needed, and
 * compare the recorded state with what the handler received. The last two call static functions,
 * so they need neither object.
 */
#include "engine/platform/Application.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"

namespace engine {
namespace {

TEST(Application, QuitIsRecordedAndHandled) {
    Log log;
    Application app(log);
    EXPECT_FALSE(app.QuitRequested());
    int handled = 0;
    app.SetQuitHandler([&] { ++handled; });
    // Two requests must give two handler calls; a handler that fired only on the first would leave
    // handled at 1.
    app.Quit();
    app.Quit();
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.QuitCount(), 2);
    EXPECT_EQ(handled, 2);
}

TEST(Application, OpenedAddressesAreRecordedInOrder) {
    Log log;
    Application app(log);
    app.OpenURL("https://example.org/share?u=1");
    app.OpenURL("mailto:someone@example.org");
    EXPECT_EQ(app.OpenedURLs(), (std::vector<std::string>{"https://example.org/share?u=1", "mailto:someone@example.org"}));
    // With no handler installed, accepted addresses are still recorded and nothing is logged.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(Application, OnlySafeAddressesReachTheHandler) {
    Log log;
    Application app(log);
    std::vector<std::string> opened;
    app.SetOpenURLHandler([&](const std::string& url) { opened.push_back(url); });
    app.OpenURL("https://example.org/a");
    app.OpenURL("--help");
    app.OpenURL("file:///etc/passwd");
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/a"});
    EXPECT_EQ(app.OpenedURLs().size(), 3u);  // every request is still recorded
    EXPECT_TRUE(log.Contains("refused to open \"--help\""));
    EXPECT_TRUE(log.Contains("refused to open \"file:///etc/passwd\""));
}

TEST(Application, OpenableAddresses) {
    // Upper-case schemes pass, a scheme with nothing after it does not, and a space, newline or
    // DEL character rules out an otherwise accepted address.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/x?a=1&b=2", true},
        {"HTTP://EXAMPLE.ORG", true},
        {"mailto:a@b.c", true},
        {"https://", false},
        {"ftp://example.org", false},
        {"javascript:alert(1)", false},
        {"-v", false},
        {"", false},
        {"https://example.org/a b", false},
        {"https://example.org/\nrm", false},
        {"https://example.org/\x7f", false},
    };
    for (const auto& [url, ok] : cases) {
        EXPECT_EQ(Application::IsOpenableURL(url), ok) << url;
    }
}

TEST(Application, LaunchOpenerStartsTheProgramOnlyForOpenableAddresses) {
    // The standard command "true" ignores its arguments, so this shows only that the program was
    // started.
    EXPECT_TRUE(Application::LaunchOpener("true", "https://example.org/"));
    EXPECT_FALSE(Application::LaunchOpener("/nonexistent/opener", "https://example.org/"));
    // The program is the same as above, so false must come from the address check.
    EXPECT_FALSE(Application::LaunchOpener("true", "https://example.org/; rm -rf x"));
    EXPECT_FALSE(Application::LaunchOpener("true", "--version"));
}

}  // namespace
}  // namespace engine
