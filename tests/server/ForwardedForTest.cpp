// Behind a trusted load balancer the limits per address count the client's address from the
// X-Forwarded-For header; from anyone else the header is ignored.
#include "tests/server/ServerFixture.h"

namespace servertest {
namespace {

class ForwardedForTest : public ServerTest {
protected:
    server::Settings MakeSettings() const override {
        auto s = ServerTest::MakeSettings();
        s.addressRequestsPerSecond = 0;
        s.accountRequestsPerMinute = 0;
        s.newAccountsPerAddressPerHour = 1;
        return s;
    }
    int NewAccount(const std::string& code, const std::string& forwardedFor) {
        httplib::Headers h;
        if (!forwardedFor.empty()) h.emplace("X-Forwarded-For", forwardedFor);
        auto r = client_->Post("/datas/zb_userdata.aspx", h, "User_Code=" + code + "&Auth_Type=0",
                               "application/x-www-form-urlencoded");
        return r ? r->status : 0;
    }
};

TEST_F(ForwardedForTest, ATrustedBalancersClientAddressIsCounted) {
    auto s = MakeSettings();
    s.trustedProxies = {"10.9.9.9", "127.0.0.1"};
    Restart(s);
    EXPECT_EQ(NewAccount("c1", "203.0.113.5"), 200);
    EXPECT_EQ(NewAccount("c2", "203.0.113.6"), 200) << "another client behind the same balancer";
    // Only the last entry is the balancer's: what the client put before it proves nothing.
    EXPECT_EQ(NewAccount("c3", "198.51.100.1, 203.0.113.5"), 429);
    EXPECT_EQ(NewAccount("c4", " 203.0.113.6 "), 429);
}

TEST_F(ForwardedForTest, TheHeaderOfAnUntrustedPeerIsIgnored) {
    EXPECT_EQ(NewAccount("u1", "203.0.113.5"), 200);
    EXPECT_EQ(NewAccount("u2", "203.0.113.6"), 429) << "both come from 127.0.0.1";
}

}  // namespace
}  // namespace servertest
