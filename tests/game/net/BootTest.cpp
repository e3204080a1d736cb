// The whole game booted headless on a fake transport, for the failures that belong to the protocol
// client and the sign-in: a user-data reply this client cannot read, and a stored Google sign-in on a
// device where the game service is not there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/FakeHttpTransport.h"
#include "engine/platform/Prefs.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/TestDir.h"

namespace {

using nlohmann::json;

// Each test scripts the server with AnswerUserData, starts the game with Boot and reads the JSON
// state that Run returns. The host is built in Boot rather than in the constructor, so one test
// can start the game several times over the same folder and transport.
class NetBoot : public ::testing::Test {
protected:
    NetBoot() : fake(std::make_shared<engine::FakeHttpTransport>()) {}
    ~NetBoot() override { host.reset(); }
    // A zero isAuth passes no stored preference at all, so a second Boot on the same folder does
    // not force the sign-in state.
    void Boot(int isAuth = 0) {
        game::HostOptions o = herdhop_test::HeadlessOptions(folder.path() / "data", fake, "device-net-1");
        o.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1};  // midnight UTC
        herdhop_test::DevicePrefs prefs;
        if (isAuth != 0) prefs.emplace_back("IsAuth", isAuth);
        host = herdhop_test::BootGame(std::move(o), prefs);
    }
    // The body is captured by value because the handler runs long after this call has returned.
    // Other addresses get an empty JSON object with status 200, so the user-data reply is the one
    // thing a test varies.
    void AnswerUserData(std::string body) {
        fake->SetHandler([body](const std::string& url, const engine::HttpFields&) {
            if (url.ends_with("datas/zb_userdata.aspx")) return engine::FakeHttpReply{200, body, ""};
            return engine::FakeHttpReply{200, "{}", ""};
        });
    }
    json Run(int frames) {
        for (int i = 0; i < frames; ++i) host->Frame();
        return host->Dump();
    }

    herdhop_test::TestDir folder;
    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
};

// A complete, readable user record without its enclosing user_data element. Tests wrap it and
// append a bad part, so the added part is what fails; its Gold of 120 is checked after a good
// load.
const char* const kUserInfo =
    R"(<User_Info Id="u-1" Nick="dummy" Gold="120" Cash="0" Box_Count="2" pack_1="0" pack_2="0" pack_3="0" )"
    R"(No_Ads="0" Daily_Reward="0" Gold_buff="" Ref_Time="" />)";

TEST_F(NetBoot, AnUnreadableUserDataReplyEndsTheGameInsteadOfWaiting) {
    const std::pair<const char*, std::string> cases[] = {
        {"not XML", "<user_data><User_Info Gold="},
        {"missing attribute", R"(<user_data><User_Info Id="u-1" Nick="x" Gold="120" /></user_data>)"},
        {"quest not in the master list",
         std::string("<user_data>") + kUserInfo + R"(<Quest Quest0='{"Id":987654}'/></user_data>)"},
        {"characters not an array",
         std::string("<user_data>") + kUserInfo + R"(<Char_Info Info='{"Characters":{"char_id":0}}'/></user_data>)"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        AnswerUserData(body);
        Boot();
        const json d = Run(300);
        // A game still waiting for its reply would show this step too; the popup checks below tell
        // the two apart.
        EXPECT_EQ(d["game"]["loadingStep"], "LOAD_USER");
        EXPECT_EQ(d["popup"]["shown"], true);
        EXPECT_EQ(d["popup"]["kind"], 4);
        EXPECT_EQ(d["popup"]["term"], "Error_Need_Client_Patch");
        EXPECT_EQ(d["popup"]["buttons"], 1);
        // Three of the four bodies carry Gold="120", so 0 shows that nothing is applied from a
        // reply that fails later on.
        EXPECT_EQ(d["user"]["User_Gold"], 0) << "the record stays as it was";
        EXPECT_EQ(d["user"]["data_loaded"], false);
        bool logged = false;
        for (const auto& line : d["log"])
            logged = logged || line.get<std::string>().starts_with("Reply of User_Data cannot be read: ");
        EXPECT_TRUE(logged);
        // The host must go before its data folder is deleted, and the next case then starts from
        // empty storage.
        host.reset();
        std::filesystem::remove_all(folder.path() / "data");
    }
}

TEST_F(NetBoot, AStoredGoogleSignInWithoutTheGameServiceEndsTheGameAndTheNextStartIsAGuestStart) {
    AnswerUserData(std::string("<user_data>") + kUserInfo + "</user_data>");
    Boot(1);
    json d = Run(200);
    EXPECT_EQ(d["game"]["loadingStep"], "CHECK_AUTH");
    EXPECT_EQ(d["popup"]["shown"], true);
    EXPECT_EQ(d["popup"]["kind"], 3);
    EXPECT_EQ(d["prefs"]["IsAuth"], 0);
    // A good user-data reply is scripted, yet no request goes out: the start stops before it talks
    // to the server.
    EXPECT_TRUE(d["sent"].empty());
    // The folder is kept this time, so the next start sees what this one stored.
    host->Shutdown();
    host.reset();

    // The next start signs in as a guest and loads.
    Boot();
    d = Run(300);
    EXPECT_EQ(d["game"]["loadingStep"], "END");
    EXPECT_EQ(d["user"]["User_Code"], "device-net-1");
    EXPECT_EQ(d["user"]["User_Gold"], 120);
}

}  // namespace
