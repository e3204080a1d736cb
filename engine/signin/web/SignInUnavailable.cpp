// The browser build: a page cannot listen on a loopback port, and the redirect form of the flow is
// not built yet, so sign-in with a provider answers "unavailable" here and the game starts as a
// guest. The same interface as the native build.
#include <stdexcept>

#include "engine/signin/IdToken.h"
#include "engine/signin/OidcClient.h"
#include "engine/signin/SignInTask.h"

namespace engine::signin {

namespace {
constexpr const char* kUnavailable = "sign-in with a provider is not available in the browser";
}

std::string Base64UrlEncode(const std::string&) { return {}; }
std::optional<std::string> Base64UrlDecode(const std::string&) { return std::nullopt; }
IdTokenCheck VerifyIdToken(const std::string&, const nlohmann::json&, const IdTokenExpectation&) {
    return IdTokenCheck{std::nullopt, kUnavailable};
}
std::string RandomToken(std::size_t) { throw std::runtime_error(kUnavailable); }
std::string PkceChallenge(const std::string&) { throw std::runtime_error(kUnavailable); }

OidcClient::OidcClient(OidcProvider provider, OidcOptions options)
    : provider_(std::move(provider)), options_(std::move(options)) {}
OidcOutcome OidcClient::SignIn(const BrowserOpener&, const std::atomic<bool>*) {
    return OidcOutcome{OidcOutcome::Kind::Unreachable, kUnavailable, {}};
}
OidcOutcome OidcClient::Refresh(const std::string&) { return OidcOutcome{OidcOutcome::Kind::Unreachable, kUnavailable, {}}; }
std::optional<OidcClient::Endpoints> OidcClient::Discover(OidcOutcome* failure) {
    if (failure != nullptr) *failure = OidcOutcome{OidcOutcome::Kind::Unreachable, kUnavailable, {}};
    return std::nullopt;
}
IdTokenCheck OidcClient::Verify(const std::string&, const std::string&) { return IdTokenCheck{std::nullopt, kUnavailable}; }
bool OidcClient::IsAllowedEndpoint(const std::string&) { return false; }

// No threads in the page: the work runs at once.
SignInTask::SignInTask(Work work) {
    outcome_ = work(cancel_);
    finished_.store(true);
}
SignInTask::~SignInTask() = default;
std::optional<OidcOutcome> SignInTask::Poll() {
    if (handedOver_) return std::nullopt;
    handedOver_ = true;
    return std::move(outcome_);
}
void SignInTask::Wait() {}

}  // namespace engine::signin
