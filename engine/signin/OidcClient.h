#pragma once
// Sign-in with an OpenID Connect provider from a native program, as RFC 8252 and RFC 7636 ask:
// the authorization-code flow with PKCE (S256), the address handed to the system's browser, the
// answer taken on a loopback redirect (http://127.0.0.1:<random port>/callback) that exists only for
// the one sign-in, state and nonce checked, the ID token verified (IdToken.h) against the keys that
// the provider's discovery document points to. A refresh token, when the provider gives one, signs
// in again later without the browser.
//
// Every call here blocks (network, and the user in the browser): run them off the main thread
// (SignInTask.h). Nothing here logs a token or a code.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/signin/IdToken.h"

namespace engine::signin {

struct OidcProvider {
    std::string issuer;    // e.g. https://accounts.google.com
    std::string clientId;
    // Some providers give installed programs a client secret (which a program cannot keep secret,
    // so it protects nothing); sent only when set.
    std::string clientSecret;
    bool configured() const { return !issuer.empty() && !clientId.empty(); }
};

struct OidcTokens {
    std::string idToken;
    std::string refreshToken;  // empty when the provider gave none
    IdTokenClaims claims;
};

struct OidcOutcome {
    enum class Kind {
        SignedIn,
        Unreachable,  // the provider did not answer (down, no network)
        Refused,      // it answered, but with an error or with a token that failed its checks
        Cancelled,    // the user denied it, or did not finish in time, or the program stopped it
    };
    Kind kind = Kind::Refused;
    std::string error;  // for the log: what went wrong (never a token)
    OidcTokens tokens;
    bool signedIn() const { return kind == Kind::SignedIn; }
};

// Shows the authorization address to the user: the system's browser on the desktop. Called on the
// sign-in's own thread; false when nothing could be opened.
using BrowserOpener = std::function<bool(const std::string& url)>;

struct OidcOptions {
    std::chrono::seconds browserTimeout{300};  // how long the loopback redirect is waited for
    std::chrono::milliseconds httpTimeout{10000};
    // Seconds since the epoch, for the token's expiry (tests move it).
    std::function<std::int64_t()> clock;
    std::vector<std::string> scopes{"openid", "profile", "email"};
};

class OidcClient {
public:
    static constexpr std::size_t kMaxReplyBytes = 1u << 20;
    static constexpr const char* kCallbackPath = "/callback";

    explicit OidcClient(OidcProvider provider, OidcOptions options = {});

    // The whole interactive flow. `cancel` (may be null) stops the wait for the browser.
    OidcOutcome SignIn(const BrowserOpener& open, const std::atomic<bool>* cancel = nullptr);
    // A new ID token for a refresh token (no browser). The outcome's refresh token is the one to
    // keep (the provider may rotate it; if it sends none, the old one stays).
    OidcOutcome Refresh(const std::string& refreshToken);

    // The discovery document's endpoints.
    struct Endpoints {
        std::string authorization;
        std::string token;
        std::string jwks;
        std::vector<std::string> scopesSupported;
    };
    // Reads the discovery document (once; kept afterwards). nullopt with the outcome's kind and error.
    std::optional<Endpoints> Discover(OidcOutcome* failure);
    // Checks an ID token against this provider's keys (fetched on first use, and once more when a
    // token names a key the set does not hold: the provider rotated its keys).
    IdTokenCheck Verify(const std::string& idToken, const std::string& nonce);

    const OidcProvider& provider() const { return provider_; }

    // True for an address the flow may talk to: https, or http on a loopback host.
    static bool IsAllowedEndpoint(const std::string& url);

private:
    struct Reply {
        long status = 0;
        std::string body;
        std::string error;  // transport error: nothing came back
    };
    Reply Get(const std::string& url) const;
    Reply PostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& form) const;
    Reply Perform(const std::string& url, const std::string* body) const;
    std::optional<nlohmann::json> Jwks(bool refetch, std::string* why);
    // Reads a token endpoint reply into an outcome (checks the ID token with `nonce`).
    OidcOutcome TokenReply(const Reply& reply, const std::string& nonce);
    std::int64_t Now() const;

    OidcProvider provider_;
    OidcOptions options_;
    std::mutex mutex_;
    std::optional<Endpoints> endpoints_;
    std::optional<nlohmann::json> jwks_;
};

// Random bytes from the system's generator (OpenSSL), as base64url text: state, nonce, verifier.
std::string RandomToken(std::size_t bytes = 32);
// The PKCE S256 challenge of a verifier.
std::string PkceChallenge(const std::string& verifier);

}  // namespace engine::signin
