// The game server's sign-in check, end to end: the whole game headless against a server that checks
// ID tokens of a real OpenID provider started by the test (tests/support/OidcTestProvider.h). The
// game signs in, moves its guest account with its token and plays on; a stranger who knows the
// signed-in player's User_Code gets nowhere.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <chrono>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "game/headless/GameHost.h"
#include "game/lobby/LobbyManager.h"
#include "game/net/NetworkingManager.h"
#include "server/EmbeddedServer.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/OidcTestProvider.h"
#include "tests/support/TestDir.h"

namespace {

using testsupport::OidcTestProvider;

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
constexpr const char* kDevice = "5f0c1e2d3b4a69788796a5b4c3d2e1f0";  // 128 bits, as the client makes them

std::size_t Collect(char* d, std::size_t s, std::size_t n, void* u) {
    static_cast<std::string*>(u)->append(d, s * n);
    return s * n;
}

// A form posted from outside the game, with or without an Authorization header.
std::pair<long, std::string> Post(const std::string& url, const std::string& form, const std::string& bearer = {}) {
    CURL* c = curl_easy_init();
    std::string body;
    curl_slist* headers = nullptr;
    if (!bearer.empty()) headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
    long status = 0;
    if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(c);
    return {status, body};
}

class SignInCheckEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = OidcTestProvider::Unavailable(); !why.empty()) GTEST_SKIP() << why;
        provider = std::make_unique<OidcTestProvider>();
        ASSERT_FALSE(provider->issuer().empty()) << provider->error();
        server::ServerConfig config;
        config.db = (folder.path() / "server.db").string();
        config.contentDir = kPackage.string();
        config.settings.allowCheats = true;
        config.settings.oidcIssuer = provider->issuer();
        config.settings.oidcAudience = provider->clientId();
        srv.Start(std::move(config));
    }
    std::unique_ptr<game::GameHost> Start(const std::string& login) {
        game::HostOptions o;
        o.headless = true;
        o.dataDir = folder.path() / "client";
        o.packageDir = kPackage;
        o.serverUrl = srv.BaseUrl();
        o.deviceId = kDevice;
        o.seed = 7;
        o.oidcServices = true;
        o.googleProvider = {provider->issuer(), provider->clientId(), ""};
        o.openBrowser = [login](const std::string& url) {
            return !login.empty() && OidcTestProvider::SignInAs(url, login) == 200;
        };
        return herdhop_test::BootGame(std::move(o), herdhop_test::TutorialsSeen());
    }
    static void Frames(game::GameHost& host, int n) { herdhop_test::Frames(host, n); }
    static void UntilLoaded(game::GameHost& host) {
        ASSERT_TRUE(herdhop_test::FinishLoading(host)) << "the client never finished loading";
    }
    // A token of the provider for `subject`, valid for an hour.
    std::string Token(const std::string& subject) const {
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        return provider->Sign(nlohmann::json{{"iss", provider->issuer()}, {"aud", provider->clientId()},
                                             {"sub", subject}, {"iat", now}, {"exp", now + 3600}}
                                  .dump());
    }
    long long GoldOf(const std::string& code) {
        // Through the server's own rules, with the owner's token (the debug grant adds 10000).
        const auto r = Post(srv.BaseUrl() + "ZB_User/Gold_Up", "User_Code=" + code, Token(code));
        return r.first == 200 ? nlohmann::json::parse(r.second).value("UserGold", -1LL) : -1;
    }

    herdhop_test::TestDir folder;
    std::unique_ptr<OidcTestProvider> provider;
    server::EmbeddedServer srv;
};

TEST_F(SignInCheckEndToEnd, TheGameSignsInMovesItsAccountAndOnlyItsTokenActsForIt) {
    int gold = 0;
    {
        auto host = Start("alice");
        UntilLoaded(*host);
        game::NetworkingManager& net = game::NetworkingManager::Instance();
        net.Protocol_Cheat_Gold();  // a guest, no token: the device identity is enough
        Frames(*host, 30);
        ASSERT_FALSE(host->quitRequested());
        gold = net.User().User_Gold();
        ASSERT_GT(gold, 10000);
        game::LobbyManager::Find()->Google_Btn();
        Frames(*host, 60);
        ASSERT_EQ(net.User().User_Code(), "alice");
        EXPECT_TRUE(game::LobbyManager::Find()->ReStart_Panel.get()->activeSelf()) << "the server moved the account";
        EXPECT_NE(host->Dump()["popup"]["shown"], true) << host->Dump()["popup"].dump();
        host->Shutdown();
    }
    {
        // Signed in again at the next start: the server takes the refreshed token for the moved account.
        auto host = Start("");
        UntilLoaded(*host);
        EXPECT_EQ(game::NetworkingManager::Instance().User().User_Code(), "alice");
        EXPECT_EQ(game::NetworkingManager::Instance().User().User_Gold(), gold);
        EXPECT_NE(host->Dump()["popup"]["shown"], true) << host->Dump()["popup"].dump();
        host->Shutdown();
    }
    // From outside: the User_Code alone, or a token of someone else, moves no gold.
    const auto bare = Post(srv.BaseUrl() + "ZB_User/Gold_Up", "User_Code=alice");
    EXPECT_EQ(bare.first, 401) << bare.second;
    const auto wrong = Post(srv.BaseUrl() + "ZB_User/Gold_Up", "User_Code=alice", Token("mallory"));
    EXPECT_EQ(wrong.first, 401) << wrong.second;
    const auto squat = Post(srv.BaseUrl() + "datas/zb_userdata.aspx", "User_Code=bob&Auth_Type=0");
    EXPECT_EQ(squat.first, 401) << "a social id claimed as a guest: " << squat.second;
    EXPECT_EQ(GoldOf("alice"), gold + 10000) << "only the owner's own request added gold";
}

}  // namespace
