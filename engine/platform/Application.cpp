/*
 * Notes quit and open requests, then passes them to whatever handlers are set; with none set, the
 * record is the only effect. Fail ends in Quit, and both OpenURL and LaunchOpener ask
 * IsOpenableURL before an address goes further. Only LaunchOpener starts a process, and only
 * outside Emscripten builds.
 */
#include "engine/platform/Application.h"

#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace engine {

Application::Application(Log& log) : log_(log) {}

void Application::Quit() {
    ++quitCount_;
    if (quitHandler_) quitHandler_();
}

void Application::Fail(const std::string& reason) {
    log_.Error(reason);
    // Later failures are logged but do not replace the first. An empty reason becomes "failed",
    // because an empty failure_ means none is kept yet.
    if (failure_.empty()) failure_ = reason.empty() ? "failed" : reason;
    Quit();
}

void Application::OpenURL(std::string url) {
    // Recorded before the check, so a refused address is listed as well.
    openedUrls_.push_back(url);
    if (!openHandler_) return;
    if (!IsOpenableURL(url)) {
        log_.Error("Application: refused to open \"" + url + "\"");
        return;
    }
    openHandler_(url);
}

bool Application::IsOpenableURL(std::string_view url) {
    auto startsWithNoCase = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    std::size_t schemeLen = 0;
    if (startsWithNoCase("https://")) {
        schemeLen = 8;
    } else if (startsWithNoCase("http://")) {
        schemeLen = 7;
    } else if (startsWithNoCase("mailto:")) {
        schemeLen = 7;
    } else {
        return false;
    }
    // A bare scheme is refused: "mailto:" has 7 characters and schemeLen is 7.
    if (url.size() == schemeLen) return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7F;
    });
}

bool Application::LaunchOpener(const std::string& program, const std::string& url) {
    if (!IsOpenableURL(url)) return false;
#ifdef __EMSCRIPTEN__
    // A page starts no programs; the browser build opens addresses through its own handler.
    (void)program;
    return false;
#else
    std::string prog = program;
    std::string arg = url;
    char* argv[] = {prog.data(), arg.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // Without the waitpid a finished child would stay a zombie; a wait broken by a signal is taken
    // up again.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
#endif
}

}  // namespace engine
