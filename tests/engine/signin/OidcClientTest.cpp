// The sign-in flow and the ID-token checks against a real OpenID Connect provider started on
// loopback by the test (tests/support/OidcTestProvider.h).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>

#include "engine/signin/IdToken.h"
#include "engine/signin/OidcClient.h"
#include "engine/signin/SignInTask.h"
#include "tests/support/OidcTestProvider.h"

namespace engine::signin {
namespace {

using testsupport::OidcTestProvider;

// Whole seconds since 1970, the unit of a token's `iat` and `exp`.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(Base64Url, RoundTripsAndRefusesWhatIsNotBase64Url) {
    // Lengths 0 to 6 cover each remainder by 3, which decides how long the last group is. The last
    // string needs its explicit length because it starts with a NUL.
    for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\xfe", 3)}) {
        const auto back = Base64UrlDecode(Base64UrlEncode(s));
        ASSERT_TRUE(back.has_value()) << s;
        EXPECT_EQ(*back, s);
    }
    // The bits 111110 111111 1111(00) are 62, 63 and 60: '-', '_' and '8'. The first two are where
    // the url-safe alphabet differs, and no '=' is added.
    EXPECT_EQ(Base64UrlEncode("\xfb\xff"), "-_8");
    // In order: a lone character holds only 6 bits, padding, the ordinary alphabet's '+' and '/',
    // a space, and "Zh", whose unused last bits are not zero ("Zg" is the proper form of "f").
    for (const char* bad : {"a", "ab=", "a+b/", "ab cd", "Zh"}) EXPECT_FALSE(Base64UrlDecode(bad).has_value()) << bad;
}

TEST(Pkce, ChallengeIsTheS256OfTheVerifier) {
    // Worked out apart: `printf %s VERIFIER | openssl dgst -sha256 -binary | base64` (then made url-safe).
    EXPECT_EQ(PkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWjWnWrw"), "H1SLtktVKA9QO4jQWC6qGwTyoHqTLOV1bjjSnQBUNIk");
    const std::string a = RandomToken();
    // 32 bytes make 43 characters in unpadded base64url, which is also the shortest verifier PKCE
    // allows.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, RandomToken());
}

// One provider serves the whole suite, started before its first test and stopped after its last,
// so what a test does to it is still there for the next. When it cannot run here, `provider_`
// stays null and SetUp() skips each test before its body can use it.
class OidcProviderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!OidcTestProvider::Unavailable().empty()) return;
        provider_ = std::make_unique<OidcTestProvider>();
    }
    static void TearDownTestSuite() { provider_.reset(); }

    void SetUp() override {
        if (const std::string why = OidcTestProvider::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        // `provider_` is tested before each use, so a provider that was never created gives a
        // message and not a null dereference.
        ASSERT_TRUE(provider_ && !provider_->issuer().empty()) << (provider_ ? provider_->error() : "no provider");
    }

    // The issuer is read from the running provider, so this is valid only once SetUp() has passed.
    static OidcProvider Settings() { return {provider_->issuer(), provider_->clientId(), ""}; }

    // Claims a good token for the test client carries, with `change` merged over them.
    static std::string Claims(const nlohmann::json& change) {
        nlohmann::json c = {{"iss", provider_->issuer()}, {"aud", provider_->clientId()}, {"sub", "alice"},
                            {"name", "Alice Example"}, {"email", "alice@example.test"}, {"nonce", "n-1"},
                            {"iat", Now()}, {"exp", Now() + 600}};
        // The merge is shallow: a new `aud` list replaces the old string whole. Claims({}) passes
        // a null value, which has nothing to iterate, and so leaves the good claims as they are.
        for (auto it = change.begin(); it != change.end(); ++it) {
            // Null removes the claim, so {"exp", nullptr} gives a token with no `exp` at all
            // rather than one with a null in it.
            if (it->is_null()) {
                c.erase(it.key());
            } else {
                c[it.key()] = *it;
            }
        }
        return c.dump();
    }

    static std::unique_ptr<OidcTestProvider> provider_;
};
std::unique_ptr<OidcTestProvider> OidcProviderTest::provider_;

TEST_F(OidcProviderTest, AcceptsATokenOfTheProviderForThisClient) {
    OidcClient client(Settings());
    const IdTokenCheck check = client.Verify(provider_->Sign(Claims({})), "n-1");
    ASSERT_TRUE(check.ok()) << check.error;
    EXPECT_EQ(check.claims->subject, "alice");
    EXPECT_EQ(check.claims->name, "Alice Example");
    EXPECT_EQ(check.claims->email, "alice@example.test");
}

TEST_F(OidcProviderTest, RefusesTokensThatAreNotForThisSignIn) {
    struct Case {
        const char* what;
        nlohmann::json change;
        const char* why;
    };
    // Each case starts from good claims and spoils what it names. In the "another party" case the
    // list has to contain this client's own id, or the token would already fail on its audience
    // and `azp` would not be reached.
    const Case cases[] = {
        {"expired", {{"exp", Now() - 3600}, {"iat", Now() - 7200}}, "expired"},
        {"expired beyond the leeway", {{"exp", Now() - 61}}, "expired"},
        {"no expiry", {{"exp", nullptr}}, "no expiry"},
        {"another client", {{"aud", "someone-else"}}, "another client"},
        {"audience list without us", {{"aud", {"a", "b"}}}, "another client"},
        {"audience list, another party", {{"aud", {"herdhop-test", "b"}}, {"azp", "b"}}, "another party"},
        {"another issuer", {{"iss", "https://evil.example"}}, "issuer"},
        {"another nonce", {{"nonce", "n-2"}}, "nonce"},
        {"no nonce", {{"nonce", nullptr}}, "nonce"},
        {"issued in the future", {{"iat", Now() + 3600}}, "future"},
        {"no subject", {{"sub", ""}}, "subject"},
    };
    OidcClient client(Settings());
    for (const Case& c : cases) {
        // The provider really signs these tokens, so the signature is good and only the claims can
        // be the reason to refuse.
        const IdTokenCheck check = client.Verify(provider_->Sign(Claims(c.change)), "n-1");
        EXPECT_FALSE(check.ok()) << c.what;
        // The reason is checked too, otherwise a token refused for some other fault would hide a
        // missing check.
        EXPECT_NE(check.error.find(c.why), std::string::npos) << c.what << ": " << check.error;
    }
    // Within the leeway an expiry just past still passes (clocks differ a little).
    EXPECT_TRUE(client.Verify(provider_->Sign(Claims({{"exp", Now() - 5}})), "n-1").ok());
}

// A JWT with the given header and claims, signed by `sign` over "header.payload".
template <class Sign>
std::string Jwt(const nlohmann::json& header, const std::string& claims, Sign sign) {
    // The signature covers the encoded text, not the JSON, so `sign` must get exactly the
    // characters that go into the token.
    const std::string data = Base64UrlEncode(header.dump()) + "." + Base64UrlEncode(claims);
    return data + "." + Base64UrlEncode(sign(data));
}

TEST_F(OidcProviderTest, RefusesForgedTokens) {
    OidcClient client(Settings());
    // Good claims throughout, so that a refusal below comes from the header, the signature or the
    // token's form.
    const std::string claims = Claims({});

    // Signed with a key that is not the provider's, under the provider's key id.
    EVP_PKEY* other = EVP_RSA_gen(2048);
    ASSERT_NE(other, nullptr);
    const std::string foreign = Jwt({{"alg", "RS256"}, {"kid", "test-key-1"}}, claims, [&](const std::string& data) {
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        std::size_t len = 0;
        EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, other);
        // The first call, with no buffer, only reports the largest size a signature can have. The
        // second writes it and sets `len` to the size used, hence the resize after it.
        EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        std::string sig(len, '\0');
        EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(md);
        sig.resize(len);
        return sig;
    });
    // Jwt() has already run the lambda by now, so the key is no longer needed.
    EVP_PKEY_free(other);
    // The provider's public key used as an HMAC secret (the algorithm-confusion forgery).
    const std::string pem = provider_->PublicKeyPem();
    // Makes sure there is a real key to sign with. An error text or empty string in its place
    // would let the HS256 case pass without testing anything.
    ASSERT_NE(pem.find("PUBLIC KEY"), std::string::npos);
    const std::string hmac = Jwt({{"alg", "HS256"}, {"kid", "test-key-1"}}, claims, [&](const std::string& data) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        HMAC(EVP_sha256(), pem.data(), static_cast<int>(pem.size()), reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), out, &len);
        return std::string(reinterpret_cast<char*>(out), len);
    });
    // The signature part is empty, so this token ends in a dot.
    const std::string none = Jwt({{"alg", "none"}}, claims, [](const std::string&) { return std::string(); });
    // A real token of the provider for bob, with alice's claims put in its place.
    const std::string real = provider_->Sign(Claims({{"sub", "bob"}}));
    // From "h.p.s" this keeps "h.", puts in the new claims and appends ".s". Each part is well
    // formed, and only the signature no longer fits the text.
    const std::string swapped = real.substr(0, real.find('.') + 1) + Base64UrlEncode(claims) +
                                real.substr(real.rfind('.'));
    // 256 bytes is the length of a 2048-bit RSA signature.
    const std::string unknownKey = Jwt({{"alg", "RS256"}, {"kid", "no-such-key"}}, claims,
                                       [](const std::string&) { return std::string(256, 'x'); });

    // The last two fail on form: "abc.def" has two parts where a signed token has three, and the
    // parts of "a.b.c" are single characters, which Base64UrlDecode refuses.
    const std::pair<const char*, std::string> forged[] = {
        {"foreign key", foreign}, {"HS256 with the public key", hmac}, {"alg none", none},
        {"claims swapped", swapped}, {"unknown key id", unknownKey}, {"not a JWT", "abc.def"},
        {"garbage parts", "a.b.c"},
    };
    for (const auto& [what, token] : forged) {
        const IdTokenCheck check = client.Verify(token, "n-1");
        EXPECT_FALSE(check.ok()) << what;
        EXPECT_FALSE(check.error.empty()) << what;
    }
}

TEST_F(OidcProviderTest, SignsInThroughTheBrowserAndRefreshesWithoutIt) {
    OidcClient client(Settings());
    std::string opened;
    // The callback plays the browser: it keeps the URL for the checks below and signs in as alice
    // before it returns.
    const OidcOutcome out = client.SignIn([&](const std::string& url) {
        opened = url;
        return OidcTestProvider::SignInAs(url, "alice") == 200;
    });
    ASSERT_TRUE(out.signedIn()) << out.error;
    EXPECT_EQ(out.tokens.claims.subject, "alice");
    EXPECT_EQ(out.tokens.claims.name, "Alice Example");
    EXPECT_EQ(out.tokens.claims.email, "alice@example.test");
    EXPECT_FALSE(out.tokens.refreshToken.empty());
    // The request names a loopback redirect, PKCE S256, a state and a nonce.
    EXPECT_NE(opened.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << opened;
    EXPECT_NE(opened.find("code_challenge_method=S256"), std::string::npos);
    // The leading '&' makes the whole parameter name match, not the tail of a longer one.
    EXPECT_NE(opened.find("&state="), std::string::npos);
    EXPECT_NE(opened.find("&nonce="), std::string::npos);

    // Refresh() takes no callback, so no browser can take part in it.
    const OidcOutcome again = client.Refresh(out.tokens.refreshToken);
    ASSERT_TRUE(again.signedIn()) << again.error;
    EXPECT_EQ(again.tokens.claims.subject, "alice");
    EXPECT_FALSE(again.tokens.refreshToken.empty());
    // A made-up refresh token is refused by the provider.
    const OidcOutcome bad = client.Refresh("not-a-refresh-token");
    // The provider did answer, so the outcome is Refused and not Unreachable.
    EXPECT_EQ(bad.kind, OidcOutcome::Kind::Refused);
}

TEST_F(OidcProviderTest, ARedirectWithoutTheStateIsRefusedAndTheWaitGoesOn) {
    OidcClient client(Settings());
    long forgedStatus = 0;
    const OidcOutcome out = client.SignIn([&](const std::string& url) {
        // Someone else's request to the listener, with a code but not our state.
        const auto at = url.find("redirect_uri=") + 13;
        // 13 is the length of "redirect_uri=", so the value runs from there to the next '&', or to
        // the end of the URL if there is none.
        std::string redirect = url.substr(at, url.find('&', at) - at);
        for (std::string::size_type p; (p = redirect.find("%3A")) != std::string::npos;) redirect.replace(p, 3, ":");
        for (std::string::size_type p; (p = redirect.find("%2F")) != std::string::npos;) redirect.replace(p, 3, "/");
        // The forged request goes first and must be answered while the callback is still running.
        // The same listener then has to take bob's real redirect, so a refusal must not end the
        // wait.
        forgedStatus = OidcTestProvider::SignInAs(redirect + "?code=stolen&state=guess", "mallory");
        return OidcTestProvider::SignInAs(url, "bob") == 200;
    });
    EXPECT_EQ(forgedStatus, 400);
    ASSERT_TRUE(out.signedIn()) << out.error;
    // Neither the stolen code nor mallory's name has reached the result.
    EXPECT_EQ(out.tokens.claims.subject, "bob");
}

TEST_F(OidcProviderTest, DeniedConsentAndTimeOutAreCancelled) {
    OidcClient client(Settings());
    // The last argument refuses consent. Any status from 0 up will do for the callback, as only
    // the kind of outcome is under test.
    const OidcOutcome denied =
        client.SignIn([](const std::string& url) { return OidcTestProvider::SignInAs(url, "alice", false) >= 0; });
    EXPECT_EQ(denied.kind, OidcOutcome::Kind::Cancelled) << denied.error;

    OidcOptions quick;
    // Keeps the wait for a browser that never arrives down to about a second.
    quick.browserTimeout = std::chrono::seconds(1);
    OidcClient waiting(Settings(), quick);
    const OidcOutcome late = waiting.SignIn([](const std::string&) { return true; });  // the user never comes
    EXPECT_EQ(late.kind, OidcOutcome::Kind::Cancelled);

    // A task stopped by the program (the game quits during the sign-in) ends at once.
    auto task = std::make_unique<SignInTask>([&](const std::atomic<bool>& cancel) {
        // The lambda borrows `client`, which is declared before `task` and so outlives it.
        return client.SignIn([](const std::string&) { return true; }, &cancel);
    });
    const auto started = std::chrono::steady_clock::now();
    // Only the destruction is timed. It has to stop a sign-in that nobody will ever complete.
    task.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(OidcClientTest, AProviderThatIsDownIsUnreachable) {
    // This test does not use the fixture, so it has to make the check for itself.
    if (const std::string why = OidcTestProvider::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    std::string issuer;
    {
        // Starting a provider and letting it go gives a well-formed loopback issuer that no longer
        // answers.
        OidcTestProvider p;
        ASSERT_FALSE(p.issuer().empty()) << p.error();
        issuer = p.issuer();
    }  // stopped: nothing listens on its port now
    OidcClient client({issuer, "herdhop-test", ""});
    bool opened = false;
    // The assignment is also the return value. `opened` stays false because the provider must be
    // reached before a browser is shown anything.
    const OidcOutcome out = client.SignIn([&](const std::string&) { return opened = true; });
    EXPECT_EQ(out.kind, OidcOutcome::Kind::Unreachable) << out.error;
    EXPECT_FALSE(opened);
    EXPECT_EQ(client.Refresh("r").kind, OidcOutcome::Kind::Unreachable);
}

TEST(OidcClientTest, RefusesProvidersThatAreNotSafeToTalkTo) {
    // Plain http to a remote host fails, and so does another scheme even on loopback. No provider
    // is needed here, hence no skip.
    for (const char* issuer : {"http://accounts.example.com", "ftp://127.0.0.1", "", "javascript:alert(1)"}) {
        OidcClient client({issuer, "c", ""});
        const OidcOutcome out = client.SignIn([](const std::string&) { return true; });
        EXPECT_EQ(out.kind, OidcOutcome::Kind::Refused) << issuer;
    }
    EXPECT_TRUE(OidcClient::IsAllowedEndpoint("https://accounts.google.com/o/oauth2/v2/auth"));
    // Plain http is accepted for the loopback address, where the sign-in's own test provider runs.
    EXPECT_TRUE(OidcClient::IsAllowedEndpoint("http://127.0.0.1:8080/auth"));
    // The host has to be compared whole: this one begins with the loopback address but is a name
    // in someone else's domain. The next line does the same with "localhost".
    EXPECT_FALSE(OidcClient::IsAllowedEndpoint("http://127.0.0.1.evil.example/auth"));
    EXPECT_FALSE(OidcClient::IsAllowedEndpoint("http://localhost.evil.example/"));
}

}  // namespace
}  // namespace engine::signin
