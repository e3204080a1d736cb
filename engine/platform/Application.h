#pragma once
// The application: quitting and opening an address in the browser. Both are recorded, so headless
// runs and tests can see them; a program that has a window sets handlers that act on them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

class Application {
public:
    explicit Application(Log& log);

    // Records the request and calls the quit handler, when one is set.
    void Quit();
    bool QuitRequested() const { return quitCount_ > 0; }
    int QuitCount() const { return quitCount_; }

    // The program cannot go on (broken packaged content): logs the reason as an error, keeps the
    // first one, and quits. The program's main() reports it and ends with a failure status.
    void Fail(const std::string& reason);
    const std::string& Failure() const { return failure_; }

    // Records the address and passes it to the open handler, when one is set.
    void OpenURL(std::string url);
    const std::vector<std::string>& OpenedURLs() const { return openedUrls_; }

    void SetQuitHandler(std::function<void()> handler) { quitHandler_ = std::move(handler); }
    void SetOpenURLHandler(std::function<void(const std::string&)> handler) { openHandler_ = std::move(handler); }

    // True for an address that is safe to hand to the desktop's opener: an http, https or mailto
    // address without spaces or control characters (nothing that could be read as an option).
    static bool IsOpenableURL(std::string_view url);
    // Starts `program url` directly (no shell) and does not wait for it; the child is reaped in the
    // background. False when the address is not openable or the program could not be started.
    // A desktop build sets `[](auto& u) { Application::LaunchOpener("xdg-open", u); }` as its handler.
    static bool LaunchOpener(const std::string& program, const std::string& url);

private:
    Log& log_;
    int quitCount_ = 0;
    std::string failure_;
    std::vector<std::string> openedUrls_;
    std::function<void()> quitHandler_;
    std::function<void(const std::string&)> openHandler_;
};

}  // namespace engine
