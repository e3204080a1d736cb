// A real server on a loopback port with its own temporary database and a small set of tables, a
// clock the test moves, and helpers to post the protocol's forms and read the replies.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "common/DateTime.h"
#include "common/Protocol.h"
#include "common/Tables.h"
#include "server/EmbeddedServer.h"
#include "server/Form.h"

namespace servertest {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Quest ids of the fixture and what they are.
enum FixtureQuest : int {
    kDistance500 = 1,      // Distance_Check, any theme, accumulate, target 500, reward 100
    kHit10 = 2,            // NPC_Hit, any animal, accumulate, target 10, reward 50
    kCoins20 = 3,          // Get_Coin on the coin target, accumulate, target 20, reward 60
    kThemeHitSingle30 = 4, // NPC_Hit_Theme in theme 1, single run, target 30, reward 70
    kDistanceSingle300 = 5,// Distance_Check in theme 2, single run, target 300, reward 80
    kFever3 = 6,           // Get_Fever, accumulate, target 3, reward 90
};

common::GameTables FixtureTables();
// Writes the fixture as packaged content (XML/Tables and Data/<sheet>) under `dir`.
void WritePackage(const std::filesystem::path& dir, const common::GameTables& tables);

// A temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct HttpReply {
    int status = 0;
    std::string body;
    std::string contentType;
    std::string wwwAuthenticate;
    nlohmann::json Json() const;
};

// The user-data XML, read the way the client reads it.
struct UserData {
    std::string id, nick;
    long long gold = 0, boxCount = 0;
    int dailyReward = 0;
    std::string cheats;  // the Cheats attribute as sent
    std::string goldBuff, refTime;
    std::map<int, long long> topScore;  // theme -> Score
    std::vector<int> characters, effects;
    std::vector<nlohmann::json> quests;  // one per slot; null for an empty attribute
};
UserData ParseUserData(const std::string& xml);

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Restarts the server (same database) with these settings.
    void Restart(const server::Settings& settings);
    virtual server::Settings MakeSettings() const;

    HttpReply Post(std::string_view path, const Fields& fields);
    HttpReply PostRaw(std::string_view path, const std::string& body,
                      const std::string& contentType = "application/x-www-form-urlencoded",
                      const httplib::Headers& headers = {});
    // Posts with "Authorization: Bearer <token>".
    HttpReply PostWithToken(std::string_view path, const Fields& fields, const std::string& token);
    HttpReply Get(std::string_view path);
    // Posts a command with its fields (values in the protocol's order).
    HttpReply Send(common::Protocol cmd, const std::vector<std::string>& values);

    // Command helpers with the usual values.
    UserData Login(const std::string& code, int auth = 0);
    HttpReply GameEnd(const std::string& code, const std::string& questInfo, int gold, int score, int theme = 1,
                      int charId = 0);
    // The progress text for slots (id, value) in slot order.
    static std::string QuestInfo(const std::vector<std::pair<int, long long>>& slots);

    // The test's UTC clock now (what the server's clock reads).
    std::chrono::system_clock::time_point UtcNow() const { return base_ + std::chrono::seconds(offset_.load()); }
    // Moves the server clock.
    void Advance(std::chrono::seconds by) { offset_ += by.count(); }
    common::DateTime ServerNow() const;

    // Storage seen from outside: a query's rows as text, and a snapshot of every table.
    std::vector<std::vector<std::string>> Query(const std::string& sql) const;
    std::string Snapshot() const;
    // Puts a quest into a daily slot directly in the database.
    void SetSlot(const std::string& code, int slot, int questId, long long value);
    void SetAccountField(const std::string& code, const std::string& column, long long value);

    std::unique_ptr<TempDir> dir_;
    std::string dbPath_;
    server::Settings settings_;
    std::unique_ptr<server::EmbeddedServer> server_;
    std::unique_ptr<httplib::Client> client_;
    std::vector<std::string> accessLog_;
    std::shared_ptr<std::mutex> logMutex_ = std::make_shared<std::mutex>();
    std::atomic<long long> offset_{0};
    std::chrono::system_clock::time_point base_{};
};

// True when the reply carries the tampered-data marker.
bool IsTampered(const HttpReply& r);
bool IsBadRequest(const HttpReply& r);

}  // namespace servertest
