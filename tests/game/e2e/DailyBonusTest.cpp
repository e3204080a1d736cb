// The login bonus over several starts of the client program on one data folder (its embedded
// server keeps the account), the clock set with --now: it is offered once per server day (the
// server's clock runs 9 hours ahead of UTC, so its day turns at 15:00 UTC), it stays offered
// until collected, and a start later the same server day offers nothing.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "server/Settings.h"

namespace {

#ifdef HERDHOP_CLIENT_EXE

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";
const int kBonus = static_cast<int>(server::Settings{}.loginBonusGold);

class DailyBonus : public ::testing::Test {
protected:
    DailyBonus() {
        dir = std::filesystem::temp_directory_path() / ("herdhop-daily-bonus-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~DailyBonus() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // One start at `now` (UTC) with `script`; the snapshot at its end.
    nlohmann::json Start(const std::string& now, const std::string& script) {
        const auto scriptPath = dir / "start.script";
        std::ofstream(scriptPath) << script;
        const auto dump = dir / "dump.json";
        const auto out = dir / "output.txt";
        std::filesystem::remove(dump);
        const std::string command = "HERDHOP_PACKAGE='" + kPackage.string() + "' '" + HERDHOP_CLIENT_EXE +
                                    "' --headless --data-dir '" + (dir / "data").string() +
                                    "' --device-id daily-bonus-device --seed 3 --frames 260 --now '" + now +
                                    "' --script '" + scriptPath.string() + "' --dump '" + dump.string() + "' > '" +
                                    out.string() + "' 2>&1 < /dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream o(out);
        std::ostringstream text;
        text << o.rdbuf();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << now << ": " << text.str();
        std::ifstream in(dump);
        nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
        EXPECT_TRUE(d.is_object()) << now << ": no snapshot; " << text.str();
        return d;
    }

    std::filesystem::path dir;
};

// The title is closed at frame 200; a start that collects clicks the panel's button after it (a
// click on a button that is not on screen fails the start, so it also proves the offer).
constexpr const char* kLook = "200 tap 0 0\n";
constexpr const char* kCollect = "200 tap 0 0\n210 click LBonus_Btn\n";

TEST_F(DailyBonus, OfferedOncePerServerDayAndAgainTheNextDay) {
    // The first start: a new account, its nickname, the day's bonus collected.
    nlohmann::json d = Start("2026-12-24 10:00:00", "200 tap 0 0\n205 text Nick_Input Daily\n210 click LBonus_Btn\n");
    ASSERT_TRUE(d.is_object());
    const int startGold = 300;
    EXPECT_EQ(d["user"]["User_nick"], "Daily");
    EXPECT_EQ(d["user"]["User_Gold"], startGold + kBonus);
    EXPECT_EQ(d["user"]["Daily_reward"], 0);
    EXPECT_EQ(d["lobby"]["bonusPanel"], false);
    EXPECT_EQ(d["lobby"]["goldLbl"], std::to_string(startGold + kBonus));
    int collected = 0;
    for (const auto& s : d["sent"]) collected += s["command"] == "L_Bonus" ? 1 : 0;
    EXPECT_EQ(collected, 1);

    struct Case {
        const char* now;  // UTC
        const char* why;
        bool offered;
        bool collect;
        int gold;  // at the end of the start
    };
    const Case cases[] = {
        {"2026-12-24 14:30:00", "later the same server day (23:30)", false, false, startGold + kBonus},
        {"2026-12-24 15:30:00", "the next server day (00:30), the same UTC date: left uncollected", true, false,
         startGold + kBonus},
        {"2026-12-24 16:00:00", "the same server day, still uncollected", true, true, startGold + 2 * kBonus},
        {"2026-12-25 02:00:00", "later the same server day (11:00)", false, false, startGold + 2 * kBonus},
        {"2026-12-27 09:00:00", "two days later", true, true, startGold + 3 * kBonus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.now) + ": " + c.why);
        d = Start(c.now, c.collect ? kCollect : kLook);
        ASSERT_TRUE(d.is_object());
        EXPECT_EQ(d["lobby"]["title"], false);
        EXPECT_EQ(d["lobby"]["bonusPanel"], c.offered && !c.collect);
        EXPECT_EQ(d["user"]["Daily_reward"], c.offered && !c.collect ? 1 : 0);
        EXPECT_EQ(d["user"]["User_Gold"], c.gold);
    }
}

#endif

}  // namespace
