#pragma once
// Checks an OpenID Connect ID token (a signed JWT) before the game trusts who it names: the
// signature against the provider's published keys (JWKS), then the issuer, the audience, the expiry
// and the nonce. Only RS256 signatures are accepted; the algorithm is taken from our expectation,
// never from the token, so "none" or an HMAC made with the public key cannot pass.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::signin {

struct IdTokenExpectation {
    std::string issuer;    // must equal `iss` exactly
    std::string audience;  // the client id: `aud` must be it or contain it (then `azp` must be it too)
    std::string nonce;     // empty: no nonce is required (a refreshed token); else `nonce` must equal it
    std::int64_t now = 0;  // seconds since the epoch
    std::int64_t leewaySeconds = 60;  // clock skew allowed on `exp` and `iat`
};

struct IdTokenClaims {
    std::string subject;  // `sub`
    std::string name;     // `name` (empty when absent)
    std::string email;    // `email` (empty when absent)
    std::int64_t expiresAt = 0;
    nlohmann::json all;   // every claim
};

struct IdTokenCheck {
    std::optional<IdTokenClaims> claims;  // set when the token passed every check
    std::string error;                    // why it did not
    bool ok() const { return claims.has_value(); }
};

// `jwks` is the provider's key set document ({"keys": [...]}).
IdTokenCheck VerifyIdToken(const std::string& token, const nlohmann::json& jwks, const IdTokenExpectation& expect);

// base64url without padding, as JWTs and PKCE use it.
std::string Base64UrlEncode(const std::string& bytes);
std::optional<std::string> Base64UrlDecode(const std::string& text);

}  // namespace engine::signin
