#pragma once
// One account with an OpenID Connect provider, as a sign-in backend keeps it: signs in (silently
// with the refresh token kept in the preferences when there is one, else through the browser),
// holds the verified ID token that the game server is shown, renews it before it expires, and
// forgets the refresh token on sign-out. The network work runs on a thread of its own; Poll(), on
// the main thread, hands over what has finished. The tokens are never logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/signin/OidcClient.h"
#include "engine/signin/SignInTask.h"

namespace engine {
class Engine;
}

namespace game {

class OidcAccount {
public:
    // The answer to one sign-in: ok, or unreachable / refused / cancelled with a reason.
    using Outcome = engine::signin::OidcOutcome;
    using Done = std::function<void(const Outcome&)>;
    // An ID token this close to its expiry is renewed (with the refresh token) before requests use it.
    static constexpr std::int64_t kRenewBeforeSeconds = 300;

    // `refreshKey`: the preference that keeps the refresh token. `open` shows the sign-in page.
    OidcAccount(engine::Engine& engine, engine::signin::OidcProvider provider, std::string refreshKey,
                engine::signin::BrowserOpener open);
    ~OidcAccount();

    bool configured() const { return provider_.configured(); }
    const engine::signin::OidcProvider& provider() const { return provider_; }

    // Starts a sign-in (ignored while one runs: the first caller's `done` is answered).
    void SignIn(Done done);
    // Hands over a finished sign-in or renewal; renews the ID token when it is about to expire.
    void Poll();
    // Blocks until the running sign-in has finished (headless runs and tests), then polls.
    void Wait();
    bool busy() const { return task_ != nullptr; }

    bool signedIn() const { return signedIn_; }
    // Forgets the refresh token (the next start does not sign in silently). The ID token of this
    // session stays for the requests that still name the account until the game restarts.
    void SignOut();

    const std::string& idToken() const { return idToken_; }
    const engine::signin::IdTokenClaims& claims() const { return claims_; }

private:
    enum class Step { None, Silent, Browser, Renew };
    void Start(Step step);
    void Finish(Outcome outcome);

    engine::Engine& engine_;
    engine::signin::OidcProvider provider_;
    std::string refreshKey_;
    engine::signin::BrowserOpener open_;
    std::shared_ptr<engine::signin::OidcClient> client_;
    std::unique_ptr<engine::signin::SignInTask> task_;
    Step step_ = Step::None;
    Done done_;
    bool signedIn_ = false;
    std::string idToken_;
    engine::signin::IdTokenClaims claims_;
};

}  // namespace game
