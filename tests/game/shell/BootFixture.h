#pragma once
// A headless game host on a fake transport, with its own data folder, the packaged content of
// the build and a fixed clock. The fake answers the user-data request with a small valid record
// unless a test sets another handler.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/FakeHttpTransport.h"
#include "game/headless/GameHost.h"

namespace shelltest {

inline constexpr const char* kServer = "http://game.test/";
inline constexpr const char* kDeviceId = "device-shell-1";

inline const char* kUserDataReply =
    "<user_data>"
    "<User_Info Id=\"u-1\" Nick=\"dummy\" Gold=\"120\" Cash=\"0\" Box_Count=\"2\" pack_1=\"0\" pack_2=\"0\""
    " pack_3=\"0\" No_Ads=\"0\" Daily_Reward=\"0\" Gold_buff=\"\" Ref_Time=\"\""
    " Theme_1Rank=\"\" Theme_2Rank=\"\" Theme_3Rank=\"\" Theme_4Rank=\"\"/>"
    "<Char_Info Info='{\"Characters\":[{\"char_id\":0}]}'/>"
    "<Effect_Info Info='{\"Effects\":[]}'/>"
    "<Quest Quest0=\"\" Quest1=\"\" Quest2=\"\"/>"
    "</user_data>";

// Answers the user data; every other command gets an empty JSON object.
inline engine::FakeHttpReply AnswerUserData(const std::string& url, const engine::HttpFields&) {
    if (url.ends_with("datas/zb_userdata.aspx")) return {200, kUserDataReply, ""};
    return {200, "{}", ""};
}

inline engine::FakeHttpReply RefuseConnection(const std::string&, const engine::HttpFields&) {
    return {0, "", "Couldn't connect to server: Connection refused"};
}

class BootTest : public ::testing::Test {
protected:
    BootTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() /
              ("herdhop-shell-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
               std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        fake = std::make_shared<engine::FakeHttpTransport>(AnswerUserData);
    }
    ~BootTest() override {
        host.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    game::HostOptions Options() const {
        game::HostOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.packageDir = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
        o.serverUrl = kServer;
        o.deviceId = kDeviceId;
        o.now = std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{9};
        o.transport = fake;
        return o;
    }
    game::GameHost& MakeHost() {
        host = std::make_unique<game::GameHost>(Options());
        return *host;
    }
    engine::Engine& E() { return host->engine(); }
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) host->Frame();
    }
    int LogCount(std::string_view line) const {
        int n = 0;
        for (const auto& l : host->engine().log().Lines()) n += l == line ? 1 : 0;
        return n;
    }

    std::filesystem::path dir;
    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
};

}  // namespace shelltest
