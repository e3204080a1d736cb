/*
 * Runs one background task at a time and keeps its kind in step_, by which Finish decides what a
 * result means. SignIn starts a silent or a browser step; Poll collects the result, and Finish
 * stores the tokens, turns from silent to browser, or answers the caller. When signed in and idle,
 * Poll also starts renewals, so it has to be called regularly.
 */
#include "game/services/OidcAccount.h"

#include <chrono>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"

namespace game {

namespace {
using engine::signin::OidcOutcome;
using Kind = OidcOutcome::Kind;
}  // namespace

// provider_ copies the argument before client_ moves from it. Members are initialised in
// declaration order, so provider_ must stay declared ahead of client_.
OidcAccount::OidcAccount(engine::Engine& engine, engine::signin::OidcProvider provider, std::string refreshKey,
                         engine::signin::BrowserOpener open)
    : engine_(engine),
      provider_(provider),
      refreshKey_(std::move(refreshKey)),
      open_(std::move(open)),
      client_(std::make_shared<engine::signin::OidcClient>(std::move(provider))) {}

OidcAccount::~OidcAccount() = default;

void OidcAccount::SignIn(Done done) {
    if (task_ != nullptr && step_ != Step::Renew) return;
    done_ = std::move(done);
    if (!configured()) {
        Finish(OidcOutcome{Kind::Refused, "no sign-in provider is configured", {}});
        return;
    }
    task_.reset();  // a renewal in flight gives way to the sign-in
    auto* prefs = engine_.TryService<engine::Prefs>();
    const bool haveRefresh = prefs != nullptr && !prefs->GetString(refreshKey_).empty();
    Start(haveRefresh ? Step::Silent : Step::Browser);
}

void OidcAccount::Start(Step step) {
    step_ = step;
    // The task closures capture the client and their inputs by value, never this, so the worker
    // thread touches no member of the account.
    auto client = client_;
    if (step == Step::Browser) {
        engine_.log().Info("Sign-in: opening the browser for " + provider_.issuer);
        task_ = std::make_unique<engine::signin::SignInTask>(
            [client, open = open_](const std::atomic<bool>& cancel) { return client->SignIn(open, &cancel); });
        return;
    }
    const std::string refresh = engine_.Service<engine::Prefs>().GetString(refreshKey_);
    task_ = std::make_unique<engine::signin::SignInTask>(
        [client, refresh](const std::atomic<bool>&) { return client->Refresh(refresh); });
}

void OidcAccount::Poll() {
    if (task_ != nullptr) {
        if (auto outcome = task_->Poll()) {
            // Cleared before Finish, which may start a browser step or run a callback that signs
            // in again; a later reset would destroy that new task.
            task_.reset();
            Finish(std::move(*outcome));
        }
        return;
    }
    // Renew the session's ID token before the server would refuse it.
    if (!signedIn_ || claims_.expiresAt == 0) return;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto* prefs = engine_.TryService<engine::Prefs>();
    // With 301 seconds left nothing happens; at 300 the renewal starts.
    if (claims_.expiresAt - now > kRenewBeforeSeconds || prefs == nullptr || prefs->GetString(refreshKey_).empty()) return;
    Start(Step::Renew);
}

void OidcAccount::Wait() {
    if (task_ != nullptr) task_->Wait();
    // Polls once only: a refused silent sign-in has then moved on to the browser, and busy() is
    // still true.
    Poll();
}

void OidcAccount::Finish(Outcome outcome) {
    const Step step = step_;
    step_ = Step::None;
    auto* prefs = engine_.TryService<engine::Prefs>();
    if (outcome.signedIn()) {
        idToken_ = outcome.tokens.idToken;
        claims_ = outcome.tokens.claims;
        signedIn_ = step != Step::Renew || signedIn_;
        if (prefs != nullptr) {
            if (!outcome.tokens.refreshToken.empty()) {
                // A refresh reply without a new refresh token leaves the kept one in place. After
                // a browser sign-in without one, the kept token belongs to an earlier sign-in and
                // is deleted.
                prefs->SetString(refreshKey_, outcome.tokens.refreshToken);
            } else if (step == Step::Browser) {
                prefs->DeleteKey(refreshKey_);
            }
            prefs->Save();
        }
        if (step != Step::Renew) engine_.log().Info("Sign-in with " + provider_.issuer + " done.");
    } else {
        engine_.log().Warning("Sign-in with " + provider_.issuer + " failed: " + outcome.error);
        if (step == Step::Renew) {
            // The session goes on with the token it has; the next sign-in asks again.
            if (outcome.kind == Kind::Refused && prefs != nullptr) prefs->DeleteKey(refreshKey_);
            // Zero stops Poll from trying the renewal again on every call.
            claims_.expiresAt = 0;
            return;
        }
        // Only a refusal leads to the browser; other failures go to the caller and the refresh
        // token is kept.
        if (step == Step::Silent && outcome.kind == Kind::Refused) {
            // The kept refresh token is no longer good (revoked, expired): ask in the browser.
            if (prefs != nullptr) prefs->DeleteKey(refreshKey_);
            Start(Step::Browser);
            return;
        }
    }
    if (step == Step::Renew) return;
    // Moved out first, so the callback may call SignIn and store a new one.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(outcome);
}

void OidcAccount::SignOut() {
    // A sign-in still running is dropped and its callback is never called.
    task_.reset();
    step_ = Step::None;
    done_ = nullptr;
    signedIn_ = false;
    claims_.expiresAt = 0;  // no more renewals
    if (auto* prefs = engine_.TryService<engine::Prefs>()) {
        prefs->DeleteKey(refreshKey_);
        prefs->Save();
    }
}

}  // namespace game
