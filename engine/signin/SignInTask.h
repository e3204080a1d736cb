#pragma once
// One sign-in running on a thread of its own, so the game's frames go on while the user is in the
// browser. The main thread asks Poll() once a frame; the outcome is handed over exactly once.
// Destroying the task stops the wait for the browser and waits for the thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/signin/OidcClient.h"

namespace engine::signin {

class SignInTask {
public:
    using Work = std::function<OidcOutcome(const std::atomic<bool>& cancel)>;

    explicit SignInTask(Work work);
    ~SignInTask();
    SignInTask(const SignInTask&) = delete;
    SignInTask& operator=(const SignInTask&) = delete;

    // The outcome once the work has finished (given once; nullopt before and after).
    std::optional<OidcOutcome> Poll();
    // Blocks until the work has finished (tests and headless runs that must not race the clock).
    void Wait();
    bool finished() const { return finished_.load(); }

private:
    std::atomic<bool> cancel_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::optional<OidcOutcome> outcome_;
    bool handedOver_ = false;
    std::thread thread_;
};

}  // namespace engine::signin
