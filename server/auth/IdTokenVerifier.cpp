/*
 * Verifies signed ID tokens against the RSA keys that their issuer publishes. Verify answers from
 * a cache of tokens already checked or calls Check, which splits and decodes the token, finds the
 * key, tests the signature and only then judges the claims. When the key is not known, Check calls
 * Refresh, which fetches the provider's documents and swaps in a new key set. Three mutexes divide
 * the shared state: one for the cache, one for the current keys and fetch times, and one that lets
 * a single thread fetch at a time.
 */
#include "server/auth/IdTokenVerifier.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <map>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {
namespace {

using nlohmann::json;

// Caps a fetched document at 1048576 bytes; CollectBody stops the transfer that would pass it.
constexpr std::size_t kMaxDocumentBytes = 1 << 20;
constexpr std::size_t kMaxTokenBytes = 16 * 1024;
constexpr int kMinRsaBits = 2048;

// --- base64url (RFC 7515: no padding) ---------------------------------------------------------------

std::optional<std::string> DecodeBase64Url(std::string_view in) {
    std::string b64;
    b64.reserve(in.size() + 3);
    for (char c : in) {
        if (c == '-')
            b64 += '+';
        else if (c == '_')
            b64 += '/';
        else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            b64 += c;
        else
            return std::nullopt;  // padding, white space and the standard alphabet's + and / are not base64url
    }
    // A single leftover character carries 6 bits, too few for a byte, so no valid text has this
    // length.
    if (b64.size() % 4 == 1) return std::nullopt;
    std::size_t pad = 0;
    while (b64.size() % 4 != 0) b64 += '=', ++pad;
    std::string out(b64.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padded positions as zero bytes. "QQ" gets two pads and decodes to 3
    // bytes, of which 3 - 2 = 1 is real: "A".
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::shared_ptr<EVP_PKEY>;

// An RSA public key from a JWK's modulus and exponent; nullptr when they do not make one.
PkeyPtr RsaKeyFromJwk(const json& jwk) {
    // jwk must be a JSON object here; the caller has checked that. Both numbers are big-endian
    // bytes in base64url.
    const auto n = jwk.find("n");
    const auto e = jwk.find("e");
    if (n == jwk.end() || e == jwk.end() || !n->is_string() || !e->is_string()) return nullptr;
    const auto nb = DecodeBase64Url(n->get<std::string>());
    const auto eb = DecodeBase64Url(e->get<std::string>());
    if (!nb || !eb || nb->empty() || eb->empty()) return nullptr;
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(nb->data()), static_cast<int>(nb->size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(eb->data()), static_cast<int>(eb->size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // These start as null and the chain below stops at the first failure, so one block of frees
    // serves every path; the OpenSSL free functions accept null.
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* ctx = nullptr;
    EVP_PKEY* key = nullptr;
    if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1 && (params = OSSL_PARAM_BLD_to_param(bld)) &&
        (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) && EVP_PKEY_fromdata_init(ctx) == 1) {
        if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
    }
    // Freed only now because the builder refers to bn and be until it has made params, and the key
    // is built from params.
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    // A key that is too short is treated like one that cannot be built, so its tokens find no key.
    if (key && EVP_PKEY_get_bits(key) < kMinRsaBits) {
        EVP_PKEY_free(key);
        key = nullptr;
    }
    return key ? PkeyPtr(key, PkeyFree{}) : nullptr;
}

// The list of accepted algorithms. Anything else, including "none" and the HMAC family, gives
// nullptr, and both the key set and the token check refuse on that.
const EVP_MD* DigestOf(std::string_view alg) {
    if (alg == "RS256") return EVP_sha256();
    if (alg == "RS384") return EVP_sha384();
    if (alg == "RS512") return EVP_sha512();
    return nullptr;
}

bool VerifySignature(EVP_PKEY* key, const EVP_MD* md, std::string_view data, std::string_view sig) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return false;
    // OpenSSL reports a mismatch as 0 and other errors with further values, so only exactly 1
    // counts as a match.
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

[[noreturn]] void Invalid(const std::string& why) { throw TokenError("token_invalid", why); }

// A NumericDate claim as seconds since the epoch; nullopt when absent; invalid when not a number.
std::optional<double> NumericDate(const json& claims, const char* name) {
    const auto it = claims.find(name);
    if (it == claims.end()) return std::nullopt;
    if (!it->is_number()) Invalid(std::string("the claim ") + name + " is not a number");
    return it->get<double>();
}

// A missing claim and one of another type both read as empty, so callers need only test the text.
std::string TextClaim(const json& claims, const char* name) {
    const auto it = claims.find(name);
    return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (body->size() + n > kMaxDocumentBytes) return 0;  // makes curl fail the transfer
    body->append(data, n);
    return n;
}

}  // namespace

// A set is filled before it is published and then shared as const. Refresh replaces the whole set,
// so a thread still using the old one keeps it alive through its shared_ptr.
struct IdTokenVerifier::Keys {
    struct Key {
        PkeyPtr pkey;
        std::string alg;  // the JWK's alg, empty when it names none
    };
    // A key without a kid is stored under the empty name, which is also what a token without a kid
    // looks up.
    std::map<std::string, Key> byKid;
};

// Returns the reason an address is refused, or nullopt when it is acceptable, so a value here
// means a problem.
std::optional<std::string> ProviderUrlProblem(std::string_view url) {
    if (url.rfind("https://", 0) == 0) return url.size() > 8 ? std::nullopt : std::optional<std::string>("no host");
    if (url.rfind("http://", 0) != 0) return "the address is not https:// (nor http:// on a loopback host)";
    std::string_view host = url.substr(7);
    host = host.substr(0, host.find('/'));
    if (!host.empty() && host.front() == '[') {
        // An IPv6 host contains colons itself, so it is cut after the closing bracket instead of
        // at the first colon.
        host = host.substr(0, host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    in_addr v4{};
    if (host == "localhost" || host == "[::1]" ||
        (inet_pton(AF_INET, std::string(host).c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127))
        return std::nullopt;
    return "plain http is taken only from a loopback host; use https://";
}

std::string FetchDocument(const std::string& url, std::chrono::milliseconds timeout) {
    // curl's global setup must run once before the first handle is made, even when several threads
    // get here together.
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) throw std::runtime_error("cannot start an HTTP request");
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed and then fails the test for status 200, so the document comes
    // from the address that was asked for.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for timeouts, which do not mix with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // The status belongs to the handle and must be read before the cleanup. The errors are raised
    // after it, so the handle is freed on failure too.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) throw std::runtime_error(url + ": " + curl_easy_strerror(rc));
    if (status != 200) throw std::runtime_error(url + ": HTTP status " + std::to_string(status));
    return body;
}

IdTokenVerifier::IdTokenVerifier(OidcSettings settings, DocumentFetch fetch, Clock clock)
    : settings_(std::move(settings)), fetch_(std::move(fetch)), clock_(std::move(clock)) {}

IdTokenVerifier::~IdTokenVerifier() = default;

std::shared_ptr<const IdTokenVerifier::Keys> IdTokenVerifier::CurrentKeys() {
    // Held only to copy the pointer; the caller then reads the set without a lock.
    std::lock_guard lock(mutex_);
    return keys_;
}

// Fetches a new key set unless another thread has already replaced the one in seen, the set in
// which the caller missed its key. fetchMutex_ is held throughout the network calls, mutex_ only
// for short reads and writes, so tokens whose key is known do not wait for a fetch.
std::shared_ptr<const IdTokenVerifier::Keys> IdTokenVerifier::Refresh(const std::shared_ptr<const Keys>& seen) {
    std::lock_guard fetching(fetchMutex_);
    std::string jwksUri;
    {
        std::lock_guard lock(mutex_);
        // Another thread fetched while this one waited, or the last fetch is too recent.
        if (keys_ != seen) return keys_;
        // Limits how often unknown key names can cause a fetch. The steady clock keeps the
        // interval right when the system time is changed.
        if (fetched_ && std::chrono::steady_clock::now() - lastFetch_ < settings_.keyRefetchInterval) return keys_;
        jwksUri = jwksUri_;
    }
    // Records an attempt whether it worked or not, so a provider that is down is also asked at
    // most once per interval.
    auto mark = [&] {
        std::lock_guard lock(mutex_);
        fetched_ = true;
        lastFetch_ = std::chrono::steady_clock::now();
    };
    try {
        // Discovery is needed until a key set has been fetched once, because jwksUri_ is stored
        // only together with the keys.
        if (jwksUri.empty()) {
            // Slashes are removed only for building the address; the comparison below uses the
            // issuer exactly as configured.
            std::string base = settings_.issuer;
            while (!base.empty() && base.back() == '/') base.pop_back();
            const auto doc = json::parse(fetch_(base + "/.well-known/openid-configuration", settings_.fetchTimeout),
                                         nullptr, false);
            if (doc.is_discarded() || !doc.is_object())
                throw ProviderUnavailable("the provider's discovery document is not a JSON object");
            if (doc.value("issuer", std::string()) != settings_.issuer)
                throw ProviderUnavailable("the discovery document names another issuer than " + settings_.issuer);
            jwksUri = doc.value("jwks_uri", std::string());
            if (jwksUri.empty()) throw ProviderUnavailable("the discovery document names no jwks_uri");
            // The address comes out of a fetched document, so it has to pass the test for https or
            // loopback before it is used.
            if (const auto why = ProviderUrlProblem(jwksUri)) throw ProviderUnavailable("the jwks_uri " + jwksUri + ": " + *why);
        }
        const auto set = json::parse(fetch_(jwksUri, settings_.fetchTimeout), nullptr, false);
        if (set.is_discarded() || !set.is_object() || !set.contains("keys") || !set["keys"].is_array())
            throw ProviderUnavailable("the provider's key set is not a JSON key set");
        auto keys = std::make_shared<Keys>();
        int unnamed = 0;
        for (const auto& jwk : set["keys"]) {
            // Entries that cannot be used here, such as elliptic curve keys, are skipped, so they
            // do not spoil the rest of the set.
            if (!jwk.is_object() || jwk.value("kty", std::string()) != "RSA") continue;
            // A key that does not state its use is taken as a signing key.
            if (jwk.contains("use") && jwk["use"] != "sig") continue;
            const std::string alg = jwk.value("alg", std::string());
            if (!alg.empty() && !DigestOf(alg)) continue;
            auto pkey = RsaKeyFromJwk(jwk);
            if (!pkey) continue;
            const std::string kid = jwk.value("kid", std::string());
            if (kid.empty()) ++unnamed;
            // If two keys share a name, the later one replaces the earlier.
            keys->byKid[kid] = Keys::Key{std::move(pkey), alg};
        }
        if (unnamed > 1) keys->byKid.erase("");  // several keys without a name: none can be picked
        // mark locks mutex_ itself, so it has to finish before the lock below is taken.
        mark();
        std::lock_guard lock(mutex_);
        jwksUri_ = jwksUri;
        keys_ = std::move(keys);
        return keys_;
    } catch (const ProviderUnavailable&) {
        mark();
        throw;
    } catch (const std::exception& e) {
        mark();
        // Failed transfers and JSON values of an unexpected type end up here, so callers see one
        // kind of error for all provider trouble.
        throw ProviderUnavailable(std::string("cannot fetch the provider's keys: ") + e.what());
    }
}

// Reads the issuer without checking the signature, so the result is only what the token claims and
// Verify must still run. Anything malformed gives an empty text.
std::string IdTokenVerifier::ClaimedIssuer(std::string_view token) {
    if (token.size() > kMaxTokenBytes) return {};
    const auto dot1 = token.find('.');
    // If the first dot is missing, dot2 becomes npos too, so the next line covers both cases.
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return {};
    const auto payload = DecodeBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1));
    if (!payload) return {};
    const auto claims = json::parse(*payload, nullptr, false);
    return claims.is_object() ? TextClaim(claims, "iss") : std::string();
}

IdTokenClaims IdTokenVerifier::Verify(std::string_view token) {
    if (token.empty() || token.size() > kMaxTokenBytes) Invalid("the token is empty or too long");
    // An empty clock_ means the system time.
    const auto now = clock_ ? clock_() : std::chrono::system_clock::now();
    if (settings_.cachedTokens > 0) {
        std::lock_guard lock(cacheMutex_);
        if (const auto it = verified_.find(std::string(token)); it != verified_.end()) {
            // A cached token still has to be in date, by the same limit as in Check: with an
            // expiry of 1000 and a leeway of 60 seconds it passes at 1059 and is refused at 1060.
            if (now < it->second.expires + settings_.leeway) return it->second;
            verified_.erase(it);
            throw TokenError("token_expired", "the token has expired");
        }
    }
    // Runs without the cache lock because it may wait for the network. Two threads may therefore
    // check the same token at once; emplace then keeps the first entry. A token that fails throws
    // here and is not cached.
    IdTokenClaims claims = Check(token, now);
    if (settings_.cachedTokens > 0) {
        std::lock_guard lock(cacheMutex_);
        // Full: forget the expired ones, and when they were not the most, every one.
        if (verified_.size() >= settings_.cachedTokens) {
            std::erase_if(verified_, [&](const auto& e) { return now >= e.second.expires + settings_.leeway; });
            // With room for 1000 tokens, 600 expired ones leave 400, which stay; 300 expired ones
            // leave 700, at least half, and all are dropped. Each sweep thus frees more than half
            // of the room, and sweeps do not follow on every insert.
            if (verified_.size() >= settings_.cachedTokens / 2) verified_.clear();
        }
        verified_.emplace(std::string(token), claims);
    }
    return claims;
}

IdTokenClaims IdTokenVerifier::Check(std::string_view token, std::chrono::system_clock::time_point nowTime) {
    const auto dot1 = token.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    // Looks for a third dot as well, so encrypted tokens, which have five parts, are refused.
    if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
        Invalid("the token is not a signed JWT (three parts)");
    const auto headerText = DecodeBase64Url(token.substr(0, dot1));
    const auto payloadText = DecodeBase64Url(token.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto signature = DecodeBase64Url(token.substr(dot2 + 1));
    if (!headerText || !payloadText || !signature) Invalid("the token is not base64url");
    const auto header = json::parse(*headerText, nullptr, false);
    const auto claims = json::parse(*payloadText, nullptr, false);
    if (header.is_discarded() || !header.is_object() || claims.is_discarded() || !claims.is_object())
        Invalid("the token's header or claims are not JSON objects");

    const std::string alg = header.value("alg", std::string());
    const EVP_MD* md = DigestOf(alg);
    if (!md) Invalid("the token's algorithm \"" + alg + "\" is not RS256, RS384 or RS512");
    // Critical extensions must be understood by the reader, and none is handled here.
    if (header.contains("crit")) Invalid("the token names critical extensions");
    const auto kidIt = header.find("kid");
    if (kidIt != header.end() && !kidIt->is_string()) Invalid("the token's kid is not a text");
    const std::string kid = kidIt != header.end() ? kidIt->get<std::string>() : std::string();

    // key will point into the set held by keys or refreshed, so both pointers have to stay in
    // scope until the signature has been checked.
    auto keys = CurrentKeys();
    auto find = [&](const std::shared_ptr<const Keys>& k) -> const Keys::Key* {
        if (!k) return nullptr;
        const auto it = k->byKid.find(kid);
        return it == k->byKid.end() ? nullptr : &it->second;
    };
    const Keys::Key* key = find(keys);
    std::shared_ptr<const Keys> refreshed;
    if (!key) {
        refreshed = Refresh(keys);  // a key rotation, or the first token
        key = find(refreshed);
    }
    if (!key) Invalid("the provider publishes no key \"" + kid + "\"");
    // A key that names an algorithm accepts only that one; a key without one can be used with any
    // of the three.
    if (!key->alg.empty() && key->alg != alg) Invalid("the key \"" + kid + "\" signs with " + key->alg + ", not " + alg);
    // The signature covers the encoded text of the first two parts with the dot between them, not
    // the decoded JSON: for "aa.bb.cc" that is "aa.bb".
    if (!VerifySignature(key->pkey.get(), md, token.substr(0, dot2), *signature)) Invalid("the signature does not match");

    // Signed by the provider: now what it says.
    IdTokenClaims out;
    out.issuer = TextClaim(claims, "iss");
    // Compared exactly, so a trailing slash on one side only is a mismatch.
    if (out.issuer != settings_.issuer) Invalid("the token was issued by \"" + out.issuer + "\"");
    const auto aud = claims.find("aud");
    // Stays false when aud is missing or is neither text nor array. A list holding only this
    // audience passes, while a list with a second party also needs azp to name this one.
    bool audienceOk = false;
    if (aud != claims.end() && aud->is_string()) audienceOk = *aud == settings_.audience;
    if (aud != claims.end() && aud->is_array()) {
        for (const auto& a : *aud) audienceOk = audienceOk || (a.is_string() && a == settings_.audience);
        // A token for several parties must name this one as the party it was issued to.
        if (audienceOk && aud->size() > 1 && TextClaim(claims, "azp") != settings_.audience) audienceOk = false;
    }
    if (!audienceOk) Invalid("the token is not issued to this game");
    out.subject = TextClaim(claims, "sub");
    if (out.subject.empty()) Invalid("the token names no subject");

    // Times are compared as doubles because these claims may carry fractions of a second.
    const double now =
        static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(nowTime.time_since_epoch()).count());
    const double leeway = static_cast<double>(settings_.leeway.count());
    const auto exp = NumericDate(claims, "exp");
    if (!exp) Invalid("the token has no expiry");
    // The leeway favours the token on both sides: it extends the expiry here and lets the two
    // start times below lie slightly ahead of now.
    if (*exp + leeway <= now) throw TokenError("token_expired", "the token has expired");
    if (const auto nbf = NumericDate(claims, "nbf"); nbf && *nbf - leeway > now) Invalid("the token is not valid yet");
    if (const auto iat = NumericDate(claims, "iat"); iat && *iat - leeway > now) Invalid("the token is issued in the future");
    // The fraction is dropped and the leeway is not included, since Verify adds it when it reads
    // the cache.
    out.expires = std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<std::int64_t>(*exp)));
    // Email and name are optional and stay empty when the token lacks them.
    out.email = TextClaim(claims, "email");
    out.name = TextClaim(claims, "name");
    return out;
}

}  // namespace server
