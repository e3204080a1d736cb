// A tiny OpenID provider for tests: a loopback HTTP server with a discovery document and a key set of
// RSA keys made with OpenSSL, and ID tokens signed here with those keys (or forged on purpose).
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

namespace servertest {

class OidcTestProvider {
public:
    OidcTestProvider();
    ~OidcTestProvider();

    const std::string& Issuer() const { return issuer_; }
    static constexpr const char* kAudience = "herdhop-test";

    // Claims of a good token for `subject`, issued at `now`, valid for an hour.
    nlohmann::json Claims(const std::string& subject, std::chrono::system_clock::time_point now) const;
    // A compact JWS of these claims, signed RS256 by the published key `kid` (unless the header says
    // otherwise: `header` entries replace the defaults).
    std::string Sign(const nlohmann::json& claims, const std::string& kid = "k1",
                     const nlohmann::json& header = nlohmann::json::object()) const;
    // Signed by a key that is not published, under the name of a published one.
    std::string SignWithForeignKey(const nlohmann::json& claims, const std::string& kid = "k1") const;
    // An HS256 token whose HMAC key is the published key's modulus text: a check that took the
    // algorithm from the token would accept it.
    std::string SignHs256(const nlohmann::json& claims, const std::string& kid = "k1") const;
    // Replaces the published keys by one new key under this name (a rotation).
    void Rotate(const std::string& kid);
    // While down, every path answers 503.
    void SetDown(bool down) { down_ = down; }
    int KeySetFetches() const { return jwksFetches_; }

private:
    struct Key {
        std::string kid;
        std::shared_ptr<EVP_PKEY> pkey;
    };
    static Key MakeKey(const std::string& kid);
    std::string KeySetJson() const;
    std::string SignWith(EVP_PKEY* key, const nlohmann::json& claims, const nlohmann::json& header) const;

    httplib::Server http_;
    std::thread thread_;
    std::string issuer_;
    mutable std::mutex mutex_;
    std::vector<Key> keys_;
    Key foreign_;
    std::atomic<bool> down_{false};
    std::atomic<int> jwksFetches_{0};
};

}  // namespace servertest
