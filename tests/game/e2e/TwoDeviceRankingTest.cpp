// Two devices on one game server: each client program names its player, the reference bot plays
// one Glacier run on each with different distances, and then each device's ranking menu lists both
// players in the server's order (the longer run first) with its own entry in the user's row; the
// theme arrows wrap from 1 to 4 and from 4 to 1 on the way.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "server/EmbeddedServer.h"

namespace {

#ifdef HERDHOP_CLIENT_EXE

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
constexpr int kGlacier = 3;

struct Device {
    const char* id;
    const char* nick;
    int botSeed;
};

class TwoDeviceRanking : public ::testing::Test {
protected:
    TwoDeviceRanking() {
        dir = std::filesystem::temp_directory_path() / ("herdhop-two-devices-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        server::ServerConfig config;
        config.db = (dir / "server.db").string();
        config.contentDir = kPackage.string();
        // Both devices sign up from this machine's one address.
        config.settings.accountRequestsPerMinute = 0;
        config.settings.newAccountsPerAddressPerHour = 0;
        // A headless client plays minutes of game time in a wall-clock second, and this server keeps
        // the wall clock (a client's own embedded server follows its simulated one instead).
        config.settings.checkRunPace = false;
        srv.Start(std::move(config));
    }
    ~TwoDeviceRanking() override {
        srv.Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Runs the client program headless for `device` against the shared server; its output.
    std::string Run(const Device& device, const std::string& args) {
        const auto out = dir / (std::string(device.id) + ".txt");
        const std::string command = "HERDHOP_PACKAGE='" + kPackage.string() + "' '" + HERDHOP_CLIENT_EXE +
                                    "' --headless --server '" + srv.BaseUrl() + "' --data-dir '" +
                                    (dir / device.id).string() + "' --device-id '" + device.id + "' " + args +
                                    " > '" + out.string() + "' 2> '" + out.string() + ".err' < /dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(out), err(out.string() + ".err");
        std::ostringstream text;
        text << in.rdbuf();
        const std::string output = text.str();
        std::ostringstream errText;
        errText << err.rdbuf();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << device.id << " " << args << ": " << output
                                                               << errText.str();
        return output;
    }
    // One start with `script`; the snapshot at its end.
    nlohmann::json Script(const Device& device, const std::string& script, int frames) {
        const auto path = dir / (std::string(device.id) + ".script");
        std::ofstream(path) << script;
        const std::string output =
            Run(device, "--frames " + std::to_string(frames) + " --script '" + path.string() + "' --dump -");
        nlohmann::json d = nlohmann::json::parse(output, nullptr, false);
        EXPECT_TRUE(d.is_object()) << device.id << ": no snapshot";
        return d;
    }
    // The ranking menu opened after the title, then the theme arrows clicked in turn.
    nlohmann::json Ranking(const Device& device, const std::string& arrows) {
        std::string script = "200 tap 0 0\n210 click Rank\n";
        int frame = 230;
        for (char c : arrows) {
            script += std::to_string(frame) + (c == '>' ? " click Rank_Next_Btn\n" : " click Rank_Prev_Btn\n");
            frame += 20;
        }
        return Script(device, script, frame + 20)["lobby"]["ranking"];
    }

    std::filesystem::path dir;
    server::EmbeddedServer srv;
};

TEST_F(TwoDeviceRanking, EachDeviceSeesBothRunsInOrderWithItsOwnRow) {
    const Device alpha{"device-alpha", "Alpha", 8};
    const Device bravo{"device-bravo", "Bravo", 7};

    // Each device's first start: the title, the nickname, the day's bonus.
    for (const Device* d : {&alpha, &bravo}) {
        const nlohmann::json first = Script(
            *d, std::string("200 tap 0 0\n205 text Nick_Input ") + d->nick + "\n210 click LBonus_Btn\n", 240);
        ASSERT_EQ(first["user"]["User_nick"], d->nick);
    }
    // One Glacier run each by the bot (the seeds give runs of different lengths). It declines the
    // continue: its rewarded ad would be watched in a wall-clock instant, which this server refuses.
    int distance[2] = {0, 0};
    int i = 0;
    for (const Device* d : {&alpha, &bravo}) {
        const std::string line = Run(*d, "--bot --decline-continue --runs 1 --theme " + std::to_string(kGlacier) +
                                             " --seed " + std::to_string(d->botSeed));
        const nlohmann::json report = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(report.is_object()) << line;
        ASSERT_EQ(report["theme"], kGlacier);
        distance[i++] = static_cast<int>(report["distance"].get<double>());
    }
    ASSERT_GT(distance[0], 0);
    ASSERT_GT(distance[1], 0);
    ASSERT_NE(distance[0], distance[1]) << "the comparison needs two different distances";
    const bool alphaFirst = distance[0] > distance[1];
    const int best = std::max(distance[0], distance[1]), second = std::min(distance[0], distance[1]);
    const std::string bestNick = alphaFirst ? "Alpha" : "Bravo", secondNick = alphaFirst ? "Bravo" : "Alpha";

    // Alpha: from theme 1 the left arrow wraps to 4, where nobody has run, then goes on to 3.
    nlohmann::json r = Ranking(alpha, "<");
    EXPECT_EQ(r["theme"], 4);
    EXPECT_EQ(r["themeImage"], "button_4thema");
    EXPECT_EQ(r["rows"], nlohmann::json::array());
    EXPECT_EQ(r["mine"], (nlohmann::json{{"rank", "-"}, {"nick", "-"}, {"score", "---"}}));
    r = Ranking(alpha, "<<");
    EXPECT_EQ(r["theme"], kGlacier);
    ASSERT_EQ(r["rows"].size(), 2u) << r.dump();
    EXPECT_EQ(r["rows"][0]["nick"], bestNick);
    EXPECT_EQ(r["rows"][1]["nick"], secondNick);
    EXPECT_EQ(r["rows"][0]["rank"], "1");
    EXPECT_EQ(r["rows"][1]["rank"], "2");
    EXPECT_NE(r["rows"][0]["score"].get<std::string>().find(std::to_string(best)), std::string::npos) << r.dump();
    EXPECT_NE(r["rows"][1]["score"].get<std::string>().find(std::to_string(second)), std::string::npos) << r.dump();
    EXPECT_EQ(r["mine"]["nick"], "Alpha");
    EXPECT_EQ(r["mine"]["rank"], alphaFirst ? "1" : "2");
    EXPECT_EQ(r["mine"]["score"], r["rows"][alphaFirst ? 0 : 1]["score"]);

    // Bravo: the right arrow from 1 to 3 shows the same list with Bravo in the user's row; from 3
    // on, 4 and then 1 again.
    r = Ranking(bravo, ">>");
    EXPECT_EQ(r["theme"], kGlacier);
    ASSERT_EQ(r["rows"].size(), 2u) << r.dump();
    EXPECT_EQ(r["rows"][0]["nick"], bestNick);
    EXPECT_EQ(r["rows"][1]["nick"], secondNick);
    EXPECT_EQ(r["mine"]["nick"], "Bravo");
    EXPECT_EQ(r["mine"]["rank"], alphaFirst ? "2" : "1");
    r = Ranking(bravo, ">>>>");
    EXPECT_EQ(r["theme"], 1);
    EXPECT_EQ(r["themeImage"], "button_1thema");
    EXPECT_EQ(r["rows"], nlohmann::json::array());
}

#endif

}  // namespace
