// Checks OpenID Connect ID tokens: the signature against the provider's published keys, then the
// issuer, the audience and the token's time window. The keys come from the provider's discovery
// document (its `jwks_uri`); they are fetched on first need, kept, and fetched again when a token
// names a key that is not held (a rotation), at most once per refetch interval.
//
//   IdTokenVerifier v({.issuer = "https://id.example", .audience = "herdhop"});
//   IdTokenClaims c = v.Verify(token);   // throws TokenError or ProviderUnavailable
//
// Only RS256, RS384 and RS512 are accepted: the algorithm is taken from the key's type, never from
// the token alone, so a token cannot pick a weaker check ("none", an HMAC keyed with the public key).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

// The token cannot be taken: reason() is "token_expired" or "token_invalid"; what() says why.
class TokenError : public std::runtime_error {
public:
    TokenError(std::string reason, const std::string& message)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    const std::string& reason() const { return reason_; }

private:
    std::string reason_;
};

// The provider's discovery document or key set could not be fetched or read (a token whose key is
// held is still checked without the provider).
class ProviderUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IdTokenClaims {
    std::string subject;  // sub
    std::string issuer;   // iss
    std::string email;    // empty when absent
    std::string name;     // empty when absent
    std::chrono::system_clock::time_point expires;
};

struct OidcSettings {
    std::string issuer;    // exactly as tokens carry it in `iss`
    std::string audience;  // the client id tokens are issued to
    std::chrono::seconds leeway{60};               // allowed clock difference for exp, nbf and iat
    std::chrono::seconds keyRefetchInterval{10};   // an unknown kid fetches the key set at most this often
    std::chrono::milliseconds fetchTimeout{5000};  // one fetch of the discovery document or key set
    // Tokens already verified are taken again without the signature check until they expire (a
    // client sends one token with every request for its hour); 0 turns the memory off.
    std::size_t cachedTokens = 4096;
};

// Fetches a document by HTTP(S) GET; returns the body, throws std::runtime_error on any failure
// (no answer, a status other than 200, a body over 1 MB).
using DocumentFetch = std::function<std::string(const std::string& url, std::chrono::milliseconds timeout)>;
// libcurl; follows no redirects.
std::string FetchDocument(const std::string& url, std::chrono::milliseconds timeout);

// Why an issuer or key-set address cannot serve (nullopt when it can): it must be https, or http on a
// loopback host (a provider run beside the server, as in tests and development).
std::optional<std::string> ProviderUrlProblem(std::string_view url);

class IdTokenVerifier {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    explicit IdTokenVerifier(OidcSettings settings, DocumentFetch fetch = FetchDocument, Clock clock = {});
    ~IdTokenVerifier();
    IdTokenVerifier(const IdTokenVerifier&) = delete;
    IdTokenVerifier& operator=(const IdTokenVerifier&) = delete;

    // Safe to call from any number of threads.
    IdTokenClaims Verify(std::string_view token);

    const OidcSettings& settings() const { return settings_; }

    // The `iss` a token claims, unchecked (empty when it cannot be read): to pick the provider whose
    // verifier then checks everything.
    static std::string ClaimedIssuer(std::string_view token);

private:
    struct Keys;
    // The whole check of a token not verified before.
    IdTokenClaims Check(std::string_view token, std::chrono::system_clock::time_point now);
    std::shared_ptr<const Keys> CurrentKeys();
    // Fetches discovery (once) and the key set; returns the new keys, or the held ones when another
    // thread fetched meanwhile or the last fetch is more recent than the refetch interval.
    std::shared_ptr<const Keys> Refresh(const std::shared_ptr<const Keys>& seen);

    OidcSettings settings_;
    DocumentFetch fetch_;
    Clock clock_;
    std::mutex mutex_;        // guards keys_, jwksUri_, lastFetch_
    std::mutex fetchMutex_;   // one fetch at a time
    std::shared_ptr<const Keys> keys_;
    std::string jwksUri_;
    std::chrono::steady_clock::time_point lastFetch_{};
    bool fetched_ = false;
    std::mutex cacheMutex_;
    std::unordered_map<std::string, IdTokenClaims> verified_;  // token -> its claims
};

}  // namespace server
