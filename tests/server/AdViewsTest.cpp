// Rewarded ads verified by the server: a view is started, redeemed after the ad's length, and spent by
// the one Gold_Buff or ad-paid Quest_Get it pays for.
#include "common/ServiceProtocol.h"
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

using common::Protocol;
using namespace std::chrono_literals;
namespace sp = common::servicepath;

// Ad checking is switched on over the base settings. The helpers and Advance are public because
// the case lambdas below call them through an AdViewsTest&, where the test class generated by
// TEST_F could not reach protected members.
class AdViewsTest : public ServerTest {
protected:
    server::Settings MakeSettings() const override {
        auto s = ServerTest::MakeSettings();
        s.verifyAdViews = true;
        return s;
    }

public:
    using ServerTest::Advance;
    // Starts a view; returns its token.
    std::string StartAd(const std::string& code, int type) {
        const auto r = Post(sp::Ad_Start, {{"User_Code", code}, {"Ad_Type", std::to_string(type)}});
        // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(r.status, 200) << r.body;
        return r.Json().value("Ad_Token", std::string());
    }
    HttpReply FinishAd(const std::string& code, const std::string& token) {
        return Post(sp::Ad_Finish, {{"User_Code", code}, {"Ad_Token", token}});
    }
    // Starts, waits the ad's length and redeems.
    void WatchAd(const std::string& code, int type) {
        // 15 seconds is exactly the length of a rewarded ad, so this also pins the earliest moment
        // a redemption is accepted; the 14 second case below is refused. A failed ASSERT leaves
        // only this helper, and the caller goes on.
        const auto token = StartAd(code, type);
        Advance(15s);
        ASSERT_FALSE(IsTampered(FinishAd(code, token)));
    }
    // A view of type 2 pays for this claim, and one of type 0 for Refresh.
    HttpReply GoldBuff(const std::string& code) { return Send(Protocol::Gold_Buff, {code}); }
    HttpReply Refresh(const std::string& code) { return Send(Protocol::Quest_Get, {code, "1", "1", "1"}); }
    // One entry per view, as account, type, redeemed, spent: "1,2,1,0;" is account 1's type 2
    // view, redeemed but not yet spent. The fixed order lets two calls be compared as text.
    std::string AdViews() const {
        std::string out;
        for (const auto& row : Query("SELECT account_id, ad_type, redeemed IS NOT NULL, spent IS NOT NULL FROM ad_views "
                                     "ORDER BY issued, account_id"))
            out += row[0] + "," + row[1] + "," + row[2] + "," + row[3] + ";";
        return out;
    }
};

TEST_F(AdViewsTest, StartAnswersATokenTheAdsLengthAndACreative) {
    Login("a");
    const auto r = Post(sp::Ad_Start, {{"User_Code", "a"}, {"Ad_Type", "2"}}).Json();
    EXPECT_EQ(r.at("Ad_Token").get<std::string>().size(), 32u);
    EXPECT_EQ(r.at("Length"), 15);
    EXPECT_EQ(r.at("Closable_After"), 0) << "a rewarded ad may be closed (unpaid) at any time";
    EXPECT_FALSE(r.at("Creative").get<std::string>().empty());
    // Type 4 is shorter and cannot be closed before its 5 seconds are over, unlike the rewarded
    // type 2 above.
    const auto full = Post(sp::Ad_Start, {{"User_Code", "a"}, {"Ad_Type", "4"}}).Json();
    EXPECT_EQ(full.at("Length"), 5);
    EXPECT_EQ(full.at("Closable_After"), 5);
    EXPECT_NE(full.at("Ad_Token"), r.at("Ad_Token"));
    // A type out of range and an unknown account count as tampering, while a missing field is only
    // a bad request.
    EXPECT_TRUE(IsTampered(Post(sp::Ad_Start, {{"User_Code", "a"}, {"Ad_Type", "5"}})));
    EXPECT_TRUE(IsTampered(Post(sp::Ad_Start, {{"User_Code", "nobody"}, {"Ad_Type", "0"}})));
    EXPECT_TRUE(IsBadRequest(Post(sp::Ad_Start, {{"User_Code", "a"}})));
}

TEST_F(AdViewsTest, AWatchedAdPaysOnce) {
    Login("a");
    WatchAd("a", 2);
    const auto r = GoldBuff("a");
    ASSERT_FALSE(IsTampered(r)) << r.body;
    EXPECT_EQ(r.Json().at("Gold_Time"), common::FormatDateTime(ServerNow() + 30min));
    // The buff lasts 30 minutes, so after 31 it has run out and cannot be what stands in the way
    // of the second claim.
    Advance(31min);
    EXPECT_TRUE(IsTampered(GoldBuff("a"))) << "the view is spent";

    WatchAd("a", 0);
    // Logging in again serves as a way to read the account's current quests.
    const auto before = Login("a").quests;
    const auto q = Refresh("a");
    ASSERT_FALSE(IsTampered(q)) << q.body;
    EXPECT_NE(Login("a").quests, before) << "the slot was refreshed";
    Advance(31min);
    EXPECT_TRUE(IsTampered(Refresh("a")));
    // Both views are redeemed and spent, in the order they were issued, and the two refused claims
    // left no row of their own.
    EXPECT_EQ(AdViews(), "1,2,1,1;1,0,1,1;");
}

// Each way of claiming a reward without a watched ad of one's own is refused as tampered and changes
// nothing of the account.
TEST_F(AdViewsTest, RewardsWithoutAWatchedAdOfTheAccountAreRefused) {
    struct Case {
        const char* name;
        // Gets the fixture as an argument, so the table's lambdas need no capture.
        std::function<void(AdViewsTest&)> prepare;  // what the client did before claiming
        bool refreshClaim;                          // claim with Quest_Get instead of Gold_Buff
    };
    const std::vector<Case> cases = {
        {"no view at all", [](AdViewsTest&) {}, false},
        {"a view never redeemed", [](AdViewsTest& t) { t.StartAd("a", 2); t.Advance(20s); }, false},
        {"redeemed too early",
         [](AdViewsTest& t) {
             const auto token = t.StartAd("a", 2);
             // One second short of the ad's length. The altered token in the second attempt must
             // fail as well.
             t.Advance(14s);
             EXPECT_TRUE(IsTampered(t.FinishAd("a", token)));
             EXPECT_TRUE(IsTampered(t.FinishAd("a", token + "x")));
         },
         false},
        {"another account's view",
         [](AdViewsTest& t) {
             const auto token = t.StartAd("b", 2);
             // The full length is waited, so ownership is the only thing wrong with this
             // redemption.
             t.Advance(15s);
             EXPECT_TRUE(IsTampered(t.FinishAd("a", token))) << "a's redemption of b's token";
         },
         false},
        {"another account's watched view", [](AdViewsTest& t) { t.WatchAd("b", 2); }, false},
        {"a view of another purpose", [](AdViewsTest& t) { t.WatchAd("a", 1); }, false},
        {"a gold view for a refresh", [](AdViewsTest& t) { t.WatchAd("a", 2); }, true},
        {"redeemed twice, claimed twice",
         [](AdViewsTest& t) {
             const auto token = t.StartAd("a", 2);
             t.Advance(15s);
             EXPECT_FALSE(IsTampered(t.FinishAd("a", token)));
             EXPECT_TRUE(IsTampered(t.FinishAd("a", token))) << "redeemed once only";
             EXPECT_FALSE(IsTampered(t.GoldBuff("a")));
             // The first claim, inside prepare, spends the view; the loop's claim is the second
             // one and comes after the 30 minute buff has ended.
             t.Advance(31min);
         },
         false},
        {"redeemed after its lifetime",
         [](AdViewsTest& t) {
             const auto token = t.StartAd("a", 2);
             // A token good after 15 seconds is refused after 11 minutes.
             t.Advance(11min);
             EXPECT_TRUE(IsTampered(t.FinishAd("a", token)));
         },
         false},
        {"redeemed, then kept past its lifetime",
         [](AdViewsTest& t) {
             t.WatchAd("a", 2);
             // Redeeming does not keep a view for good: left unspent for 11 minutes, it no longer
             // pays.
             t.Advance(11min);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest has already called SetUp for this test and calls TearDown after it, so the
        // extra pair starts with TearDown to keep the calls matched. Without the restart, a view
        // left by one case could pay for the claim of the next.
        TearDown();
        SetUp();
        Login("a");
        Login("b");
        c.prepare(*this);
        // Taken after prepare, which may change the account itself, so only the effect of the
        // refused claim is compared. The views are compared as well: a refusal must not spend one.
        const auto before = Snapshot();
        const auto views = AdViews();
        const auto r = c.refreshClaim ? Refresh("a") : GoldBuff("a");
        EXPECT_TRUE(IsTampered(r)) << r.body;
        EXPECT_EQ(r.Json().at("Reason"), "ad_not_watched");
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(AdViews(), views);
    }
}

TEST_F(AdViewsTest, TheFreeRefreshFlagAndTheCheckTurnedOffNeedNoAd) {
    Login("flag");
    // With this flag set, the refresh goes through although the check is on and no ad was started.
    SetAccountField("flag", "quest_reset", 1);
    EXPECT_FALSE(IsTampered(Refresh("flag")));
    auto s = MakeSettings();
    s.verifyAdViews = false;
    Restart(s);
    // A new account, on which the test has set no flag, so its refresh succeeds because the check
    // is off.
    Login("free");
    EXPECT_FALSE(IsTampered(GoldBuff("free")));
    EXPECT_FALSE(IsTampered(Refresh("free")));
}

}  // namespace
}  // namespace servertest
