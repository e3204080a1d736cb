/*
 * Signs a user in with an OpenID Connect provider over libcurl, either through the browser and a
 * short-lived loopback listener or with a stored refresh token. SignIn and Refresh both ask
 * Discover for the endpoints, post a form to the token endpoint and pass the reply to TokenReply,
 * which reports a sign-in only after Verify has accepted the ID token against the keys from Jwks.
 * The endpoints and the key set are cached under mutex_, which is held to read or store them but
 * not during a request. Network and provider failures come back as an OidcOutcome, while a failing
 * random generator or SHA-256 throws.
 */
#include "engine/signin/OidcClient.h"

#include <curl/curl.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace engine::signin {

namespace {

using Kind = OidcOutcome::Kind;

OidcOutcome Fail(Kind kind, std::string why) {
    OidcOutcome o;
    o.kind = kind;
    o.error = std::move(why);
    return o;
}

// Percent-encodes each byte outside the unreserved set of RFC 3986, so a space (0x20) becomes %20
// and a two-byte UTF-8 letter becomes two escapes. The loop variable must stay unsigned: a
// negative char would turn c >> 4 into a negative index.
std::string Escape(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Serves both the query of the authorization address and the body of the token requests. The pairs
// {a, 1} and {b, "x y"} give a=1&b=x%20y.
std::string Encode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out += '&';
        out += Escape(k) + "=" + Escape(v);
    }
    return out;
}

// A missing key and a value of another type both read as empty, so callers test for empty alone;
// get<std::string> on a number would throw.
std::string Text(const nlohmann::json& o, const char* key) {
    const auto it = o.find(key);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// libcurl's write callback. Returning fewer bytes than were offered makes libcurl abort the
// transfer, so a reply over 1048576 bytes ends as a transport error in Perform instead of growing
// the string further.
std::size_t OnData(char* data, std::size_t size, std::size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    const std::size_t n = size * count;
    if (out->size() + n > OidcClient::kMaxReplyBytes) return 0;
    out->append(data, n);
    return n;
}

// The page the browser shows once the redirect has come back.
constexpr const char* kDonePage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Herd Hopper</title></head>"
    "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
    "<h1>Signed in</h1><p>You can close this tab and go back to Herd Hopper.</p></body></html>";
constexpr const char* kFailedPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Herd Hopper</title></head>"
    "<body style=\"font-family:sans-serif;text-align:center;margin-top:20vh\">"
    "<h1>Not signed in</h1><p>You can close this tab; Herd Hopper did not sign you in.</p></body></html>";

}  // namespace

// Unpadded base64url carries 6 bits a character, so the default 32 bytes (256 bits) come out as 43
// characters.
std::string RandomToken(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1) {
        throw std::runtime_error("the system's random generator failed");
    }
    return Base64UrlEncode(raw);
}

// The hash is taken over the verifier's text exactly as it is later sent in code_verifier, not
// over the random bytes behind it; the provider repeats the same computation and compares.
std::string PkceChallenge(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(verifier.data(), verifier.size(), digest, &len, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return Base64UrlEncode(std::string(reinterpret_cast<char*>(digest), len));
}

bool OidcClient::IsAllowedEndpoint(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return url.size() > 8;
    for (const char* loopback : {"http://127.0.0.1:", "http://127.0.0.1/", "http://localhost:", "http://localhost/",
                                 "http://[::1]:", "http://[::1]/"}) {
        if (url.rfind(loopback, 0) == 0) return true;
    }
    return false;
}

// curl_global_init runs once per process, however many clients are made. Trailing slashes are cut
// from the issuer so that the discovery path can be appended with one slash, and because Discover
// and the redirect handler cut them from the names they compare with it.
OidcClient::OidcClient(OidcProvider provider, OidcOptions options)
    : provider_(std::move(provider)), options_(std::move(options)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    while (!provider_.issuer.empty() && provider_.issuer.back() == '/') provider_.issuer.pop_back();
}

std::int64_t OidcClient::Now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sends a GET when body is null and a POST otherwise. A non-empty error means the transfer failed
// and status is still 0; any HTTP answer, a 404 or 500 included, leaves error empty. Callers
// therefore look at error before status.
OidcClient::Reply OidcClient::Perform(const std::string& url, const std::string* body) const {
    Reply reply;
    CURL* e = curl_easy_init();
    if (e == nullptr) {
        reply.error = "HTTP transport unavailable";
        return reply;
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    if (body != nullptr) headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    const long timeoutMs = static_cast<long>(options_.httpTimeout.count());
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    // Keeps libcurl from using signals for its timeouts, which would not suit a call made off the
    // main thread.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // A redirect is returned as its 3xx status, not followed: the new address would not have
    // passed IsAllowedEndpoint, and the callers treat such a status as a failure.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "herdhop");
    if (body != nullptr) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the data, so the string must outlive
        // curl_easy_perform; PostForm holds it in a local until Perform returns.
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    const CURLcode rc = curl_easy_perform(e);
    if (rc != CURLE_OK) {
        // The buffer usually says more than the generic text for the code, but libcurl may leave
        // it empty.
        reply.error = errorBuffer[0] != '\0' ? std::string(errorBuffer) : std::string(curl_easy_strerror(rc));
        reply.body.clear();
    } else {
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &reply.status);
    }
    // The handle refers to this list during the transfer, so it can be freed only after
    // curl_easy_perform.
    curl_slist_free_all(headers);
    curl_easy_cleanup(e);
    return reply;
}

OidcClient::Reply OidcClient::Get(const std::string& url) const { return Perform(url, nullptr); }

OidcClient::Reply OidcClient::PostForm(const std::string& url,
                                       const std::vector<std::pair<std::string, std::string>>& form) const {
    const std::string body = Encode(form);
    return Perform(url, &body);
}

// The lock is dropped during the request, so two threads that both find the cache empty may both
// fetch, and the later one overwrites the result. Failures are not cached: the next call tries
// again.
std::optional<OidcClient::Endpoints> OidcClient::Discover(OidcOutcome* failure) {
    {
        std::lock_guard lock(mutex_);
        if (endpoints_) return endpoints_;
    }
    auto fail = [&](Kind kind, std::string why) -> std::optional<Endpoints> {
        if (failure != nullptr) *failure = Fail(kind, std::move(why));
        return std::nullopt;
    };
    if (!provider_.configured()) return fail(Kind::Refused, "no sign-in provider is configured");
    if (!IsAllowedEndpoint(provider_.issuer)) return fail(Kind::Refused, "the issuer " + provider_.issuer + " is not an https address");
    const Reply r = Get(provider_.issuer + "/.well-known/openid-configuration");
    if (!r.error.empty()) return fail(Kind::Unreachable, "the sign-in provider did not answer: " + r.error);
    // A 5xx counts as the provider being down, so 503 gives Unreachable while 404 gives Refused.
    if (r.status >= 500) return fail(Kind::Unreachable, "the sign-in provider answered HTTP " + std::to_string(r.status));
    if (r.status != 200) return fail(Kind::Refused, "discovery document: HTTP " + std::to_string(r.status));
    // With exceptions turned off, malformed JSON parses to a discarded value, which the
    // is_object() test below rejects.
    const nlohmann::json doc = nlohmann::json::parse(r.body, nullptr, false);
    if (!doc.is_object()) return fail(Kind::Refused, "discovery document is not a JSON object");
    std::string issuer = Text(doc, "issuer");
    while (!issuer.empty() && issuer.back() == '/') issuer.pop_back();
    if (issuer != provider_.issuer) return fail(Kind::Refused, "discovery document names another issuer: " + issuer);
    Endpoints ep{Text(doc, "authorization_endpoint"), Text(doc, "token_endpoint"), Text(doc, "jwks_uri"), {}};
    // All three endpoints are required: one that is absent was read as an empty string, which
    // IsAllowedEndpoint refuses.
    for (const std::string* u : {&ep.authorization, &ep.token, &ep.jwks}) {
        if (!IsAllowedEndpoint(*u)) return fail(Kind::Refused, "discovery document has no usable endpoint '" + *u + "'");
    }
    if (const auto s = doc.find("scopes_supported"); s != doc.end() && s->is_array()) {
        for (const auto& v : *s)
            if (v.is_string()) ep.scopesSupported.push_back(v.get<std::string>());
    }
    // The list is optional, and a document without it is accepted. When it is present it must
    // contain S256, so an empty list is refused.
    if (const auto m = doc.find("code_challenge_methods_supported"); m != doc.end() && m->is_array()) {
        bool s256 = false;
        for (const auto& v : *m) s256 = s256 || (v.is_string() && v.get<std::string>() == "S256");
        if (!s256) return fail(Kind::Refused, "the provider does not take PKCE S256");
    }
    std::lock_guard lock(mutex_);
    endpoints_ = ep;
    return ep;
}

// `why` must not be null, since every failure writes to it. jwks_ is replaced only at the end, so
// a failed refetch leaves the earlier key set cached.
std::optional<nlohmann::json> OidcClient::Jwks(bool refetch, std::string* why) {
    {
        std::lock_guard lock(mutex_);
        if (jwks_ && !refetch) return jwks_;
    }
    OidcOutcome failure;
    const auto ep = Discover(&failure);
    if (!ep) {
        *why = failure.error;
        return std::nullopt;
    }
    const Reply r = Get(ep->jwks);
    if (!r.error.empty() || r.status != 200) {
        *why = "the provider's keys could not be read: " + (r.error.empty() ? "HTTP " + std::to_string(r.status) : r.error);
        return std::nullopt;
    }
    nlohmann::json doc = nlohmann::json::parse(r.body, nullptr, false);
    if (!doc.is_object()) {
        *why = "the provider's key set is not a JSON object";
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    jwks_ = doc;
    return doc;
}

IdTokenCheck OidcClient::Verify(const std::string& idToken, const std::string& nonce) {
    std::string why;
    auto keys = Jwks(false, &why);
    if (!keys) return IdTokenCheck{std::nullopt, why};
    const IdTokenExpectation expect{provider_.issuer, provider_.clientId, nonce, Now(), 60};
    IdTokenCheck check = VerifyIdToken(idToken, *keys, expect);
    // This depends on the wording of VerifyIdToken's error: if that text changes, the refetch
    // after a key rotation no longer happens. Other failures, such as an expired token, do not
    // cause a second fetch, and the second check is final.
    if (!check.ok() && check.error.find("is not in the provider's key set") != std::string::npos) {
        keys = Jwks(true, &why);
        if (!keys) return IdTokenCheck{std::nullopt, why};
        check = VerifyIdToken(idToken, *keys, expect);
    }
    return check;
}

OidcOutcome OidcClient::TokenReply(const Reply& reply, const std::string& nonce) {
    if (!reply.error.empty()) return Fail(Kind::Unreachable, "the token endpoint did not answer: " + reply.error);
    if (reply.status >= 500) return Fail(Kind::Unreachable, "the token endpoint answered HTTP " + std::to_string(reply.status));
    const nlohmann::json doc = nlohmann::json::parse(reply.body, nullptr, false);
    if (!doc.is_object()) return Fail(Kind::Refused, "the token endpoint's reply is not a JSON object");
    // An error member counts as a refusal even with status 200. A 400 with error "invalid_grant"
    // and description "expired" reads "(invalid_grant: expired)"; a 400 with an empty object reads
    // "(HTTP 400)".
    if (reply.status != 200 || doc.contains("error")) {
        std::string why = Text(doc, "error");
        if (const std::string d = Text(doc, "error_description"); !d.empty()) why += ": " + d;
        return Fail(Kind::Refused, "the provider refused the token request (" +
                                       (why.empty() ? "HTTP " + std::to_string(reply.status) : why) + ")");
    }
    OidcOutcome o;
    o.tokens.idToken = Text(doc, "id_token");
    o.tokens.refreshToken = Text(doc, "refresh_token");
    if (o.tokens.idToken.empty()) return Fail(Kind::Refused, "the provider's reply has no ID token");
    IdTokenCheck check = Verify(o.tokens.idToken, nonce);
    // Fail builds a fresh outcome, so the tokens already copied into `o` do not leave with a
    // failed check.
    if (!check.ok()) return Fail(Kind::Refused, check.error);
    o.tokens.claims = std::move(*check.claims);
    o.kind = Kind::SignedIn;
    return o;
}

OidcOutcome OidcClient::SignIn(const BrowserOpener& open, const std::atomic<bool>* cancel) {
    OidcOutcome failure;
    const auto ep = Discover(&failure);
    if (!ep) return failure;

    // Three separate bindings: state ties the redirect to this call, nonce ties the ID token to
    // it, and verifier ties the code to it. The browser's address carries only the verifier's
    // challenge; the verifier itself goes out in the token request.
    const std::string state = RandomToken();
    const std::string nonce = RandomToken();
    const std::string verifier = RandomToken();  // 43 characters, as PKCE asks (43 to 128)

    // The redirect comes back to a listener on a port the system picks, on loopback only.
    struct Answer {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::string code, error;
    } answer;
    httplib::Server listener;
    listener.Get(kCallbackPath, [&](const httplib::Request& req, httplib::Response& res) {
        // A request without our state is not the provider's answer to this sign-in: refused, and
        // the wait goes on.
        if (req.get_param_value("state") != state) {
            res.status = 400;
            res.set_content(kFailedPage, "text/html; charset=utf-8");
            return;
        }
        std::lock_guard lock(answer.m);
        // The first answer with the right state wins; reloading the page cannot replace the code
        // that the waiting thread is about to use.
        if (answer.done) {
            res.status = 409;
            res.set_content(kFailedPage, "text/html; charset=utf-8");
            return;
        }
        // A provider that names itself on the redirect (RFC 9207) must name the one we asked.
        if (req.has_param("iss")) {
            std::string iss = req.get_param_value("iss");
            while (!iss.empty() && iss.back() == '/') iss.pop_back();
            if (iss != provider_.issuer) {
                answer.error = "the redirect came from another issuer";
                answer.done = true;
                res.status = 400;
                res.set_content(kFailedPage, "text/html; charset=utf-8");
                answer.cv.notify_all();
                return;
            }
        }
        answer.code = req.get_param_value("code");
        answer.error = req.get_param_value("error");
        if (answer.code.empty() && answer.error.empty()) answer.error = "the redirect carried no code";
        answer.done = true;
        res.set_content(answer.error.empty() ? kDonePage : kFailedPage, "text/html; charset=utf-8");
        answer.cv.notify_all();
    });
    // Bound before the address is built, because the redirect has to name the port.
    const int port = listener.bind_to_any_port("127.0.0.1");
    if (port <= 0) return Fail(Kind::Refused, "no loopback port for the sign-in's redirect");
    std::thread serving([&listener] { listener.listen_after_bind(); });
    // stop() only reaches a server that has begun to serve: wait for that, so the listener can
    // always be closed, however early the sign-in ends.
    for (int i = 0; i < 2000 && !listener.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Runs on every way out below, exceptions included. Being declared after answer and listener,
    // it is destroyed before them, so the serving thread has ended before the objects its handler
    // refers to go away.
    struct StopOnExit {
        httplib::Server& s;
        std::thread& t;
        ~StopOnExit() {
            s.stop();
            if (t.joinable()) t.join();
        }
    } stopOnExit{listener, serving};

    const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + kCallbackPath;
    std::vector<std::string> scopes = options_.scopes;
    const auto supports = [&](const char* s) {
        for (const std::string& v : ep->scopesSupported)
            if (v == s) return true;
        return false;
    };
    // A refresh token comes with offline_access where the provider knows that scope, and with
    // access_type=offline where it does not (others ignore that parameter).
    if (supports("offline_access")) scopes.emplace_back("offline_access");
    std::string scope;
    for (const std::string& s : scopes) scope += (scope.empty() ? "" : " ") + s;
    // The endpoint may already carry a query of its own, in which case the parameters are added
    // with '&'.
    const std::string url = ep->authorization + (ep->authorization.find('?') == std::string::npos ? "?" : "&") +
                            Encode({{"response_type", "code"},
                                    {"client_id", provider_.clientId},
                                    {"redirect_uri", redirect},
                                    {"scope", scope},
                                    {"state", state},
                                    {"nonce", nonce},
                                    {"code_challenge", PkceChallenge(verifier)},
                                    {"code_challenge_method", "S256"},
                                    {"prompt", "consent"},
                                    {"access_type", "offline"}});
    if (!open || !open(url)) return Fail(Kind::Cancelled, "no browser could be opened for the sign-in");

    {
        std::unique_lock lock(answer.m);
        // The time starts once the browser has been opened, and the steady clock keeps changes to
        // the system time from moving the deadline.
        const auto deadline = std::chrono::steady_clock::now() + options_.browserTimeout;
        while (!answer.done) {
            if (cancel != nullptr && cancel->load()) return Fail(Kind::Cancelled, "the sign-in was stopped");
            if (std::chrono::steady_clock::now() >= deadline) {
                return Fail(Kind::Cancelled, "the sign-in was not finished in the browser in time");
            }
            // Nothing notifies the condition when `cancel` is set, so the wait wakes at least
            // about every 100 ms to look at it; an arriving answer ends it sooner.
            answer.cv.wait_for(lock, std::chrono::milliseconds(100));
        }
    }
    // Read without the lock: once done is true the handler no longer writes to answer.
    if (!answer.error.empty()) {
        // access_denied is the standard code for a user who declined, hence Cancelled; other
        // errors count as Refused.
        return Fail(answer.error == "access_denied" ? Kind::Cancelled : Kind::Refused,
                    "the provider answered: " + answer.error);
    }

    // The redirect address must be the same one the authorization request named, so both use the
    // one string.
    std::vector<std::pair<std::string, std::string>> form{{"grant_type", "authorization_code"},
                                                          {"code", answer.code},
                                                          {"redirect_uri", redirect},
                                                          {"client_id", provider_.clientId},
                                                          {"code_verifier", verifier}};
    if (!provider_.clientSecret.empty()) form.emplace_back("client_secret", provider_.clientSecret);
    return TokenReply(PostForm(ep->token, form), nonce);
}

OidcOutcome OidcClient::Refresh(const std::string& refreshToken) {
    if (refreshToken.empty()) return Fail(Kind::Refused, "no refresh token");
    OidcOutcome failure;
    const auto ep = Discover(&failure);
    if (!ep) return failure;
    std::vector<std::pair<std::string, std::string>> form{
        {"grant_type", "refresh_token"}, {"refresh_token", refreshToken}, {"client_id", provider_.clientId}};
    if (!provider_.clientSecret.empty()) form.emplace_back("client_secret", provider_.clientSecret);
    // The empty nonce turns the nonce check off, as no authorization request was made here that
    // could have set one.
    OidcOutcome o = TokenReply(PostForm(ep->token, form), {});
    if (o.signedIn() && o.tokens.refreshToken.empty()) o.tokens.refreshToken = refreshToken;
    return o;
}

}  // namespace engine::signin
