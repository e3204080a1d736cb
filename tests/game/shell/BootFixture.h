#pragma once
// A headless game host on a fake transport, with its own data folder, the packaged content of
// the build and a fixed clock. The fake answers the user-data request with a small valid record
// unless a test sets another handler.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/platform/FakeHttpTransport.h"
#include "game/headless/GameHost.h"
#include "tests/support/HeadlessBoot.h"
#include "tests/support/TestDir.h"
#include "tests/support/UserData.h"

namespace shelltest {

inline constexpr const char* kServer = herdhop_test::kTestServer;
inline constexpr const char* kDeviceId = "device-shell-1";

inline engine::FakeHttpReply RefuseConnection(const std::string&, const engine::HttpFields&) {
    return {0, "", "Couldn't connect to server: Connection refused"};
}

class BootTest : public ::testing::Test {
protected:
    // The user data with two boxes; every other command gets an empty JSON object.
    BootTest()
        : dir(folder.path() / "data"),
          fake(std::make_shared<engine::FakeHttpTransport>(herdhop_test::GameAnswers({.boxCount = 2}, false))) {}
    ~BootTest() override { host.reset(); }

    game::HostOptions Options() const { return herdhop_test::HeadlessOptions(dir, fake, kDeviceId); }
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

    herdhop_test::TestDir folder;
    std::filesystem::path dir;  // the game's data folder (made by the host)
    std::shared_ptr<engine::FakeHttpTransport> fake;
    std::unique_ptr<game::GameHost> host;
};

}  // namespace shelltest
