/*
 * Runs a piece of sign-in work on its own thread and keeps its outcome, or the text of a standard
 * exception it threw, until Poll moves it out.
 */
#include "engine/signin/SignInTask.h"

#include <exception>

namespace engine::signin {

SignInTask::SignInTask(Work work) {
    thread_ = std::thread([this, work = std::move(work)] {
        OidcOutcome outcome;
        try {
            outcome = work(cancel_);
        } catch (const std::exception& ex) {
            outcome.kind = OidcOutcome::Kind::Refused;
            outcome.error = std::string("sign-in failed: ") + ex.what();
        }
        {
            std::lock_guard lock(mutex_);
            outcome_ = std::move(outcome);
        }
        // Set only after outcome_ has been stored, so a Poll that sees true finds the outcome in
        // place.
        finished_.store(true);
    });
}

SignInTask::~SignInTask() {
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

std::optional<OidcOutcome> SignInTask::Poll() {
    if (!finished_.load()) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (handedOver_) return std::nullopt;
    handedOver_ = true;
    return std::move(outcome_);
}

void SignInTask::Wait() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace engine::signin
