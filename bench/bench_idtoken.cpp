// The sign-in check's own cost: verifying an ID token whose key the server holds (an RS256 signature
// check and the claims), taking one verified before, and refusing a forged one. Keys are made and tokens signed here with OpenSSL;
// the key set is served from memory, so nothing but the check is measured.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "server/auth/IdTokenVerifier.h"

namespace {

using nlohmann::json;

// EVP_EncodeBlock writes four characters for every three bytes begun, plus a closing NUL, hence
// the extra byte. A 256-byte signature needs 345 bytes of room and returns 344; dropping the two
// '=' leaves 342. Tokens and key sets use the URL alphabet without padding, so '+' and '/' are
// swapped as well.
std::string Base64Url(std::string_view bytes) {
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=') out.pop_back();
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return out;
}

// Gives the number as big-endian bytes without leading zeros, the form a JWK's n and e take before
// encoding. The exponent 65537 becomes the bytes 01 00 01, then "AQAB". OpenSSL allocates bn
// because it starts as null, so it is freed here.
std::string Param(EVP_PKEY* key, const char* name) {
    BIGNUM* bn = nullptr;
    EVP_PKEY_get_bn_param(key, name, &bn);
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
    BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(bn);
    return bytes;
}

// Builds header.claims.signature. The signature covers the encoded text, not the JSON, so the
// string that is signed must be the very one returned. The header names k1 whichever key signs.
std::string Sign(EVP_PKEY* key, const json& claims) {
    const std::string input = Base64Url(json{{"alg", "RS256"}, {"kid", "k1"}}.dump()) + "." + Base64Url(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t len = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key);
    // With a null buffer this only asks for the largest signature size. The second call signs and
    // sets len to the size really used, to which the result is cut.
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()), input.size());
    std::string sig(len, '\0');
    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                   reinterpret_cast<const unsigned char*>(input.data()), input.size());
    EVP_MD_CTX_free(ctx);
    return input + "." + Base64Url(sig.substr(0, len));
}

// Members are initialised in the order they stand in, and it matters: jwks needs key, and the
// verifiers need fetch. fetch holds this, so a copied or moved Fixture would still read the jwks
// of the old one.
struct Fixture {
    std::shared_ptr<EVP_PKEY> key{EVP_RSA_gen(2048), EVP_PKEY_free};
    // Its public half is not in jwks, so what it signs counts as forged.
    std::shared_ptr<EVP_PKEY> other{EVP_RSA_gen(2048), EVP_PKEY_free};
    std::string jwks = json{{"keys", json::array({json{{"kty", "RSA"}, {"kid", "k1"}, {"alg", "RS256"},
                                                       {"n", Base64Url(Param(key.get(), OSSL_PKEY_PARAM_RSA_N))},
                                                       {"e", Base64Url(Param(key.get(), OSSL_PKEY_PARAM_RSA_E))}}})}}
                           .dump();
    // Stands in for the identity provider: a URL containing "openid-configuration" gets the
    // discovery document, any other the key set. The timeout is ignored, as nothing goes over the
    // network.
    server::DocumentFetch fetch = [this](const std::string& url, std::chrono::milliseconds) -> std::string {
        if (url.find("openid-configuration") != std::string::npos)
            return json{{"issuer", "https://id.example.test"}, {"jwks_uri", "https://id.example.test/jwks"}}.dump();
        return jwks;
    };
    static server::OidcSettings Uncached() {
        server::OidcSettings s{"https://id.example.test", "herdhop"};
        // With no tokens remembered, repeated calls with the same token do the full check each
        // time.
        s.cachedTokens = 0;
        return s;
    }
    server::IdTokenVerifier verifier{server::OidcSettings{"https://id.example.test", "herdhop"}, fetch};
    server::IdTokenVerifier uncached{Uncached(), fetch};
    // iss and aud must equal the issuer and audience in the settings above. The token expires an
    // hour after signing, which a benchmark has to stay within.
    json Claims() const {
        const auto now =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
        return json{{"iss", "https://id.example.test"}, {"aud", "herdhop"}, {"sub", "104857600112233"},
                    {"iat", now}, {"exp", now + 3600}};
    }
};

// Built once, on the first call, and shared by the benchmarks. Each calls it before its timed
// loop, so the slow RSA key generation is not measured.
Fixture& Shared() {
    static Fixture f;
    return f;
}

// The signature and the claims checked, the key held.
void BM_VerifyHeldKey(benchmark::State& state) {
    auto& f = Shared();
    const std::string token = Sign(f.key.get(), f.Claims());
    for (auto _ : state) benchmark::DoNotOptimize(f.uncached.Verify(token));
}
BENCHMARK(BM_VerifyHeldKey)->Unit(benchmark::kMicrosecond);

// A token verified before (the usual case: one token for every request of its hour).
void BM_VerifyKnownToken(benchmark::State& state) {
    auto& f = Shared();
    const std::string token = Sign(f.key.get(), f.Claims());
    // Verified once outside the loop, so that the timed calls all meet a token already seen.
    f.verifier.Verify(token);
    for (auto _ : state) benchmark::DoNotOptimize(f.verifier.Verify(token));
}
BENCHMARK(BM_VerifyKnownToken)->Unit(benchmark::kMicrosecond);

void BM_RefuseForged(benchmark::State& state) {
    auto& f = Shared();
    // The header still says k1, so the verifier finds a key to try and the refusal comes from the
    // signature check, not from an unknown key name.
    const std::string token = Sign(f.other.get(), f.Claims());
    for (auto _ : state) {
        try {
            f.uncached.Verify(token);
            // Reached only if Verify returns. The break is needed because SkipWithError does not
            // leave the loop by itself. In the expected case TokenError is thrown, and the cost of
            // throwing and catching it is part of the time measured.
            state.SkipWithError("a forged token was accepted");
            break;
        } catch (const server::TokenError&) {
        }
    }
}
BENCHMARK(BM_RefuseForged)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
