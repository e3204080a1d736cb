// The sign-in check: ID tokens verified against a provider run by the test on loopback (its keys made
// with OpenSSL here), and the takeovers it stops, each refused with nothing changed.
#include "tests/server/OidcTestProvider.h"
#include "tests/server/ServerFixture.h"

#include "server/auth/IdTokenVerifier.h"
#include "server/auth/SignIn.h"

namespace servertest {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// --- The verifier on its own ---------------------------------------------------------------------------

class VerifierTest : public ::testing::Test {
protected:
    server::OidcSettings Settings() const {
        server::OidcSettings s;
        s.issuer = provider_.Issuer();
        s.audience = OidcTestProvider::kAudience;
        // Zero lets the verifier fetch the key set again as soon as a token names a key it does
        // not hold. The rotation test needs this, because its clock never moves.
        s.keyRefetchInterval = 0s;
        return s;
    }
    // The verifier's clock: the tests hand over a lambda that reads this member, so adding to now_
    // moves time for a verifier already built. Otherwise it stands still, which keeps offsets
    // around the expiry exact.
    std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
    OidcTestProvider provider_;
};

TEST_F(VerifierTest, AGoodTokenGivesItsSubjectAndEveryFlawIsRefused) {
    server::IdTokenVerifier v(Settings(), server::FetchDocument, [this] { return now_; });
    const auto good = provider_.Claims("112233", now_);
    const auto claims = v.Verify(provider_.Sign(good));
    EXPECT_EQ(claims.subject, "112233");
    EXPECT_EQ(claims.email, "112233@example.test");

    // Changes a copy of the good claims and signs afterwards, so the signature is genuine and the
    // claim itself must be what gets the token refused.
    auto with = [&](const char* key, json value) {
        json c = good;
        c[key] = std::move(value);
        return provider_.Sign(c);
    };
    auto without = [&](const char* key) {
        json c = good;
        c.erase(key);
        return provider_.Sign(c);
    };
    // Claim times are whole seconds taken from the same now_ the verifier reads. An exp of t - 61
    // is refused and one of t - 30 further down is taken, so together they place the leeway
    // between 30 and 61 seconds.
    const auto t = std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count();
    std::string tampered = provider_.Sign(good);
    // The first dot ends the header, so 5 places on is the fifth character of the claims. The
    // signature stays as it was and no longer fits the text.
    tampered[tampered.find('.') + 5] ^= 1;  // one bit of the claims
    std::string unsignedToken = provider_.Sign(good, "k1", json{{"alg", "none"}});
    // Cuts what follows the last dot but keeps the dot: "header.claims.signature" becomes
    // "header.claims.", which still has three parts, the third one empty.
    unsignedToken = unsignedToken.substr(0, unsignedToken.rfind('.') + 1);
    const struct {
        const char* what;
        std::string token;
        const char* reason;
    } cases[] = {
        {"expired an hour ago", with("exp", t - 3600), "token_expired"},
        {"expired beyond the leeway", with("exp", t - 61), "token_expired"},
        {"another audience", with("aud", "someone-else"), "token_invalid"},
        {"several audiences without azp", with("aud", json::array({OidcTestProvider::kAudience, "x"})), "token_invalid"},
        {"another issuer", with("iss", provider_.Issuer() + "/other"), "token_invalid"},
        {"no subject", without("sub"), "token_invalid"},
        {"no expiry", without("exp"), "token_invalid"},
        {"not valid yet", with("nbf", t + 600), "token_invalid"},
        {"issued in the future", with("iat", t + 600), "token_invalid"},
        {"signed by a key the provider never published", provider_.SignWithForeignKey(good), "token_invalid"},
        {"claims changed after signing", tampered, "token_invalid"},
        {"alg none without a signature", unsignedToken, "token_invalid"},
        {"HS256 keyed with the public key", provider_.SignHs256(good), "token_invalid"},
        {"an unknown key id", provider_.Sign(good, "k9", json{{"kid", "k9"}}), "token_invalid"},
        {"not a JWT", "abc.def", "token_invalid"},
        {"not base64url", "a+b.c/d.e=f", "token_invalid"},
        {"empty", "", "token_invalid"},
    };
    for (const auto& c : cases) {
        try {
            v.Verify(c.token);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const server::TokenError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.what << ": " << e.what();
        }
    }
    // Within the leeway a token just past its expiry still counts (clocks differ a little).
    EXPECT_EQ(v.Verify(with("exp", t - 30)).subject, "112233");
    // Several audiences with this game as the party it was issued to.
    json multi = good;
    // The table above refuses these same audiences when azp is absent; naming this audience in azp
    // is what makes the list acceptable.
    multi["aud"] = json::array({OidcTestProvider::kAudience, "x"});
    multi["azp"] = OidcTestProvider::kAudience;
    EXPECT_EQ(v.Verify(provider_.Sign(multi)).subject, "112233");
}

TEST_F(VerifierTest, KeysAreKeptAndARotationIsFetchedOnItsFirstToken) {
    server::IdTokenVerifier v(Settings(), server::FetchDocument, [this] { return now_; });
    for (int i = 0; i < 5; ++i) v.Verify(provider_.Sign(provider_.Claims("a", now_)));
    EXPECT_EQ(provider_.KeySetFetches(), 1) << "the key set is fetched once, then kept";

    // The verifier still holds the older key set after this. The next token names a key id it
    // lacks, which sets off a fetch: one at the start and one here make the 2 counted below.
    provider_.Rotate("k2");
    EXPECT_EQ(v.Verify(provider_.Sign(provider_.Claims("a", now_), "k2")).subject, "a");
    EXPECT_EQ(provider_.KeySetFetches(), 2);
    // The old key is gone from the provider, and so from the server after the refetch.
    EXPECT_THROW(v.Verify(provider_.SignWithForeignKey(provider_.Claims("a", now_), "k1")), server::TokenError);
}

TEST_F(VerifierTest, AVerifiedTokenIsTakenAgainUntilItExpires) {
    server::IdTokenVerifier v(Settings(), server::FetchDocument, [this] { return now_; });
    const std::string token = provider_.Sign(provider_.Claims("a", now_));
    v.Verify(token);
    provider_.Rotate("k2");  // the key that signed it is gone: only the memory of the check is left
    provider_.SetDown(true);
    EXPECT_EQ(v.Verify(token).subject, "a");
    // Moves the clock an hour and 61 seconds on, 61 being a step past the expiry that the first
    // test shows refused. A remembered result must be measured against the clock again, or it
    // would outlive its token.
    now_ += std::chrono::seconds(3600 + 61);
    try {
        v.Verify(token);
        ADD_FAILURE() << "an expired token was taken from the memory";
    } catch (const server::TokenError& e) {
        EXPECT_EQ(e.reason(), "token_expired");
    }
    // A token that differs in one byte is checked on its own, and fails.
    std::string changed = provider_.Sign(provider_.Claims("a", now_ - std::chrono::seconds(3661)));
    // Puts in a character that surely differs: 'A' becomes 'B', and anything else becomes 'A'. The
    // claims are dated back by the 3661 seconds the clock has moved, so they match the first
    // token's. The provider is still down, so std::exception leaves open which kind of refusal
    // comes.
    changed.back() = changed.back() == 'A' ? 'B' : 'A';
    EXPECT_THROW(v.Verify(changed), std::exception);
}

TEST_F(VerifierTest, UnknownKeysRefetchAtMostOncePerInterval) {
    auto s = Settings();
    s.keyRefetchInterval = 3600s;
    server::IdTokenVerifier v(s, server::FetchDocument, [this] { return now_; });
    v.Verify(provider_.Sign(provider_.Claims("a", now_)));
    // Twenty different key ids, k100 to k119, so an answer kept for one unknown id would not cover
    // the next. The limit has to hold for fetching as a whole; with a fetch for each token the
    // count would be 21.
    for (int i = 0; i < 20; ++i)
        EXPECT_THROW(v.Verify(provider_.Sign(provider_.Claims("a", now_), "k1", json{{"kid", "k" + std::to_string(100 + i)}})),
                     server::TokenError);
    EXPECT_EQ(provider_.KeySetFetches(), 1) << "tokens with invented key ids must not make the server fetch each time";
}

TEST_F(VerifierTest, AProviderThatIsDownFailsOnlyTokensWhoseKeyIsNotHeld) {
    server::IdTokenVerifier v(Settings(), server::FetchDocument, [this] { return now_; });
    provider_.SetDown(true);
    // An unreachable provider has its own exception and not a TokenError, because the token may
    // well be good. Over HTTP this becomes a 503 and not a 401.
    EXPECT_THROW(v.Verify(provider_.Sign(provider_.Claims("a", now_))), server::ProviderUnavailable);
    provider_.SetDown(false);
    v.Verify(provider_.Sign(provider_.Claims("a", now_)));
    provider_.SetDown(true);
    // Subject b makes this a token not seen before, so the memory of checked tokens cannot answer
    // it; the key held since the last call must.
    EXPECT_EQ(v.Verify(provider_.Sign(provider_.Claims("b", now_))).subject, "b");
}

TEST(SignInRules, DeviceIdentitiesAndBearerHeaders) {
    EXPECT_TRUE(server::IsDeviceIdentity("0123456789abcdef0123456789ABCDEF"));
    EXPECT_TRUE(server::IsDeviceIdentity("3f2b8c1e-9d4a-4e6b-8a1f-2c3d4e5f6a7b"));
    // Near misses: nothing, 18 digits, 31 hex digits, 33 characters, an underscore where the last
    // hyphen belongs, and a g in first place. An all-digit subject must fail here, or a guest
    // could open an account under it.
    for (const char* code : {"", "112233445566778899", "0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcdefg",
                             "3f2b8c1e-9d4a-4e6b-8a1f_2c3d4e5f6a7b", "g123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(server::IsDeviceIdentity(code)) << code;

    // A missing header is a guest's request and gives an empty result. A header that is there but
    // cannot be used throws instead, as below, so that a garbled one is not taken for a guest's.
    EXPECT_FALSE(server::BearerToken(""));
    EXPECT_EQ(*server::BearerToken("Bearer abc.def.ghi"), "abc.def.ghi");
    EXPECT_EQ(*server::BearerToken("bearer  abc"), "abc");
    for (const char* bad : {"Basic dXNlcjpwYXNz", "Bearer", "Bearer ", "Bearer a b", "Bearerabc", "Bearer a,b"})
        EXPECT_THROW(server::BearerToken(bad), server::SignInRefused) << bad;

    EXPECT_FALSE(server::ProviderUrlProblem("https://accounts.example.com"));
    EXPECT_FALSE(server::ProviderUrlProblem("http://127.0.0.1:9000/realm"));
    EXPECT_FALSE(server::ProviderUrlProblem("http://localhost:9000"));
    EXPECT_FALSE(server::ProviderUrlProblem("http://[::1]:9000"));
    EXPECT_TRUE(server::ProviderUrlProblem("http://id.example.com"));
    // The host is compared as a whole: this name begins with the loopback address but is an
    // ordinary domain, so plain http is refused.
    EXPECT_TRUE(server::ProviderUrlProblem("http://127.0.0.1.example.com"));
    EXPECT_TRUE(server::ProviderUrlProblem("ftp://id.example.com"));
}

// --- The server with the check on ------------------------------------------------------------------------

constexpr const char* kDevice = "0123456789abcdef0123456789abcdef";
constexpr const char* kOtherDevice = "fedcba9876543210fedcba9876543210";
// Fifteen digits, which IsDeviceIdentity turns down, so a guest cannot open an account under it
// while the check is on.
constexpr const char* kSocialId = "104857600112233";  // a Google-style subject

class SignInCheckTest : public ServerTest {
protected:
    server::Settings MakeSettings() const override {
        auto s = ServerTest::MakeSettings();
        s.oidcIssuer = provider_.Issuer();
        s.oidcAudience = OidcTestProvider::kAudience;
        s.oidcKeyRefetchInterval = std::chrono::seconds(0);
        s.allowCheats = true;
        return s;
    }
    std::string Token(const std::string& subject) const { return provider_.Sign(provider_.Claims(subject, UtcNow())); }
    // An empty token means that none is sent, which the server treats apart from a bad one.
    // Auth_Type 0 is a guest; 1 and 2 are the social kinds.
    HttpReply UserData(const std::string& code, int auth, const std::string& token = {}) {
        Fields f{{"User_Code", code}, {"Auth_Type", std::to_string(auth)}};
        return token.empty() ? Post("/datas/zb_userdata.aspx", f) : PostWithToken("/datas/zb_userdata.aspx", f, token);
    }
    // social is the account to move to, device the guest account to move from. The token must be
    // for social: knowing the device identity proves nothing about it.
    HttpReply AuthChange(const std::string& social, const std::string& device, const std::string& token = {}) {
        Fields f{{"Auth_Type", "1"}, {"User_Code", social}, {"User_Mail", "a@example.test"}, {"Unique_Code", device}};
        return token.empty() ? Post("/ZB_User/Change_Auth", f) : PostWithToken("/ZB_User/Change_Auth", f, token);
    }
    // Adds 10000 gold per accepted call, so the gold tells how many got through: a new account
    // with 300 has 10300 after one and 20300 after two.
    HttpReply GoldUp(const std::string& code, const std::string& token = {}) {
        Fields f{{"User_Code", code}};
        return token.empty() ? Post("/ZB_User/Gold_Up", f) : PostWithToken("/ZB_User/Gold_Up", f, token);
    }
    // A signed-in player: a guest account on kDevice, moved to kSocialId.
    void SignedInPlayer() {
        ASSERT_EQ(UserData(kDevice, 0).status, 200);
        // Gold earned before the move marks the account: finding 10300 under the social id later
        // shows that this account was moved and no new one made.
        ASSERT_EQ(GoldUp(kDevice).status, 200);
        const auto moved = AuthChange(kSocialId, kDevice, Token(kSocialId));
        ASSERT_EQ(moved.status, 200) << moved.body;
        ASSERT_EQ(moved.Json().value("Result", ""), "moved");
    }
    // The status alone is not enough: the body must carry the marker and the Reason, while the
    // header is the same whatever the reason. A reply without a Reason compares as "" and fails
    // without throwing.
    static void ExpectRefused(const HttpReply& r, const std::string& reason, const std::string& what) {
        EXPECT_EQ(r.status, 401) << what << ": " << r.body;
        EXPECT_TRUE(common::ContainsRejectionMarker(r.body)) << what << ": " << r.body;
        EXPECT_EQ(r.Json().value("Reason", ""), reason) << what;
        EXPECT_EQ(r.wwwAuthenticate, "Bearer error=\"invalid_token\"") << what;
    }

    OidcTestProvider provider_;
};

TEST_F(SignInCheckTest, ASignedInPlayerMovesAndPlaysWithTheirToken) {
    SignedInPlayer();
    const auto data = UserData(kSocialId, 1, Token(kSocialId));
    ASSERT_EQ(data.status, 200) << data.body;
    EXPECT_EQ(ParseUserData(data.body).gold, 300 + 10000) << "the guest's gold moved along";
    const auto gold = GoldUp(kSocialId, Token(kSocialId));
    ASSERT_EQ(gold.status, 200) << gold.body;
    EXPECT_EQ(gold.Json().at("UserGold"), 300 + 20000);
    // A first sign-in on a new device makes the social account with its token.
    const auto fresh = UserData("998877", 2, Token("998877"));
    ASSERT_EQ(fresh.status, 200) << fresh.body;
    EXPECT_EQ(Query("SELECT auth_type FROM accounts WHERE user_code = '998877'").at(0).at(0), "2");
    // Guests go on without any token.
    EXPECT_EQ(UserData(kOtherDevice, 0).status, 200);
    EXPECT_EQ(GoldUp(kOtherDevice).status, 200);
}

TEST_F(SignInCheckTest, TakeoversAreRefusedAndChangeNothing) {
    SignedInPlayer();
    // A second guest for the cases that misuse a guest's identity. It has to exist before the
    // snapshot, as making it changes the database.
    ASSERT_EQ(UserData(kOtherDevice, 0).status, 200);
    const auto expired = [&] {
        auto c = provider_.Claims(kSocialId, UtcNow());
        c["exp"] = c["iat"].get<long long>() - 7200;
        return provider_.Sign(c);
    }();
    auto otherAudience = provider_.Claims(kSocialId, UtcNow());
    otherAudience["aud"] = "other-game";
    // Taken before the array below, because its initialisers already send the requests. A later
    // snapshot would include whatever a wrongly accepted request had changed.
    const auto before = Snapshot();
    struct Case {
        const char* what;
        HttpReply reply;
        const char* reason;
    };
    // The replies are collected in the order written and judged afterwards. The reasons keep apart
    // a missing token (sign_in_required), a good token for another subject (token_subject) and one
    // that fails verification (token_invalid or token_expired).
    const Case cases[] = {
        {"another account's User_Code without its token", GoldUp(kSocialId), "sign_in_required"},
        {"its user data without the token", UserData(kSocialId, 1), "sign_in_required"},
        {"a rename without the token",
         Post("/ZB_User/Set_Nick", {{"User_Code", kSocialId}, {"Request_Nick", "Thief"}}), "sign_in_required"},
        {"an ad start without the token", Post("/ZB_Ads/Ad_Start", {{"User_Code", kSocialId}, {"Ad_Type", "2"}}),
         "sign_in_required"},
        {"its friend code without the token", Post("/ZB_Social/Friend_Code", {{"User_Code", kSocialId}}),
         "sign_in_required"},
        {"an achievement without the token",
         Post("/ZB_Game/Achieve", {{"User_Code", kSocialId}, {"Achievement", "boxes_10"}}), "sign_in_required"},
        {"a leaderboard score without the token",
         Post("/ZB_Game/Score", {{"User_Code", kSocialId}, {"Board", "1"}, {"Score", "0"}}), "sign_in_required"},
        {"a token of another subject", GoldUp(kSocialId, Token("666")), "token_subject"},
        {"a guest's request with someone's token", GoldUp(kOtherDevice, Token(kSocialId)), "token_subject"},
        {"an expired token", GoldUp(kSocialId, expired), "token_expired"},
        {"a forged token", GoldUp(kSocialId, provider_.SignWithForeignKey(provider_.Claims(kSocialId, UtcNow()))),
         "token_invalid"},
        {"a token of another audience", GoldUp(kSocialId, provider_.Sign(otherAudience)), "token_invalid"},
        {"claiming a social id first as a guest", UserData("5550001", 0), "not_a_device_identity"},
        {"making a social account without its token", UserData("5550001", 1), "sign_in_required"},
        {"moving a guest to a social id without its token", AuthChange("5550001", kOtherDevice), "sign_in_required"},
        {"moving a guest to a social id with another's token", AuthChange("5550001", kOtherDevice, Token(kSocialId)),
         "token_subject"},
        {"moving a guest onto the signed-in account with another's token",
         AuthChange(kSocialId, kOtherDevice, Token("5550001")), "token_subject"},
    };
    for (const auto& c : cases) ExpectRefused(c.reply, c.reason, c.what);
    EXPECT_EQ(Snapshot(), before);
    // The owner still signs in as before.
    EXPECT_EQ(GoldUp(kSocialId, Token(kSocialId)).status, 200);
}

TEST_F(SignInCheckTest, AGuestAccountOnASubjectsCodeIsSetAsideWhenItsOwnerSignsIn) {
    // Made while the check was off: a guest account under someone's social id.
    auto off = MakeSettings();
    // An empty issuer turns the check off, so the guest sign-in below works. With the check on,
    // such a call is refused as not_a_device_identity.
    off.oidcIssuer.clear();
    Restart(off);
    ASSERT_EQ(UserData(kSocialId, 0).status, 200);
    ASSERT_EQ(GoldUp(kSocialId).status, 200);
    Restart(MakeSettings());
    ASSERT_EQ(UserData(kDevice, 0).status, 200);

    // Its owner's first sign-in moves their own guest account there; the squatter's is set aside.
    const auto moved = AuthChange(kSocialId, kDevice, Token(kSocialId));
    ASSERT_EQ(moved.status, 200) << moved.body;
    EXPECT_EQ(moved.Json().value("Result", ""), "moved");
    const auto owner = ParseUserData(UserData(kSocialId, 1, Token(kSocialId)).body);
    EXPECT_EQ(owner.gold, 300) << "the owner's own account, not the squatter's gold";
    // The older account is kept with its gold under another code and not deleted, which frees the
    // social id for the owner's account.
    const auto aside = Query("SELECT user_code, gold FROM accounts WHERE user_code LIKE 'unclaimed:%'");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(aside[0][1], "10300");
}

TEST_F(SignInCheckTest, AProviderThatCannotBeReachedIsAnsweredAsUnavailable) {
    SignedInPlayer();  // the keys are held now
    provider_.SetDown(true);
    EXPECT_EQ(GoldUp(kSocialId, Token(kSocialId)).status, 200) << "held keys need no provider";
    // The provider is down while it rotates, so the server cannot learn k7. The token below is
    // well made and what fails is the fetch: a 503 leaves the token unjudged, where a 401 would
    // call it bad.
    provider_.Rotate("k7");
    const auto r = GoldUp(kSocialId, provider_.Sign(provider_.Claims(kSocialId, UtcNow()), "k7"));
    EXPECT_EQ(r.status, 503) << r.body;
    EXPECT_EQ(r.Json().value("Error", ""), "sign_in_unavailable");
}

TEST_F(SignInCheckTest, EachKindsProviderProvesItsOwnSignIns) {
    OidcTestProvider facebook;  // the Facebook kind's provider, beside the Google kind's
    OidcTestProvider stranger;
    auto s = MakeSettings();
    s.oidcMoreProviders.push_back({facebook.Issuer(), OidcTestProvider::kAudience});
    Restart(s);
    const auto google = UserData("g-55", 1, Token("g-55"));
    EXPECT_EQ(google.status, 200) << google.body;
    const auto fb = UserData("f-77", 2, facebook.Sign(facebook.Claims("f-77", UtcNow())));
    EXPECT_EQ(fb.status, 200) << fb.body;
    ExpectRefused(UserData("s-99", 1, stranger.Sign(stranger.Claims("s-99", UtcNow()))), "token_invalid",
                  "a provider the server does not take");
    // A token that claims one provider's issuer but is signed by another's key.
    auto claims = provider_.Claims("g-55", UtcNow());
    // The issuer in the claims decides whose keys count. If the keys of both providers were
    // pooled, one provider could sign for the other's subjects.
    ExpectRefused(GoldUp("g-55", facebook.Sign(claims)), "token_invalid", "the Google issuer, signed by the Facebook key");
    EXPECT_EQ(Query("SELECT COUNT(*) FROM accounts WHERE user_code = 's-99'").at(0).at(0), "0");
}

TEST_F(SignInCheckTest, TheTokenNeverReachesTheLog) {
    SignedInPlayer();
    const std::string token = Token(kSocialId);
    GoldUp(kSocialId, token);
    // The added character spoils the signature, so the log lines of a refused request are searched
    // along with those of an accepted one.
    GoldUp(kSocialId, token + "x");
    std::lock_guard lock(*logMutex_);
    ASSERT_FALSE(accessLog_.empty());
    for (const auto& line : accessLog_) {
        // Looking for the first 20 characters also finds a token that was logged cut short.
        EXPECT_EQ(line.find(token.substr(0, 20)), std::string::npos) << line;
        EXPECT_EQ(line.find(kSocialId), std::string::npos) << line;
        EXPECT_EQ(line.find(kDevice), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace servertest
