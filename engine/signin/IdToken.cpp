/*
 * Checks an OpenID Connect ID token against a provider's key set and hands back its claims, or the
 * reason for refusing it. VerifyIdToken splits the token at its dots, decodes the three parts,
 * looks for a key that verifies the signature, and only then judges the claims. Base64UrlDecode
 * serves both the token's parts and the numbers inside the keys. Each refusal returns at once
 * through Refuse, so the claims are filled in only after every check has passed.
 */
#include "engine/signin/IdToken.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

namespace engine::signin {

namespace {

// A character's position is its 6-bit value. DecodeChar is the inverse of this table, so the two
// must change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The smallest RSA key trusted for a signature.
constexpr int kMinRsaBits = 2048;

// Returns -1 for anything outside the alphabet, including '=' padding and the '+' and '/' of
// ordinary base64.
int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The RSA public key of one JWK; null (with `why`) when it is not a usable RSA signing key.
Pkey RsaKey(const nlohmann::json& jwk, std::string* why) {
    // A missing field and one that is not a string both come back empty, so the tests below treat
    // them alike.
    auto text = [&](const char* k) -> std::string {
        const auto it = jwk.find(k);
        return it != jwk.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (text("kty") != "RSA") {
        *why = "not an RSA key";
        return nullptr;
    }
    // A JWK stores both numbers as base64url of big-endian bytes, the order BN_bin2bn expects. The
    // common exponent "AQAB" decodes to 01 00 01, which is 65537.
    const auto n = Base64UrlDecode(text("n"));
    const auto e = Base64UrlDecode(text("e"));
    if (!n || !e || n->empty() || e->empty()) {
        *why = "RSA key without a readable modulus or exponent";
        return nullptr;
    }
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    EVP_PKEY* key = nullptr;
    // Each step runs only if the one before it succeeded, and a failure leaves `key` null. The
    // OpenSSL free functions accept null, so one cleanup path serves every outcome.
    if (bn != nullptr && be != nullptr && bld != nullptr && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1) {
        params = OSSL_PARAM_BLD_to_param(bld);
    }
    if (params != nullptr) ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    if (ctx != nullptr && EVP_PKEY_fromdata_init(ctx) == 1) EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    // The numbers must live until OSSL_PARAM_BLD_to_param has copied them into `params`, and
    // `params` until the key is built, so all of them are released only here.
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    Pkey out(key);
    if (!out) {
        *why = "RSA key cannot be loaded";
        return nullptr;
    }
    if (EVP_PKEY_get_bits(out.get()) < kMinRsaBits) {
        *why = "RSA key shorter than " + std::to_string(kMinRsaBits) + " bits";
        return nullptr;
    }
    return out;
}

bool VerifyRs256(EVP_PKEY* key, const std::string& signedPart, const std::string& signature) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    if (md == nullptr) return false;
    // With no further setup, an RSA key verifies with PKCS#1 v1.5 padding, which together with
    // SHA-256 is RS256. The comparison with 1 matters because OpenSSL may report errors as
    // negative numbers, which would otherwise count as true.
    bool ok = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(md);
    return ok;
}

std::optional<nlohmann::json> JsonPart(const std::string& part) {
    const auto bytes = Base64UrlDecode(part);
    if (!bytes) return std::nullopt;
    // The last argument turns exceptions off: malformed JSON yields a discarded value, which is
    // tested next.
    nlohmann::json doc = nlohmann::json::parse(*bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    return doc;
}

// Absent and non-string values both become empty text, so a required claim of the wrong type fails
// like a missing one.
std::string Text(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Fractions are cut off, so 1000.9 reads as 1000. A number written as a string counts as absent.
std::optional<std::int64_t> Seconds(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
    return it->get<std::int64_t>();
}

IdTokenCheck Refuse(std::string why) { return IdTokenCheck{std::nullopt, "ID token refused: " + std::move(why)}; }

}  // namespace

std::string Base64UrlEncode(const std::string& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // Leftover bytes are written without '=' padding: one byte becomes two characters and two
    // become three. The single byte FF gives "_w".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
    }
    return out;
}

std::optional<std::string> Base64UrlDecode(const std::string& text) {
    // A lone last character carries 6 bits, too few for a byte, so no encoder produces this
    // length.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 3 / 4);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = DecodeChar(c);
        if (v < 0) return std::nullopt;
        // Old bits are left to fall off the top of `acc`; at most 13 are waiting at a time, and
        // only those are read.
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    // Bits left over must be zero (one text, one value).
    if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    // "_w" passes with four zero bits left over, while "_x" would give the same byte FF and is
    // refused above.
    return out;
}

IdTokenCheck VerifyIdToken(const std::string& token, const nlohmann::json& jwks, const IdTokenExpectation& expect) {
    const auto dot1 = token.find('.');
    const auto dot2 = dot1 == std::string::npos ? std::string::npos : token.find('.', dot1 + 1);
    // Exactly two dots are required, so the five-part encrypted form is refused as well.
    if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos) return Refuse("not a signed JWT");
    const auto header = JsonPart(token.substr(0, dot1));
    const auto payload = JsonPart(token.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto signature = Base64UrlDecode(token.substr(dot2 + 1));
    if (!header || !payload || !signature) return Refuse("not a readable JWT");

    // 1. The signature, with a key of the provider's set.
    const std::string alg = Text(*header, "alg");
    // The algorithm is fixed here and not left to the token's header, which rules out "none" and
    // the HMAC variants.
    if (alg != "RS256") return Refuse("signature algorithm '" + alg + "' is not accepted (RS256 only)");
    // An empty third part decodes successfully to an empty string, so it needs a test of its own.
    if (signature->empty()) return Refuse("no signature");
    const std::string kid = Text(*header, "kid");
    const auto keys = jwks.find("keys");
    if (!jwks.is_object() || keys == jwks.end() || !keys->is_array()) return Refuse("the provider's key set has no keys");
    // The signature covers the encoded text as it was sent, first dot included, so the decoded
    // JSON must not be serialised again for this.
    const std::string signedPart = token.substr(0, dot2);
    bool tried = false;
    bool verified = false;
    std::string keyWhy;
    for (const nlohmann::json& jwk : *keys) {
        if (!jwk.is_object()) continue;
        // A token that names a key is tried only against keys with that id; without a `kid`, each
        // usable key gets a turn.
        if (!kid.empty() && Text(jwk, "kid") != kid) continue;
        if (const std::string use = Text(jwk, "use"); !use.empty() && use != "sig") continue;
        if (const std::string a = Text(jwk, "alg"); !a.empty() && a != "RS256") continue;
        Pkey key = RsaKey(jwk, &keyWhy);
        if (!key) continue;
        // Separates "no usable key" from "a key was there but did not match", which are reported
        // differently below.
        tried = true;
        if (VerifyRs256(key.get(), signedPart, *signature)) {
            verified = true;
            break;
        }
    }
    if (!tried) {
        return Refuse(kid.empty() ? "no RSA signing key in the provider's key set"
                                  : "key '" + kid + "' is not in the provider's key set" +
                                        (keyWhy.empty() ? std::string() : " (" + keyWhy + ")"));
    }
    if (!verified) return Refuse("the signature does not match the provider's key");

    // 2. What the token says.
    const nlohmann::json& c = *payload;
    if (Text(c, "iss") != expect.issuer) return Refuse("issuer '" + Text(c, "iss") + "' is not " + expect.issuer);
    const auto aud = c.find("aud");
    bool forUs = false;
    std::size_t audiences = 0;
    if (aud != c.end() && aud->is_string()) {
        audiences = 1;
        forUs = aud->get<std::string>() == expect.audience;
    } else if (aud != c.end() && aud->is_array()) {
        for (const auto& a : *aud) {
            ++audiences;
            if (a.is_string() && a.get<std::string>() == expect.audience) forUs = true;
        }
    }
    if (!forUs) return Refuse("it was issued to another client");
    const std::string azp = Text(c, "azp");
    // With several audiences `azp` must be present and name this client; with a single one it may
    // be absent, but a value that is there must still match.
    if ((audiences > 1 || !azp.empty()) && azp != expect.audience) return Refuse("it was issued to another party");
    const auto exp = Seconds(c, "exp");
    if (!exp) return Refuse("it has no expiry");
    // With an expiry of 1000 and a leeway of 60, the token is accepted up to 1059 and refused from
    // 1060.
    if (expect.now >= *exp + expect.leewaySeconds) return Refuse("it has expired");
    // `iat` is optional. The same leeway allows for a provider whose clock runs ahead.
    if (const auto iat = Seconds(c, "iat"); iat && *iat > expect.now + expect.leewaySeconds)
        return Refuse("it was issued in the future");
    // An empty expected nonce skips this check, so a caller that sent one has to pass it in.
    if (!expect.nonce.empty() && Text(c, "nonce") != expect.nonce) return Refuse("its nonce is not the one sent");
    const std::string sub = Text(c, "sub");
    if (sub.empty()) return Refuse("it names no subject");

    IdTokenClaims claims;
    claims.subject = sub;
    claims.name = Text(c, "name");
    claims.email = Text(c, "email");
    claims.expiresAt = *exp;
    // Keeps the whole payload, so callers can read claims that have no field of their own.
    claims.all = c;
    return IdTokenCheck{std::move(claims), {}};
}

}  // namespace engine::signin
