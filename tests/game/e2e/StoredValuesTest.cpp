// Values that the game did not write itself: preferences left by another version or edited by hand,
// and server rows holding the extreme dates. The whole client boots against a real server on
// loopback; each bad value must come out as something the game can use, and the game must reach
// the lobby and start a run.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "engine/platform/Prefs.h"
#include "game/data/ChaManager.h"
#include "game/headless/GameHost.h"
#include "game/headless/GameSetup.h"
#include "game/headless/Script.h"
#include "game/rider/CharacterController.h"
#include "game/rider/CharacterMove.h"
#include "server/EmbeddedServer.h"

namespace {

const std::filesystem::path kPackage = std::filesystem::path(HERDHOP_BINARY_DIR) / "package";

// A folder that lives as long as its object. It must be created inside a running test, because the
// path uses the current test's name.
class TempFolder {
public:
    TempFolder() {
        // The process id and test name keep parallel runs apart. A parameterized test's name
        // contains a slash, so the path can be two levels deep and needs create_directories.
        path_ = std::filesystem::temp_directory_path() /
                ("herdhop-stored-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left, so each test begins
        // with an empty database and no preferences.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The overload with an error code does not throw, which matters in a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// One bad stored value and what the game makes of it.
struct PrefCase {
    const char* name;
    // Writes the bad value into the preferences; it runs before the game is installed. The
    // defaults below describe a guest with the first character, so a case names just what differs.
    std::function<void(engine::Prefs&)> store;
    int character = 0;      // the character put on
    int tail = 0;           // the effect put on
    float sens = 1.0f;      // the drag factor's multiplier at run start
    int isAuth = 0;         // IsAuth after the start
    // Null means that the log is not checked, not that it must stay empty.
    const char* logLine = nullptr;  // an error line the start logs, when it logs one
};

// GoogleTest finds this by argument lookup and prints the case's name in messages instead of its
// raw bytes.
void PrintTo(const PrefCase& c, std::ostream* os) { *os << c.name; }

class StoredPrefs : public ::testing::TestWithParam<PrefCase> {};

TEST_P(StoredPrefs, BecomeUsableValuesAndTheGameStartsARun) {
    const PrefCase& c = GetParam();
    TempFolder dir;
    server::EmbeddedServer srv;
    srv.Start((dir.path() / "server.db").string(), kPackage.string());

    game::HostOptions o;
    o.headless = true;
    o.dataDir = dir.path() / "client";
    o.packageDir = kPackage;
    o.serverUrl = srv.BaseUrl();
    o.deviceId = "stored-device";
    // The host is created first without the game, so that its preferences can be filled;
    // InstallGame follows once the values are in place.
    game::GameHost host(o);
    auto& prefs = host.engine().Service<engine::Prefs>();
    for (const char* key : {"onTutoPrefs_Drag", "onTutoPrefs_Lion", "onTutoPrefs_Eagle", "onTutoPrefs_WindEffect"}) {
        prefs.SetInt(key, 1);
    }
    c.store(prefs);
    // Saving and reloading sends each value through the JSON file, so the game meets it as a later
    // start would, text such as "3" in place of a number included.
    ASSERT_TRUE(prefs.Save());
    prefs.Reload();  // what a start reads: the file
    game::InstallGame(host);

    bool loaded = false;
    for (int i = 0; i < 600 && !loaded; ++i) {
        host.Frame();
        // The loop ends as soon as loading reports END, and gives up after 600 frames.
        loaded = host.Dump()["game"]["loadingStep"] == "END";
    }
    ASSERT_TRUE(loaded) << "the start-up never finished";
    for (int i = 0; i < 30; ++i) host.Frame();  // the lobby starts and puts the character on
    engine::Engine& e = host.engine();
    EXPECT_EQ(game::ChaManager::Instance().Current_Cha_ID, c.character);
    EXPECT_EQ(game::ChaManager::Instance().Current_Tail_ID, c.tail);
    auto* rider = e.Find(game::CharacterController::kObjectName)->GetComponent<game::CharacterController>();
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(rider->currCharacterID, c.character);
    // A missing key reads as 0, so a guest passes whether IsAuth was written or not.
    EXPECT_EQ(prefs.GetInt("IsAuth", 0), c.isAuth);
    if (c.logLine != nullptr) {
        EXPECT_TRUE(e.log().Contains(c.logLine)) << c.logLine;
    }

    // A new account closes the lobby's title, chooses its nickname and collects its first login
    // bonus before the tap that starts the run.
    std::string why;
    game::ScriptEvent tap;
    tap.kind = game::ScriptEvent::Kind::Tap;
    ASSERT_TRUE(host.Deliver(tap, &why)) << why;
    host.Frame();
    game::ScriptEvent nick;
    nick.kind = game::ScriptEvent::Kind::Text;
    nick.name = "Nick_Input";
    nick.value = "Stored";
    ASSERT_TRUE(host.Deliver(nick, &why)) << why;
    game::ScriptEvent bonus;
    bonus.kind = game::ScriptEvent::Kind::Click;
    bonus.name = "LBonus_Btn";
    ASSERT_TRUE(host.Deliver(bonus, &why)) << why;
    for (int i = 0; i < 4; ++i) host.Frame();
    // The tap sent first closed the title; the same event sent again now starts the run.
    ASSERT_TRUE(host.Deliver(tap, &why)) << why;
    for (int i = 0; i < 10; ++i) host.Frame();
    EXPECT_TRUE(rider->isRun);
    auto* move = e.Find(game::CharacterMove::kObjectName)->GetComponent<game::CharacterMove>();
    ASSERT_NE(move, nullptr);
    // The stored sensitivity acts as a factor on the base speed: 1.25 is kept, while 3.4e38 ends
    // as 1.5 and -3.4e38 as 0.5.
    EXPECT_FLOAT_EQ(move->xAxisMoveSpeed.get(), move->b_xAxisMoveSpeed.get() * c.sens);
    host.Shutdown();
}

constexpr int kMax = std::numeric_limits<int>::max();

// The values after the lambda are character, tail, sensitivity, IsAuth and log line. The
// sensitivity is held between 0.5 and 1.5, so the tiny 1e-45 also gives 0.5. The function at the
// end makes each case's name part of the test's name, so the names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredPrefs,
    ::testing::Values(
        PrefCase{"characterRemoved", [](auto& p) { p.SetInt("selectChar", 99); }, 0, 0, 1.0f, 0,
                 "The stored character 99 is not in the catalogue"},
        PrefCase{"characterNegative", [](auto& p) { p.SetInt("selectChar", -2); }, 0, 0, 1.0f, 0,
                 "The stored character -2 is not in the catalogue"},
        PrefCase{"characterHuge", [](auto& p) { p.SetInt("selectChar", kMax); }},
        PrefCase{"tailRemoved", [](auto& p) { p.SetInt("selectTail", 99); }, 0, 0, 1.0f, 0,
                 "The stored tail effect 99 is not in the catalogue"},
        PrefCase{"characterAsText", [](auto& p) { p.SetString("selectChar", "3"); }},
        PrefCase{"signInFacebookUnavailable", [](auto& p) { p.SetInt("IsAuth", 2); }, 0, 0, 1.0f, 0,
                 "Facebook sign-in failed; starting as a guest"},
        PrefCase{"signInUnknown", [](auto& p) { p.SetInt("IsAuth", 7); }, 0, 0, 1.0f, 0,
                 "IsAuth 7 is not a sign-in kind; starting as a guest"},
        PrefCase{"signInNegative", [](auto& p) { p.SetInt("IsAuth", -1); }, 0, 0, 1.0f, 0,
                 "IsAuth -1 is not a sign-in kind"},
        PrefCase{"sensHuge", [](auto& p) { p.SetFloat("Sens", 3.4e38f); }, 0, 0, 1.5f},
        PrefCase{"sensHugeNegative", [](auto& p) { p.SetFloat("Sens", -3.4e38f); }, 0, 0, 0.5f},
        PrefCase{"sensDenormal", [](auto& p) { p.SetFloat("Sens", 1e-45f); }, 0, 0, 0.5f},
        PrefCase{"sensInRange", [](auto& p) { p.SetFloat("Sens", 1.25f); }, 0, 0, 1.25f},
        PrefCase{"playCountAtTheTop", [](auto& p) { p.SetInt("Play_Count", kMax); }},
        PrefCase{"newerVersionValues",
                 [](auto& p) {
                     // Character 1 is in the catalogue and must stay selected, and an unknown key
                     // beside it must not disturb the start.
                     p.SetInt("selectChar", 1);
                     p.SetString("Unknown_Key", "kept");
                 },
                 1}),
    [](const auto& p) { return std::string(p.param.name); });

// The cases above are registered as Cases/StoredPrefs, so this plain test can use the name without
// sharing their fixture.
TEST(StoredPrefs, ANewerVersionsValuesSurviveAStart) {
    TempFolder dir;
    // An output stream creates no folders, so the client's folder must exist before the file is
    // written. The inner block closes the stream before the host reads the file.
    std::filesystem::create_directories(dir.path() / "client");
    {
        std::ofstream out(dir.path() / "client" / "prefs.json");
        // 99999999999 does not fit in 32 bits, so it survives only if the number is kept in a
        // wider type.
        out << R"({"IsAuth": 0, "Future_Flag": true, "Future_List": [1, 2], "Future_Count": 99999999999})";
    }
    server::EmbeddedServer srv;
    srv.Start((dir.path() / "server.db").string(), kPackage.string());
    game::HostOptions o;
    o.headless = true;
    o.dataDir = dir.path() / "client";
    o.packageDir = kPackage;
    o.serverUrl = srv.BaseUrl();
    o.deviceId = "stored-device";
    {
        game::GameHost host(o);
        game::InstallGame(host);
        for (int i = 0; i < 200; ++i) host.Frame();
        // The host is shut down and destroyed before the file is read back, so the check sees what
        // the client left on disk.
        host.Shutdown();
    }
    std::ifstream in(dir.path() / "client" / "prefs.json");
    const auto doc = nlohmann::json::parse(in);
    EXPECT_EQ(doc["Future_Flag"], true);
    EXPECT_EQ(doc["Future_List"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(doc["Future_Count"], 99999999999);
    EXPECT_EQ(doc["Play_Count"], 0);  // and this version's own values are there too
}

// Time columns of the server's database holding the extreme values: the largest date of the text
// form, and numbers that no date-time is. Every command that reads them answers as for any date.
class ExtremeStoredDates : public ::testing::TestWithParam<long long> {};

// Creates an account through the server, overwrites its dates directly in the database and then
// sends the commands again over HTTP.
TEST_P(ExtremeStoredDates, AreReadAsTheNearestDateTheServerCanHold) {
    TempFolder dir;
    const std::string db = (dir.path() / "server.db").string();
    server::EmbeddedServer srv;
    srv.Start(db, kPackage.string());
    httplib::Client http("127.0.0.1", srv.Port());
    auto post = [&](const std::string& path, const std::string& body) {
        return http.Post("/" + path, body, "application/x-www-form-urlencoded");
    };
    // An UPDATE changes only rows that exist, so the account and its quests are requested first.
    auto first = post("datas/zb_userdata.aspx", "User_Code=extreme&Auth_Type=0");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    ASSERT_EQ(post("ZB_User/User_QList", "User_Code=extreme")->status, 200);

    // A second connection to the same database file while the server is running; the server is not
    // restarted, so it has to pick up the changed rows as it is.
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
    const std::string v = std::to_string(GetParam());
    const std::string sql = "UPDATE accounts SET buff_end = " + v + ", next_refresh = " + v + ", last_bonus_day = " + v +
                            ", weekly_period = " + v + ", created_at = " + v + "; UPDATE quest_slots SET received_at = " +
                            v + ", cleared_at = " + v + ";";
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(conn, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_close(conn);

    // Positive parameters must come out as the last second of year 9999, negative ones as the
    // first second of year 1.
    const char* expected = GetParam() > 0 ? "9999-12-31 23:59:59" : "0001-01-01 00:00:00";
    auto data = post("datas/zb_userdata.aspx", "User_Code=extreme&Auth_Type=0");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->status, 200);
    EXPECT_NE(data->body.find(expected), std::string::npos) << data->body.substr(0, 400);
    for (const char* path : {"ZB_User/User_QList", "ZB_User/User_WQList", "ZB_User/Gold_Buff", "ZB_User/L_Bonus",
                             "ZB_User/Box_Open"}) {
        auto r = post(path, "User_Code=extreme");
        ASSERT_TRUE(r) << path;
        // Only status 500 is ruled out: a command may refuse with another status, but its body
        // must still be valid JSON.
        EXPECT_NE(r->status, 500) << path << ": " << r->body;
        EXPECT_TRUE(nlohmann::json::accept(r->body)) << path << ": " << r->body;
    }
    auto clear = post("ZB_User/Quest_Clear", "User_Code=extreme&In_ids=0");
    ASSERT_TRUE(clear);
    EXPECT_NE(clear->status, 500) << clear->body;
}

// 253402300799 is 9999-12-31 23:59:59 in Unix seconds, the last date that fits. -62135596801 is
// one second before 0001-01-01 00:00:00, and the two limits of long long lie far outside on either
// side.
INSTANTIATE_TEST_SUITE_P(Columns, ExtremeStoredDates,
                         ::testing::Values(253402300799LL, std::numeric_limits<long long>::max(),
                                           std::numeric_limits<long long>::min(), -62135596801LL));

}  // namespace
