/*
 * Runs a loopback HTTP server that publishes an issuer and its RSA public keys, and makes tokens
 * that match those keys or deliberately do not. A token starts as JSON from Claims, then a signing
 * method encodes header and claims, signs that text and appends the signature. The HTTP handlers
 * run on the server's threads while a test signs or rotates, so keys_ is read and replaced under
 * mutex_, and down_ and jwksFetches_ are atomic. The issuer holds the port, so it is known only
 * after the bind and is set before the listening thread starts.
 */
#include "tests/server/OidcTestProvider.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/hmac.h>
#include <openssl/rsa.h>

#include <stdexcept>

namespace servertest {
namespace {

using nlohmann::json;

// Tokens and JWKs use the URL-safe Base64 alphabet without padding, while EVP_EncodeBlock writes
// the standard one with padding, so its result is converted afterwards.
std::string Base64Url(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock appends: 4 bytes need (4 + 2) / 3 * 4 + 1 = 9.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    // n does not count the NUL, so this cuts it off; otherwise the padding loop would stop at
    // once.
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// Gives the number as big-endian bytes without leading zeros, the form a JWK wants before
// encoding: exponent 65537 is 01 00 01, published as "AQAB".
std::string BigNumParam(EVP_PKEY* key, const char* name) {
    // Starting from null makes OpenSSL allocate the number, so it must be freed here.
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("cannot read a key parameter");
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return bytes;
}

}  // namespace

// The deleter frees the key with its last holder, so a copied Key shares the same EVP_PKEY.
OidcTestProvider::Key OidcTestProvider::MakeKey(const std::string& kid) {
    EVP_PKEY* k = EVP_RSA_gen(2048);
    if (!k) throw std::runtime_error("cannot make an RSA key");
    return Key{kid, std::shared_ptr<EVP_PKEY>(k, EVP_PKEY_free)};
}

// The foreign key bears the same kid as the published one, so a lookup by kid succeeds and only
// the signature check can tell them apart.
OidcTestProvider::OidcTestProvider() : foreign_(MakeKey("k1")) {
    keys_.push_back(MakeKey("k1"));
    http_.Get("/.well-known/openid-configuration", [this](const httplib::Request&, httplib::Response& res) {
        if (down_) return void(res.status = 503);
        res.set_content(json{{"issuer", issuer_}, {"jwks_uri", issuer_ + "/jwks"}, {"id_token_signing_alg_values_supported", {"RS256"}}}.dump(),
                        "application/json");
    });
    http_.Get("/jwks", [this](const httplib::Request&, httplib::Response& res) {
        if (down_) return void(res.status = 503);
        // Counted after the down check, so a fetch answered with 503 does not raise the count.
        ++jwksFetches_;
        res.set_content(KeySetJson(), "application/json");
    });
    const int port = http_.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind the test provider");
    // Written before the thread starts and not changed later, which is why the handlers read it
    // without the lock.
    issuer_ = "http://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { http_.listen_after_bind(); });
    while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

OidcTestProvider::~OidcTestProvider() {
    // Stopping makes listen_after_bind return; without it the join would wait forever.
    http_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string OidcTestProvider::KeySetJson() const {
    std::lock_guard lock(mutex_);
    json keys = json::array();
    for (const auto& k : keys_)
        keys.push_back(json{{"kty", "RSA"},
                            {"use", "sig"},
                            {"alg", "RS256"},
                            {"kid", k.kid},
                            {"n", Base64Url(BigNumParam(k.pkey.get(), OSSL_PKEY_PARAM_RSA_N))},
                            {"e", Base64Url(BigNumParam(k.pkey.get(), OSSL_PKEY_PARAM_RSA_E))}});
    return json{{"keys", keys}}.dump();
}

// Times are whole seconds since the epoch. Passing a `now` two hours in the past gives a token
// that expired an hour ago.
json OidcTestProvider::Claims(const std::string& subject, std::chrono::system_clock::time_point now) const {
    const auto t = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return json{{"iss", issuer_}, {"aud", kAudience}, {"sub", subject}, {"iat", t}, {"exp", t + 3600},
                {"nonce", "n-0S6_WzA2Mj"}, {"email", subject + "@example.test"}};
}

// The signature covers the encoded header and claims joined by a dot, and is made with SHA-256 and
// the given key whatever `alg` the header names.
std::string OidcTestProvider::SignWith(EVP_PKEY* key, const json& claims, const json& header) const {
    const std::string input = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t len = 0;
    std::string sig;
    // The call with a null buffer only asks for the signature's size, 256 bytes for a 2048-bit
    // key; the next call writes it.
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
        sig.resize(len);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(input.data()), input.size());
        sig.resize(len);
    }
    EVP_MD_CTX_free(ctx);
    if (sig.empty()) throw std::runtime_error("cannot sign");
    return input + "." + Base64Url(sig);
}

// The key is chosen by the `kid` argument, not by a kid inside `header`, so a token can name one
// key and be signed by another.
std::string OidcTestProvider::Sign(const json& claims, const std::string& kid, const json& header) const {
    json h{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid}};
    h.update(header);
    // Sharing ownership keeps the key alive if Rotate drops it, so the slow signing can run
    // outside the lock.
    std::shared_ptr<EVP_PKEY> key;
    {
        std::lock_guard lock(mutex_);
        for (const auto& k : keys_)
            if (k.kid == kid) key = k.pkey;
        // An unknown kid still gets a genuine signature, from the first published key. There is
        // always one: the constructor adds a key and Rotate leaves exactly one.
        if (!key) key = keys_.front().pkey;
    }
    return SignWith(key.get(), claims, h);
}

std::string OidcTestProvider::SignWithForeignKey(const json& claims, const std::string& kid) const {
    return SignWith(foreign_.pkey.get(), claims, json{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid}});
}

std::string OidcTestProvider::SignHs256(const json& claims, const std::string& kid) const {
    const std::string input = Base64Url(json{{"alg", "HS256"}, {"typ", "JWT"}, {"kid", kid}}.dump()) + "." +
                              Base64Url(claims.dump());
    std::string secret;
    {
        std::lock_guard lock(mutex_);
        // The secret is the same Base64 text that the key set serves as "n", not the raw modulus
        // bytes.
        secret = Base64Url(BigNumParam(keys_.front().pkey.get(), OSSL_PKEY_PARAM_RSA_N));
    }
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()), reinterpret_cast<const unsigned char*>(input.data()),
         input.size(), mac, &macLen);
    return input + "." + Base64Url(std::string(reinterpret_cast<char*>(mac), macLen));
}

void OidcTestProvider::Rotate(const std::string& kid) {
    // Generating an RSA key is slow, so it happens before the lock is taken and does not hold up a
    // key set request.
    auto key = MakeKey(kid);
    std::lock_guard lock(mutex_);
    keys_.assign(1, std::move(key));
}

}  // namespace servertest
